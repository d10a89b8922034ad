// The heavy student's document library for the benchmarks: 300 documents of
// 100 pages of about 3 KB, each with two kept older versions, stored in a
// data folder through the library's own functions. Any thread; one call at a
// time per folder.
#pragma once

#include <string>

struct HeavyLibrary {
  int documents = 300;
  int pages = 100;
  int page_bytes = 3000;
  int kept_versions = 2;
};

// Fills "<data folder>/reader" (the library the documents screen opens on
// that data folder); the documents' own files are not written. False when
// storing fails.
bool heavy_library_build(const std::string& data_folder, const HeavyLibrary& size = HeavyLibrary{});

// The text of page `page` of document `doc` at version `version` (the last
// version is the one the library holds).
std::string heavy_library_page(int doc, int page, int version, int page_bytes);
