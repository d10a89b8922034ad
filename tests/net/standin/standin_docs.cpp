// Documents shared in a study group on the stand-in: their versions and the
// group's marks on them. Only members get here (standin_groups_call checks);
// any member adds a version; only a mark's author edits it, and its author or
// the group's owner removes it.
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "core/base64.h"
#include "core/text.h"
#include "core/timeid.h"
#include "net/standin/standin_groups.h"

namespace {

constexpr size_t kMostFileBytes = 41943040;  // 40 MiB, as the program refuses more

const char* const kNoDoc = "That document isn't shared in this group.";
const char* const kNoMark = "That note is gone.";

// The pointer goes into g.docs itself, so writes through it change the shared document; don't keep
// it across a change to that list. Null when the group has no such id.
StandinSharedDoc* find_doc(StandinGroup& g, const std::string& doc) {
  auto it = std::find_if(g.docs.begin(), g.docs.end(), [&](const StandinSharedDoc& d) { return d.doc == doc; });
  return it == g.docs.end() ? nullptr : &*it;
}

// Oldest first, and without the files' bytes, so that both get and marks can send the whole
// history cheaply.
json versions_json(const StandinSharedDoc& d) {
  json out = json::array();
  for (const StandinDocVersion& v : d.versions) out.push_back({{"v", v.v}, {"by", v.by}, {"note", v.note}});
  return out;
}

json mark_json(const StandinDocMark& m) {
  return {{"id", m.id},       {"page", m.page},       {"rects", m.rects},   {"quote", m.quote},      {"note", m.note},
          {"color", m.color}, {"version", m.version}, {"author", m.author}, {"reply_to", m.reply_to}};
}

// Each rectangle four finite numbers; false for anything else.
bool read_rects(const json& mark, json& out) {
  // Starts as an empty array, so a mark without "rects" passes with an empty list, not null. After
  // a false return it may hold the rectangles read so far, and add_mark then drops the whole mark.
  out = json::array();
  const json* rects = json_find_member(mark, "rects");
  if (!rects) return true;
  if (!rects->is_array()) return false;
  for (const json& r : *rects) {
    if (!r.is_array() || r.size() != 4) return false;
    for (const json& n : r)
      if (!n.is_number() || !std::isfinite(n.get<double>())) return false;
    out.push_back(r);
  }
  return true;
}

// Without "doc" this starts a document owned by the sender; with one it adds a version and the
// owner stays who it was. Every refusal comes before the group is changed, so a failed upload
// leaves nothing behind.
StandinReply share(StandinGroup& g, const std::string& user, const json& body) {
  const json* data = json_find_member(body, "data");
  if (!data || !data->is_string()) return standin_groups_refuse(400, "Send the file with it.");
  StandinDocVersion v;
  if (!base64_decode(data->get_ref<const std::string&>(), v.bytes))
    return standin_groups_refuse(400, "That file didn't come through.");
  // Measured on the decoded bytes, not the longer base64 text; exactly 41943040 bytes still pass.
  if (v.bytes.size() > kMostFileBytes)
    return standin_groups_refuse(413, "That file is too big to share (40 MB at most).");
  v.by = user;
  v.note = text_trim(json_get_string(body, "note"));
  v.name = text_trim(json_get_string(body, "name"));
  const std::string doc = json_get_string(body, "doc");
  StandinSharedDoc* d = nullptr;
  if (doc.empty()) {
    StandinSharedDoc fresh;
    // Drawn again until no document in this group has the id, since find_doc would only ever reach
    // the first of two.
    do {
      fresh.doc = id_new();
    } while (find_doc(g, fresh.doc));
    fresh.owner = user;
    g.docs.push_back(std::move(fresh));
    // Taken from the stored copy, after the move has emptied `fresh`.
    d = &g.docs.back();
  } else if (!(d = find_doc(g, doc))) {
    return standin_groups_refuse(404, kNoDoc);
  }
  // A new version without a name keeps the document's.
  if (v.name.empty()) v.name = d->name;
  // The document goes by its newest name while each version keeps its own: after "a.pdf" and then
  // "b.pdf" the list shows "b.pdf", but version 1 still comes back as "a.pdf".
  d->name = v.name;
  // Numbers start at 1 and follow the position: with two versions stored the next is 3, at index
  // 2. The lookup in get and the range check in add_mark rely on it, so versions must not be
  // removed or reordered.
  v.v = static_cast<int32_t>(d->versions.size()) + 1;
  d->versions.push_back(std::move(v));
  return {200, {{"doc", d->doc}, {"version", d->versions.back().v}}};
}

StandinReply get(StandinSharedDoc& d, const json& body) {
  const int32_t want = json_get_int(body, "version", 0);
  // A missing, zero or negative version means the newest: of three versions, 0 gives 3, while 4 is
  // refused below. The lower bound there also catches a document with no versions.
  const int32_t v = want > 0 ? want : static_cast<int32_t>(d.versions.size());
  if (v < 1 || v > static_cast<int32_t>(d.versions.size()))
    return standin_groups_refuse(404, "That version isn't there.");
  const StandinDocVersion& at = d.versions[v - 1];
  return {200,
          {{"doc", d.doc},
           {"name", at.name},
           {"version", at.v},
           {"data", base64_encode(at.bytes)},
           {"versions", versions_json(d)}}};
}

// The marks of all versions go out together, each with its own "version", so the caller has to
// pick those it wants to draw.
StandinReply marks(const StandinSharedDoc& d) {
  json out = json::array();
  for (const StandinDocMark& m : d.marks) out.push_back(mark_json(m));
  return {200, {{"marks", std::move(out)}, {"versions", versions_json(d)}}};
}

// A new mark or a reply (`reply_to` set).
StandinReply add_mark(StandinSharedDoc& d, const std::string& user, const json& mark) {
  StandinDocMark m;
  m.author = user;
  m.reply_to = json_get_string(mark, "reply_to");
  m.page = std::max(json_get_int(mark, "page", 0), 0);
  m.version = json_get_int(mark, "version", 0);
  // Here the version must be named: a missing one reads as 0 and is refused, where get would take
  // the newest.
  if (m.version < 1 || m.version > static_cast<int32_t>(d.versions.size()))
    return standin_groups_refuse(400, "That version isn't there.");
  m.note = json_get_string(mark, "note");
  // A reply must answer a mark already in the list, which gives the order that removal in
  // change_mark counts on. It needs some text, and any rectangles, quote or color sent with it are
  // ignored.
  if (!m.reply_to.empty()) {
    if (std::none_of(d.marks.begin(), d.marks.end(), [&](const StandinDocMark& o) { return o.id == m.reply_to; }))
      return standin_groups_refuse(404, kNoMark);
    m.note = text_trim(m.note);
    if (m.note.empty()) return standin_groups_refuse(400, "Write something first.");
  } else {
    if (!read_rects(mark, m.rects)) return standin_groups_refuse(400, "That mark's rectangles aren't right.");
    m.quote = json_get_string(mark, "quote");
    m.color = std::clamp(json_get_int(mark, "color", 0), 0, 4);
  }
  bool taken = true;
  // Replies and change_mark find a mark by its id alone, so it has to be unique within the
  // document.
  while (taken) {
    m.id = id_new();
    taken = std::any_of(d.marks.begin(), d.marks.end(), [&](const StandinDocMark& o) { return o.id == m.id; });
  }
  // Copied first, because the move on the next line takes m.id away.
  const std::string id = m.id;
  d.marks.push_back(std::move(m));
  return {200, {{"id", id}}};
}

StandinReply change_mark(const StandinGroup& g, StandinSharedDoc& d, const std::string& user, const json& mark,
                         bool remove) {
  const std::string id = json_get_string(mark, "id");
  auto it = std::find_if(d.marks.begin(), d.marks.end(), [&](const StandinDocMark& m) { return m.id == id; });
  if (it == d.marks.end()) return standin_groups_refuse(404, kNoMark);
  if (remove) {
    if (it->author != user && g.owner != user)
      return standin_groups_refuse(403, "Only its author or the group's owner can remove a note.");
    // Its replies, and theirs, go with it; a reply always comes after what it answers.
    std::set<std::string> gone = {id};
    // One pass is enough: if B answers A and C answers B, removing A adds B to the set before C is
    // looked at, and C then follows.
    for (const StandinDocMark& m : d.marks)
      if (gone.count(m.reply_to)) gone.insert(m.id);
    d.marks.erase(
        std::remove_if(d.marks.begin(), d.marks.end(), [&](const StandinDocMark& m) { return gone.count(m.id) > 0; }),
        d.marks.end());
    // Uses the copied id, as `it` no longer points to the removed mark.
    return {200, {{"id", id}}};
  }
  if (it->author != user) return standin_groups_refuse(403, "Only its author can change a note.");
  if (const json* note = json_find_member(mark, "note"); note && note->is_string()) it->note = note->get<std::string>();
  // The member is looked for first, since the default of 0 would otherwise reset the color on an
  // edit that sends only a note.
  if (json_find_member(mark, "color")) it->color = std::clamp(json_get_int(mark, "color", 0), 0, 4);
  return {200, {{"id", id}}};
}

}  // namespace

