// Reading together's replies of every kind applied to arbitrary JSON, with
// the contexts the screen sends: nothing may throw or crash, the lists stay
// lists of objects, the combined list builds, and no file lands anywhere but
// in "groupdocs" and "reader" of the data folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz_util.h"
#include "groups/together.h"

namespace {

namespace fs = std::filesystem;

const std::string& data_dir() {
  static const std::string dir = [] {
    const std::string d = fuzz_temp_path("data");
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

void check_lists(const TogetherState& s) {
  for (const json* list : {&s.group_marks, &s.group_versions, &s.group_list}) {
    fuzz_check(list->is_array());
    for (const json& e : *list) fuzz_check(e.is_object());
  }
}

// Every file of the data folder lies in one of reading together's folders;
// they are emptied for the next input.
void check_and_clear_files() {
  std::error_code ec;
  for (fs::directory_iterator it(data_dir(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    fuzz_check(name == "groupdocs" || name == "reader");
    fuzz_check(it->is_directory(ec) && !it->is_symlink(ec));
  }
  // Shared documents lie right inside their group's folder.
  const fs::path docs = fs::path(data_dir()) / "groupdocs";
  for (fs::recursive_directory_iterator it(docs, ec), end; !ec && it != end; it.increment(ec)) {
    fuzz_check(it.depth() <= 1 && !it->is_symlink(ec));
  }
  fs::remove_all(docs, ec);
  fs::remove_all(fs::path(data_dir()) / "reader", ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const json reply = json_parse_safe(std::string_view(reinterpret_cast<const char*>(data), size), 200);
  const std::string open = "/docs/Open.pdf";
  // The reply's own "context" member stands in for a context too.
  const json* own_context = json_find_member(reply, "context");
  const json contexts[] = {nullptr,
                           {{"open", true}},
                           {{"group", "g1"}, {"group_name", "Anatomy"}},
                           {{"group", "../.."}, {"group_name", "x"}, {"compare", true}},
                           own_context ? *own_context : json(nullptr)};
  for (const char* kind : {"marks", "groups", "mark", "share", "open"}) {
    for (const json& context : contexts) {
      for (const bool ok : {true, false}) {
        TogetherState s;
        s.link = {"g1", "Anatomy", "doc1", "Open.pdf", 2, 2};
        s.group_marks = json::array({json{{"id", "pending"}}, json{{"id", "m1"}}});
        s.open_mark_key = "s:m1";
        ServerReply r;
        r.ok = ok;
        r.data = reply;
        r.error = ok ? "" : json_get_string(reply, "error");
        TogetherOutcome out;
        together_apply(s, 100, kind, context, open, r, data_dir(), open, "Open.pdf", out);
        check_lists(s);
        if (!out.open_path.empty()) {
          fuzz_check(out.open_path.find("/groupdocs/") != std::string::npos);
          fuzz_check(together_read_link(data_dir(), out.open_path).doc == out.open_link.doc);
        }
        MarksCache own;
        Store store;
        for (const json& m : together_combined(s, own, store, "d1")) {
          const std::string id = json_get_string(m, "id");
          (void)together_reply_count(s, id);
          (void)together_replies(s, id);
        }
        together_restore(s, data_dir(), out.open_path.empty() ? open : out.open_path);
        check_lists(s);
      }
    }
  }
  check_and_clear_files();
  return 0;
}
