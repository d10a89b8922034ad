#include "groups/together.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

#include "core/base64.h"
#include "core/files.h"
#include "core/text.h"
#include "docs/open.h"
#include "net/worker.h"

// Sections: the request slot; applying replies; "reader/groups.json";
// download paths; the group mark messages; the combined list.

namespace {

constexpr const char* kNoAnswer = "The server didn't answer.";
constexpr double kRetryFirst = 30.0;
constexpr double kRetryLongest = 300.0;
constexpr size_t kMaxStemBytes = 80;
constexpr size_t kMaxGroupFolder = 64;
// Past this many " N" names in one group folder the document's own id names it.
constexpr int kMaxNameTries = 1000;

std::string strip_shared(std::string_view id) {
  if (id.substr(0, 2) == "s:") id.remove_prefix(2);
  return std::string(id);
}

bool is_pending(const json& mark) { return json_get_string(mark, "id") == "pending"; }

// The objects of a reply's list (anything else read as no list).
json object_list(const json& data, std::string_view key) {
  json out = json::array();
  const json* list = json_find_member(data, key);
  if (!list || !list->is_array()) return out;
  for (const json& e : *list) {
    if (e.is_object()) out.push_back(e);
  }
  return out;
}

size_t list_size(const json& data, std::string_view key) {
  const json* list = json_find_member(data, key);
  return list && list->is_array() ? list->size() : 0;
}

void notice(TogetherOutcome& out, std::string text, bool error) { out.notices.push_back({std::move(text), error}); }

void drop_pending(TogetherState& s) {
  if (!s.group_marks.is_array()) {
    s.group_marks = json::array();
    ++s.group_generation;
    return;
  }
  json kept = json::array();
  for (const json& m : s.group_marks) {
    if (!is_pending(m)) kept.push_back(m);
  }
  if (kept.size() != s.group_marks.size()) {
    s.group_marks = std::move(kept);
    ++s.group_generation;
  }
}

std::string links_file(const std::string& data_dir) { return file_join(file_join(data_dir, "reader"), "groups.json"); }

// The links file as an object; anything else reads as the empty object.
json read_links(const std::string& data_dir) {
  std::string text;
  if (!file_read_all(links_file(data_dir), text)) return json::object();
  json j = json_parse_safe(text, 200);
  return j.is_object() ? j : json::object();
}

TogetherLink link_of_entry(const json& entry) {
  TogetherLink link;
  if (!entry.is_object()) return link;
  link.group = json_get_string(entry, "group");
  link.group_name = json_get_string(entry, "group_name");
  link.doc = json_get_string(entry, "doc");
  link.name = json_get_string(entry, "name");
  link.version = json_get_int(entry, "version", 1);
  link.versions = json_get_int(entry, "versions", link.version);
  return link;
}

std::string last_name(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string hex16(uint64_t v) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// The group id as one folder name: kept when it is plainly a name, else the
// hash of it, so that no id reaches outside "groupdocs".
std::string group_folder(const std::string& id) {
  bool plain = !id.empty() && id.size() <= kMaxGroupFolder;
  for (const char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) plain = false;
  }
  return plain ? id : hex16(marks_hash64(id));
}

// The name's extension when the reader opens files of that kind.
std::string readable_extension(const std::string& name) {
  const std::string ext = file_extension_lower(name);
  if (ext.size() < 2) return std::string();
  for (size_t i = 1; i < ext.size(); ++i) {
    const char c = ext[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return std::string();
  }
  const int kind = doc_kind_from_extension("x" + ext);
  return kind == kDocUnknown || kind == kDocDwg ? std::string() : ext;
}

std::string safe_stem(const std::string& name) {
  std::string stem = utf8_truncate(file_safe_name(file_stem(name), "document"), kMaxStemBytes);
  return stem.empty() ? std::string("document") : stem;
}

void apply_share(TogetherState& s, const json& context, const std::string& request_doc, const json& data,
                 const std::string& data_dir, const std::string& open_path, const std::string& open_name,
                 TogetherOutcome& out) {
  const std::string group = json_get_string(context, "group");
  std::string group_name = json_get_string(context, "group_name");
  if (s.group_list.is_array()) {
    for (const json& g : s.group_list) {
      if (g.is_object() && json_get_string(g, "id") == group) {
        group_name = json_get_string(g, "name");
        break;
      }
    }
  }
  const bool open = !request_doc.empty() && request_doc == open_path;
  TogetherLink link;
  link.group = group;
  link.group_name = group_name;
  link.doc = json_get_string(data, "doc");
  if (open) {
    link.name = open_name;
  } else {
    // Shared from a document that is no longer open: its name as kept, else its file's.
    link.name = together_read_link(data_dir, request_doc).name;
    if (link.name.empty()) link.name = last_name(request_doc);
  }
  link.version = link.versions = json_get_int(data, "version", 1);
  if (!request_doc.empty() && !together_write_link(data_dir, request_doc, link)) {
    notice(out, "Couldn't save reader/groups.json.", true);
  }
  if (open) {
    s.link = link;
    s.marks_refreshed_at = -1e9;
  }
  if (link.version >= 2) {
    notice(out, "Shared version " + std::to_string(link.version) + " with " + group_name, false);
  } else {
    notice(out, "Shared with " + group_name + " - everyone there can read it and add notes.", false);
  }
}

void apply_open(TogetherState& s, const json& context, const std::string& request_doc, const json& data,
                const std::string& data_dir, const std::string& open_path, TogetherOutcome& out) {
  const bool compare = json_get_bool(context, "compare", false);
  // A version to compare with belongs beside the document it was asked for.
  if (compare && request_doc != open_path) return;
  const json* encoded = json_find_member(data, "data");
  std::string bytes;
  if (!encoded || !encoded->is_string() || !base64_decode(encoded->get_ref<const std::string&>(), bytes)) {
    notice(out, "The file didn't come through.", true);
    return;
  }
  const std::string name = json_get_string(data, "name");
  const int32_t version = json_get_int(data, "version", 1);
  if (compare) {
    out.compare = true;
    out.compare_bytes = std::move(bytes);
    out.compare_name = file_safe_name(name, "document");
    out.compare_version = version;
    out.compare_is_older = version < s.link.version;
    return;
  }
  // The screen keys links by the file's real path: the data folder's links followed.
  std::string root = file_real_path(data_dir);
  if (root.empty()) root = data_dir;
  const std::string group = json_get_string(context, "group");
  TogetherLink link;
  link.group = group;
  link.group_name = json_get_string(context, "group_name");
  link.doc = json_get_string(data, "doc");
  link.name = name;
  link.version = version;
  link.versions = static_cast<int32_t>(std::min<size_t>(list_size(data, "versions"), 1000000000));
  const std::string path = together_download_path(root, group, link.doc, name, version);
  if (!file_make_dir(file_parent(path)) || !file_write_atomic(path, bytes)) {
    notice(out, "Couldn't save the file here.", true);
    return;
  }
  if (!together_write_link(root, path, link)) notice(out, "Couldn't save reader/groups.json.", true);
  out.open_path = path;
  out.open_link = link;
  if (path == open_path) {
    s.link = link;
    s.marks_refreshed_at = -1e9;
  }
}

}  // namespace

// ---- the request slot

bool together_pending(const TogetherState& s) { return s.request_reply.valid(); }

bool together_start(TogetherState& s, const std::string& server_url, const std::string& token,
                    const TogetherCall& call, const std::string& doc_path) {
  if (together_pending(s)) return false;
  s.request_kind = call.kind;
  s.request_context = call.context;
  s.request_doc = doc_path;
  s.request_reply = net_start_worker<ServerReply>(
      [url = server_url, token = token, path = call.path, body = call.body]() -> ServerReply {
        try {
          return server_group_call(url, token, path, body, kTogetherTimeoutSeconds);
        } catch (...) {
          ServerReply failed;
          failed.error = kNoAnswer;
          return failed;
        }
      });
  return true;
}

void together_groups_refresh(TogetherState& s) {
  s.groups_retry_at = 0;
  s.groups_retry_wait = 0;
}

bool together_groups_may_ask(const TogetherState& s, double now) { return now >= s.groups_retry_at; }

TogetherCall together_due(TogetherState& s, double now, bool reader_shows_document) {
  TogetherCall call;
  if (!reader_shows_document || s.link.doc.empty() || together_pending(s)) return call;
  if (!s.groups_loaded && together_groups_may_ask(s, now)) {
    call.kind = "groups";
    call.path = "groups/list";
    call.body = json::object();
    return call;
  }
  if (now - s.marks_refreshed_at > kTogetherMarksEvery) {
    s.marks_refreshed_at = now;
    call.kind = "marks";
    call.path = "groups/docs/marks";
    call.body = {{"group", s.link.group}, {"doc", s.link.doc}};
  }
  return call;
}

bool together_take(TogetherState& s, double now, const std::string& data_dir, const std::string& open_path,
                   const std::string& open_name, TogetherOutcome& out) {
  if (!net_is_ready(s.request_reply)) return false;
  ServerReply reply;
  try {
    reply = s.request_reply.get();
  } catch (...) {
    reply = ServerReply{};
  }
  // A thread that could not start, or work that ended in an exception, hands back an empty reply.
  if (!reply.ok && reply.error.empty()) reply.error = kNoAnswer;
  const std::string kind = std::move(s.request_kind);
  const json context = std::move(s.request_context);
  const std::string request_doc = std::move(s.request_doc);
  s.request_kind.clear();
  s.request_reply = std::future<ServerReply>();
  s.request_context = nullptr;
  s.request_doc.clear();
  together_apply(s, now, kind, context, request_doc, reply, data_dir, open_path, open_name, out);
  return true;
}

// ---- applying replies

void together_apply(TogetherState& s, double now, const std::string& kind, const json& context,
                    const std::string& request_doc, const ServerReply& reply, const std::string& data_dir,
                    const std::string& open_path, const std::string& open_name, TogetherOutcome& out) {
  // Marks asked for or posted on a document that is no longer open belong to it alone.
  const bool for_open_doc = request_doc == open_path;
  const bool marks_kind = kind == "marks" || kind == "mark";
  if (!reply.ok) {
    // A failed marks refresh is silent; of a run of failed group lists only the first speaks.
    bool speak = kind != "marks";
    if (kind == "groups") {
      speak = s.groups_retry_wait <= 0;
      s.groups_retry_wait = speak ? kRetryFirst : std::min(s.groups_retry_wait * 2, kRetryLongest);
      s.groups_retry_at = now + s.groups_retry_wait;
    }
    if (speak) notice(out, reply.error.empty() ? "The server said no." : reply.error, true);
    if (!marks_kind || for_open_doc) drop_pending(s);
    return;
  }
  if (marks_kind && !for_open_doc) return;
  const json& data = reply.data;
  if (kind == "marks") {
    s.group_marks = object_list(data, "marks");
    s.group_versions = object_list(data, "versions");
    ++s.group_generation;
    s.link.versions = static_cast<int32_t>(std::min<size_t>(s.group_versions.size(), 1000000000));
    if (!s.open_mark_key.empty()) {
      out.open_note = std::move(s.open_mark_key);
      s.open_mark_key.clear();
    }
  } else if (kind == "groups") {
    s.group_list = object_list(data, "groups");
    s.server_user = json_get_string(data, "you");
    s.groups_loaded = true;
    together_groups_refresh(s);
    if (s.share_group.empty() && !s.group_list.empty()) s.share_group = json_get_string(s.group_list[0], "id");
  } else if (kind == "mark") {
    s.marks_refreshed_at = -1e9;
    const std::string id = json_get_string(data, "id");
    if (json_get_bool(context, "open", false) && !id.empty()) s.open_mark_key = "s:" + id;
  } else if (kind == "share") {
    apply_share(s, context, request_doc, data, data_dir, open_path, open_name, out);
  } else if (kind == "open") {
    apply_open(s, context, request_doc, data, data_dir, open_path, out);
  }
}

// ---- "reader/groups.json"

TogetherLink together_read_link(const std::string& data_dir, const std::string& doc_path) {
  const json links = read_links(data_dir);
  const json* entry = json_find_member(links, doc_path);
  return entry ? link_of_entry(*entry) : TogetherLink{};
}

bool together_write_link(const std::string& data_dir, const std::string& doc_path, const TogetherLink& link,
                         std::string* error) {
  json links = read_links(data_dir);
  if (link.doc.empty()) {
    links.erase(doc_path);
  } else {
    links[doc_path] = {{"group", link.group},     {"group_name", link.group_name}, {"doc", link.doc},
                       {"name", link.name},       {"version", link.version},       {"versions", link.versions}};
  }
  const std::string path = links_file(data_dir);
  if (!file_make_dir(file_parent(path)) || !file_write_atomic(path, json_dump(links, -1))) {
    if (error) *error = "Couldn't save reader/groups.json.";
    return false;
  }
  return true;
}

void together_restore(TogetherState& s, const std::string& data_dir, const std::string& doc_path) {
  s.link = together_read_link(data_dir, doc_path);
  s.group_marks = json::array();
  s.group_versions = json::array();
  s.open_mark_key.clear();
  ++s.group_generation;
  if (!s.link.doc.empty()) s.marks_refreshed_at = -1e9;
}

// ---- download paths

std::string together_download_path(const std::string& data_dir, const std::string& group_id,
                                   const std::string& doc_id, const std::string& name, int32_t version) {
  const std::string folder = file_join(file_join(data_dir, "groupdocs"), group_folder(group_id));
  const std::string stem = safe_stem(name);
  const std::string tail = (version >= 2 ? " (v" + std::to_string(version) + ")" : std::string()) +
                           readable_extension(name);
  const json links = read_links(data_dir);
  // A name another shared document of the group holds stays its.
  const auto taken = [&](const std::string& path) {
    if (!file_exists(path)) return false;
    const json* entry = json_find_member(links, path);
    return entry && entry->is_object() && json_get_string(*entry, "doc") != doc_id;
  };
  std::string path = file_join(folder, stem + tail);
  for (int n = 2; taken(path); ++n) {
    if (n > kMaxNameTries) return file_join(folder, stem + " " + hex16(marks_hash64(doc_id)) + tail);
    path = file_join(folder, stem + " " + std::to_string(n) + tail);
  }
  return path;
}

// ---- the group mark messages

json together_new_mark_body(const TogetherLink& link, int page, const std::vector<MarkRect>& rects,
                            const std::string& quote, const std::string& note, int color) {
  json list = json::array();
  for (const MarkRect& r : rects) list.push_back(json::array({r.x0, r.y0, r.x1, r.y1}));
  return {{"group", link.group},
          {"doc", link.doc},
          {"mark",
           {{"page", page},
            {"rects", std::move(list)},
            {"quote", quote},
            {"note", note},
            {"color", color},
            {"version", link.version}}}};
}

json together_reply_body(const TogetherLink& link, int page, const std::string& parent_id, const std::string& text) {
  return {{"group", link.group},
          {"doc", link.doc},
          {"mark",
           {{"page", page}, {"reply_to", strip_shared(parent_id)}, {"note", text_trim(text)}, {"version", link.version}}}};
}

json together_edit_body(const TogetherLink& link, const std::string& id, const std::string& note, int color) {
  return {{"group", link.group},
          {"doc", link.doc},
          {"mark", {{"id", strip_shared(id)}, {"note", note}, {"color", color}}}};
}

json together_remove_body(const TogetherLink& link, const std::string& id) {
  return {{"group", link.group}, {"doc", link.doc}, {"mark", {{"id", strip_shared(id)}}}, {"delete", true}};
}

void together_add_pending(TogetherState& s, const json& mark) {
  json copy = mark.is_object() ? mark : json::object();
  copy["id"] = "pending";
  copy["author"] = "you";
  if (!s.group_marks.is_array()) s.group_marks = json::array();
  s.group_marks.push_back(std::move(copy));
  ++s.group_generation;
}

// ---- the combined list

const std::vector<json>& together_combined(TogetherState& s, MarksCache& own, const Store& store,
                                           const std::string& doc_key) {
  TogetherMarksCache& c = s.combined;
  const bool docmarks_changed = store_changed_since(store, c.cursor, {"docmarks"});
  if (c.built && !docmarks_changed && c.doc_key == doc_key && c.linked_doc == s.link.doc &&
      c.group_generation == s.group_generation) {
    return c.list;
  }
  c.built = true;
  ++c.generation;
  c.doc_key = doc_key;
  c.linked_doc = s.link.doc;
  c.group_generation = s.group_generation;
  c.list.clear();
  c.reply_counts.clear();
  if (doc_key.empty()) return c.list;

  std::vector<json> entries = marks_for_doc_cached(own, store, doc_key);
  if (!s.link.doc.empty() && s.group_marks.is_array()) {
    for (const json& m : s.group_marks) {
      if (!m.is_object()) continue;
      const std::string parent = json_get_string(m, "reply_to");
      if (!parent.empty()) {
        ++c.reply_counts[parent];
        continue;
      }
      json copy = m;
      copy["id"] = "s:" + json_get_string(m, "id");
      copy["shared"] = true;
      entries.push_back(std::move(copy));
    }
  }
  // Page, then the first rectangle's top (2 without one); ties keep their order.
  struct Key {
    int page;
    float top;
    size_t at;
  };
  std::vector<Key> keys;
  keys.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::vector<MarkRect> rects = marks_rects_of(entries[i]);
    float top = rects.empty() ? 2.0f : rects.front().y0;
    if (std::isnan(top)) top = 2.0f;
    keys.push_back({json_get_int(entries[i], "page", 0), top, i});
  }
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    return a.page != b.page ? a.page < b.page : a.top < b.top;
  });
  c.list.reserve(entries.size());
  for (const Key& k : keys) c.list.push_back(std::move(entries[k.at]));
  return c.list;
}

int32_t together_reply_count(const TogetherState& s, const std::string& combined_id) {
  if (combined_id.rfind("s:", 0) != 0) return 0;
  const auto it = s.combined.reply_counts.find(combined_id.substr(2));
  return it == s.combined.reply_counts.end() ? 0 : it->second;
}

std::vector<const json*> together_replies(const TogetherState& s, const std::string& combined_id) {
  std::vector<const json*> out;
  if (combined_id.rfind("s:", 0) != 0 || !s.group_marks.is_array()) return out;
  const std::string parent = combined_id.substr(2);
  for (const json& m : s.group_marks) {
    if (m.is_object() && json_get_string(m, "reply_to") == parent) out.push_back(&m);
  }
  return out;
}