// Versions and marks are given as counts here; their contents come from the get and marks calls.
json standin_groups_docs_json(const StandinGroup& g) {
  json out = json::array();
  for (const StandinSharedDoc& d : g.docs) {
    out.push_back({{"doc", d.doc},
                   {"name", d.name},
                   {"owner", d.owner},
                   {"versions", d.versions.size()},
                   {"marks", d.marks.size()}});
  }
  return out;
}

// False means the path is no document call and `out` is untouched; true means `out` holds the
// reply, refusals included.
bool standin_groups_docs_call(StandinGroup& g, const std::string& user, const std::string& path, const json& body,
                              StandinReply& out) {
  if (path == "groups/docs/share") {
    out = share(g, user, body);
    return true;
  }
  // Unknown paths leave before the lookup, or they would be answered with a 404 about a document.
  if (path != "groups/docs/get" && path != "groups/docs/marks" && path != "groups/docs/mark") return false;
  StandinSharedDoc* d = find_doc(g, json_get_string(body, "doc"));
  if (!d) {
    out = standin_groups_refuse(404, kNoDoc);
  } else if (path == "groups/docs/get") {
    out = get(*d, body);
  } else if (path == "groups/docs/marks") {
    out = marks(*d);
  } else {
    // One path serves three jobs: "delete" in the body removes, an "id" in the mark edits, and
    // neither adds. "delete" is tested first, so a removal without an id ends as a 404 and doesn't
    // add a mark.
    const json* mark = json_find_member(body, "mark");
    if (!mark || !mark->is_object()) {
      out = standin_groups_refuse(400, "Send the mark with it.");
    } else if (json_get_bool(body, "delete", false)) {
      out = change_mark(g, *d, user, *mark, true);
    } else if (!json_get_string(*mark, "id").empty()) {
      out = change_mark(g, *d, user, *mark, false);
    } else {
      out = add_mark(*d, user, *mark);
    }
  }
  return true;
}
