// Adding every document under a folder to the library: the walk with its
// rules (links, kinds, the cap of 300, the first error ends it), the counts
// and the notice. Runs on a worker; what was added stays added however the
// walk ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// Shared between the worker and the UI thread while a folder is added.
struct FolderAddProgress {
  std::string folder_name;  // the folder's last path component, set before the worker starts
  std::atomic<bool> stop{false};
  std::atomic<int32_t> added{0};
  std::atomic<int32_t> unreadable{0};
};

struct FolderAddResult {
  bool is_folder = false;  // false: nothing was there, or not a folder
  bool stopped = false;    // the stop flag ended the walk
  int32_t added = 0;
  int32_t unreadable = 0;
  std::string folder_name;
};

// Adds one file to the library: true when it was added (read, or its cached
// text when unchanged), false when it couldn't be read. Called on the walk's thread.
using FolderAddFile = std::function<bool(const std::string& path)>;

// The folder's last path component ("Semester 3" of "/a/Semester 3/").
std::string folder_add_name(const std::string& folder);
// Walks the folder (the trimmed text as a path) and its subfolders in the
// file system's order and hands every document to `add`, until the end, the
// cap of added documents, the first error of the walk or the stop flag.
FolderAddResult folder_add_walk(const std::string& folder_text, const FolderAddFile& add,
                                FolderAddProgress* progress, int32_t max_added = 300);
// "Added 12 documents (2 couldn't be read) from Semester 3"; "That isn't a
// folder." when it wasn't one.
std::string folder_add_notice(const FolderAddResult& result);
