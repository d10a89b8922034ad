// A library in a temporary data folder for the new-overview form's tests:
// "lecture.txt" of `pages` pages ("Page n" / "text n") whose contents hold
// the given chapters, and the form's library cache emptied before and after.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docs/library.h"
#include "sound/listen/listen_form_model.h"
#include "support/test_support.h"

struct ListenFormLibrary {
  TempDir dir;
  std::string data = dir.file("data");

  ListenFormLibrary() { listen_form_library_cache_reset(); }
  ~ListenFormLibrary() { listen_form_library_cache_reset(); }

  // Adds a document; gives its id.
  std::string add(const std::string& name, int pages, const std::vector<TocEntry>& toc = {}) {
    Library lib;
    library_open(lib, data);
    const std::string path = dir.file(name);
    write_file_raw(path, "placeholder " + name);
    Document doc;
    LibraryEntry entry;
    EXPECT_TRUE(library_open_file(lib, path, doc, entry, nullptr));
    Document cached;
    cached.name = name;
    for (int i = 0; i < pages; ++i) {
      DocPage p;
      p.label = "Page " + std::to_string(i + 1);
      p.text = "text " + std::to_string(i + 1);
      cached.pages.push_back(p);
    }
    cached.toc = toc;
    EXPECT_TRUE(library_save_document(lib, entry, cached));
    return entry.id;
  }
};
