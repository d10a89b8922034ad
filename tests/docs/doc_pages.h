// A Document of text pages for tests, labelled "Page 1", "Page 2" ...
#pragma once

#include <string>
#include <vector>

#include "docs/document.h"

inline Document doc_of_pages(const std::vector<std::string>& texts) {
  Document d;
  for (size_t i = 0; i < texts.size(); ++i) {
    DocPage p;
    p.label = "Page " + std::to_string(i + 1);
    p.text = texts[i];
    d.pages.push_back(p);
  }
  return d;
}
