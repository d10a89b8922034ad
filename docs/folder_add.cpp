#include "docs/folder_add.h"

#include <filesystem>
#include <system_error>

#include "core/files.h"
#include "core/text.h"
#include "docs/open.h"

namespace fs = std::filesystem;

namespace {

// A document the walk hands on: a regular file (or a link to one) of a kind
// that a reader knows, DWG drawings aside.
bool is_document(const fs::directory_entry& entry) {
  std::error_code ec;
  const fs::file_status target = entry.status(ec);  // follows a link
  if (ec || !fs::is_regular_file(target)) return false;
  const std::string path = entry.path().string();
  return doc_kind_from_extension(path) != kDocUnknown && file_extension_lower(path) != ".dwg";
}

}  // namespace

std::string folder_add_name(const std::string& folder) {
  std::string_view path = text_trim_view(folder);
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos || path.size() == 1) return std::string(path);
  return std::string(path.substr(slash + 1));
}

FolderAddResult folder_add_walk(const std::string& folder_text, const FolderAddFile& add,
                                FolderAddProgress* progress, int32_t max_added) {
  FolderAddResult out;
  const std::string folder = text_trim(folder_text);
  out.folder_name = folder_add_name(folder);
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return out;
  out.is_folder = true;

  // Links to folders are not followed (the iterator's default); a subfolder
  // that can't be entered is skipped; any other error ends the walk.
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (const fs::recursive_directory_iterator end; !ec && it != end && out.added < max_added; it.increment(ec)) {
    if (progress && progress->stop.load(std::memory_order_relaxed)) {
      out.stopped = true;
      break;
    }
    std::error_code type_error;
    const fs::file_status own = it->symlink_status(type_error);
    if (type_error) break;
    if (!fs::is_regular_file(own) && !fs::is_symlink(own)) continue;
    if (!is_document(*it)) continue;
    if (add(it->path().string())) {
      ++out.added;
      if (progress) progress->added.store(out.added, std::memory_order_relaxed);
    } else {
      ++out.unreadable;
      if (progress) progress->unreadable.store(out.unreadable, std::memory_order_relaxed);
    }
  }
  return out;
}

std::string folder_add_notice(const FolderAddResult& result) {
  if (!result.is_folder) return "That isn't a folder.";
  std::string text = "Added " + std::to_string(result.added) + (result.added == 1 ? " document" : " documents");
  if (result.unreadable > 0) text += " (" + std::to_string(result.unreadable) + " couldn't be read)";
  return text + " from " + result.folder_name;
}
