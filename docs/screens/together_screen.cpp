// Reading together in the documents screen: the one request and why it
// can't start, the per-frame poll and what its replies ask of the screen,
// marks added with sharing, the "Read together" panel and the library
// home's "Shared in your groups".
#include "docs/screens/together_screen.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/settings.h"
#include "core/base64.h"
#include "core/files.h"
#include "core/text.h"
#include "docs/open.h"
#include "docs/screens/docs_screen.h"
#include "docs/screens/marks_hooks.h"
#include "docs/screens/reader.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

constexpr int kPreviewWidth = 72;  // as the document library opens files
constexpr int kMarksPanel = 4;

void toast(App& app, const std::string& text, bool error) { app_show_toast(app.toasts, text, error, app.app_time); }

// Returns a reference, so the closed case needs a string that outlives the call; hence the static.
const std::string& open_path(const DocsScreenState& s) {
  static const std::string none;
  return s.doc_open ? s.entry.path : none;
}

// Starts the call when the slot is free and the settings are connected;
// `quiet` leaves the refusals unsaid (the poll's own requests).
bool start(DocsScreenState& s, App& app, const TogetherCall& call, bool quiet) {
  // There is one request slot for everything here: opening, sharing, marks and group lists. A
  // second call is refused, not queued.
  if (together_pending(s.together)) {
    if (!quiet) toast(app, "Still waiting for the server - try again in a moment.", true);
    return false;
  }
  if (!settings_is_connected(app.settings)) {
    if (!quiet)
      toast(app,
            "Reading together goes through your Vardel Dedur server - log in first (Settings > Your account).",
            true);
    return false;
  }
  return together_start(s.together, app.settings.server_url, app.settings.token, call, open_path(s));
}

// Returns a copy, which stays valid if the list is replaced, or a null json when no group has the
// id.
json group_by_id(const TogetherState& t, const std::string& id) {
  if (t.group_list.is_array())
    for (const json& g : t.group_list)
      if (json_get_string(g, "id") == id) return g;
  return json();
}

// The downloaded file has become the open document: its marks at once, and
// the panel that shows them.
void opened_shared(DocsScreenState& s, App& app) {
  const std::string path = std::move(s.together_opening);
  // A moved-from string has unspecified contents, and follow_opening takes a non-empty one as an
  // opening still under way.
  s.together_opening.clear();
  // The stored link is read only when none is set, so a link that is already there isn't
  // overwritten.
  if (s.together.link.doc.empty()) {
    const TogetherLink kept = together_read_link(app.data_dir, path);
    if (!kept.doc.empty()) s.together.link = kept;
  }
  s.together.marks_refreshed_at = -1e9;
  s.panel = kMarksPanel;
}

// While together_opening is set there are three cases: the awaited file is open and gets its link
// and panel, the opening job still runs and nothing changes, or the job is gone without that file
// and the wait ends.
void follow_opening(DocsScreenState& s, App& app) {
  if (s.together_opening.empty()) return;
  if (s.doc_open && s.entry.path == s.together_opening) {
    opened_shared(s, app);
  } else if (!s.opening_job.valid()) {
    s.together_opening.clear();  // it didn't open, or another one did
  }
}

void apply_outcome(DocsScreenState& s, App& app, TogetherOutcome& out) {
  // Notices come first because the compare and open branches below return early.
  for (const TogetherNotice& n : out.notices) toast(app, n.text, n.error);
  if (!out.open_note.empty()) {
    s.marks.note_mark_id = out.open_note;
    s.marks.note_open = true;
  }
  if (out.compare) {
    // The document may have been closed while the reply was on its way, leaving nothing to compare
    // with.
    if (!s.doc_open) return;
    Document other = doc_open(out.compare_bytes, out.compare_name, kPreviewWidth);
    reader_open_version(app, s, std::move(other), "version " + std::to_string(out.compare_version),
                        out.compare_is_older);
    return;
  }
  if (out.open_path.empty()) return;
  // The library keeps a file under the path the kernel opens: the link goes
  // there too, so that the opened document finds it.
  std::string real = file_real_path(out.open_path);
  // When the path can't be resolved, the given one serves for both the link and the wait.
  if (real.empty()) real = out.open_path;
  if (real != out.open_path) together_write_link(app.data_dir, real, out.open_link);
  if (!docs_screen_open_file(app, s, out.open_path, -1, std::string())) return;
  // Waits for the real path, since follow_opening compares it with s.entry.path. Set only after
  // the open was accepted, so that a refused one leaves no wait behind.
  s.together_opening = real;
  // Called at once, so that a file already open under this path gets its panel without waiting for
  // the next poll.
  follow_opening(s, app);
}

// "<icon>  name##d" for a row, the name cut on a character boundary so that
// the id always ends it.
const char* row_label(char (&out)[256], const std::string& name) {
  const char* glyph = icon(Icon::study_groups);
  // Takes off the two spaces, then the three bytes of "##d" and the terminating zero. With a
  // 3-byte glyph, 247 bytes are left for the name and the full label fills the 256 exactly.
  const size_t room = sizeof out - std::strlen(glyph) - 2 - 4;
  // If the cut would land inside a UTF-8 character, n steps back over continuation bytes
  // (10xxxxxx) to that character's first byte, which is then left out too. A name that fits whole
  // isn't touched.
  size_t n = std::min(name.size(), room);
  while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  std::snprintf(out, sizeof out, "%s  %.*s##d", glyph, static_cast<int>(n), name.c_str());
  return out;
}

// A missing or non-array "docs" counts as 0, so a count above 0 also proves that the member
// exists. together_shared_docs_panel relies on this when it dereferences it.
int32_t docs_count(const json& group) {
  const json* docs = json_find_member(group, "docs");
  return docs && docs->is_array() ? static_cast<int32_t>(docs->size()) : 0;
}

// Steps 1 to 7 of a shared document.
void linked_panel(DocsScreenState& s, App& app) {
  TogetherState& t = s.together;
  const TogetherLink& link = t.link;
  char label[160];
  ui_textf_wrapped("%s  Shared in %s", icon(Icon::study_groups), link.group_name.c_str());
  const std::string counts = together_count_line(t);
  ui_muted_textf("%s", counts.c_str());
  // Sends nothing itself: it puts the last refresh far in the past and leaves the request to
  // together_poll.
  if (ui_ghost_button(icon_text(label, Icon::syncing, "Refresh"))) t.marks_refreshed_at = -1e9;
  // Offered only when the group has a later version than the open one. The group and document are
  // rebuilt from the link, so the group list needn't be loaded.
  if (link.versions > link.version) {
    ImGui::SameLine();
    std::snprintf(label, sizeof label, "Open version %d", link.versions);
    if (ui_button(label))
      together_open_shared(s, app, json{{"id", link.group}, {"name", link.group_name}},
                           json{{"doc", link.doc}, {"name", link.name}}, 0);
  }

  // With fewer than two versions there is no other one to compare with.
  if (t.group_versions.is_array() && t.group_versions.size() >= 2) {
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ui_begin_combo("##compare", icon_text(label, Icon::compare_versions, "Compare with a version..."))) {
      // The choice is kept until the combo is closed, so the request starts after the loop over
      // group_versions has ended.
      bool chosen_any = false;
      int32_t picked = 0;
      for (size_t i = 0; i < t.group_versions.size(); ++i) {
        const json& entry = t.group_versions[i];
        const int32_t v = json_get_int(entry, "v", 0);
        if (v == link.version) continue;
        // Translated whole, then drawn as it is: "by" and the note are the group's.
        const std::string row = tr_string(together_version_label(entry));
        // The index keeps the ids apart when two versions have the same label.
        ImGui::PushID(static_cast<int>(i));
        bool chosen;
        {
          TrOwnText own;
          chosen = ImGui::Selectable(row.c_str());
        }
        ImGui::PopID();
        if (chosen) {
          chosen_any = true;
          picked = v;
        }
      }
      ImGui::EndCombo();
      if (chosen_any) together_compare_version(s, app, picked);
    }
  }

  ImGui::SetNextItemWidth(-FLT_MIN);
  ui_input_string("##version_note", "What changed (optional)", t.version_note);
  // Disabled while the request slot is taken, as the share would be refused then.
  ImGui::BeginDisabled(together_pending(t));
  const bool share = ui_ghost_button(icon_text(label, Icon::share_new_version, "Share this file as a new version"));
  // ImGui reports a disabled item as not hovered unless this flag is given, and the tooltip should
  // show in both states.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s",
                      "After you've changed the file (edited it, or made a copy here with a page tool and opened that)");
  ImGui::EndDisabled();
  if (share) together_share_file(s, app, true);
}

// Step 4: the group picker and the first share.
void share_picker(DocsScreenState& s, App& app) {
  TogetherState& t = s.together;
  if (!t.group_list.is_array() || t.group_list.empty()) {
    ui_muted_textf("%s", "You're not in a study group yet - make or join one in Quizzes > Groups.");
    return;
  }
  ui_muted_textf("%s", "Share it with a group: everyone there can read it, add highlights and notes and reply to "
                       "each other's.");
  // Empty until a group is picked, or when the picked one is no longer in the list.
  const std::string preview = json_get_string(group_by_id(t, t.share_group), "name");
  ImGui::SetNextItemWidth(-FLT_MIN);
  bool open;
  {
    TrOwnText own;
    open = ui_begin_combo("##share_group", preview.c_str());
  }
  if (open) {
    TrOwnText own;
    for (size_t i = 0; i < t.group_list.size(); ++i) {
      const json& g = t.group_list[i];
      const std::string id = json_get_string(g, "id");
      const std::string name = json_get_string(g, "name");
      ImGui::PushID(static_cast<int>(i));
      // An empty label would give the item no id of its own, so a group without a name gets the
      // hidden "##g". The pushed index keeps groups with the same name apart.
      if (ImGui::Selectable(name.empty() ? "##g" : name.c_str(), id == t.share_group)) t.share_group = id;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  char label[96];
  // Needs both a free request slot and a chosen group.
  ImGui::BeginDisabled(together_pending(t) || t.share_group.empty());
  const bool share = ui_primary_button(icon_text(label, Icon::study_groups, "Share with the group"));
  ImGui::EndDisabled();
  if (share) together_share_file(s, app, false);
}

}  // namespace

// The total never shows less than the open version: version 3 with versions 2 and one mark gives
// "Version 3 of 3. 1 note from the group."
std::string together_count_line(const TogetherState& t) {
  const int32_t notes = t.group_marks.is_array() ? static_cast<int32_t>(t.group_marks.size()) : 0;
  char line[160];
  std::snprintf(line, sizeof line, "Version %d of %d. %d note%s from the group.", t.link.version,
                std::max(t.link.versions, t.link.version), notes, notes == 1 ? "" : "s");
  return line;
}

// Uses the same kind and path as together_open_shared; the "compare" flag in the context sets it
// apart. The result is handled later, through together_poll and apply_outcome.
bool together_compare_version(DocsScreenState& s, App& app, int32_t version) {
  const TogetherLink& link = s.together.link;
  return together_request(s, app, "open", "groups/docs/get",
                          json{{"group", link.group}, {"doc", link.doc}, {"version", version}},
                          json{{"group", link.group}, {"group_name", link.group_name}, {"compare", true}});
}

// An entry with v 2, by "Ana" and note "typos" gives "Version 2 - Ana: typos"; without a note the
// colon is left out too.
std::string together_version_label(const json& entry) {
  std::string out = "Version " + std::to_string(json_get_int(entry, "v", 0)) + " - " + json_get_string(entry, "by");
  const std::string note = json_get_string(entry, "note");
  if (!note.empty()) out += ": " + note;
  return out;
}

// Reads the open document's file from disk and sends it whole inside the JSON body. True means
// that the request has started, not that the server has accepted the file.
bool together_share_file(DocsScreenState& s, App& app, bool new_version) {
  TogetherState& t = s.together;
  const std::string note = text_trim(t.version_note);
  if (new_version) t.version_note.clear();
  std::string bytes;
  // With no document open the read counts as missing and ends in the same message as an unreadable
  // file.
  const FileRead read = s.doc_open ? file_read(s.entry.path, bytes, static_cast<uint64_t>(kTogetherMaxShareBytes))
                                   : FileRead::missing;
  if (read == FileRead::too_large) {
    toast(app, "That file is too big to share (40 MB at most).", true);
    return false;
  }
  if (read != FileRead::ok) {
    toast(app, "Couldn't read the file.", true);
    return false;
  }
  TogetherCall call;
  call.kind = "share";
  call.path = "groups/docs/share";
  // A new version names the linked document in its group. A first share has no document id yet and
  // goes to the group chosen in the picker.
  if (new_version) {
    call.body = {{"group", t.link.group}, {"doc", t.link.doc}, {"name", s.doc.name}, {"note", note}};
    call.context = {{"group", t.link.group}, {"group_name", t.link.group_name}};
  } else {
    call.body = {{"group", t.share_group}, {"name", s.doc.name}};
    call.context = {{"group", t.share_group},
                    {"group_name", json_get_string(group_by_id(t, t.share_group), "name")}};
  }
  // Base64 turns every 3 bytes into 4 characters, so the body is about a third larger than the
  // file.
  call.body["data"] = base64_encode(bytes);
  // Assigning a new string lets go of the raw bytes before the call is passed on; clear() would
  // usually keep the storage.
  bytes = std::string();
  return start(s, app, call, false);
}

bool together_ask_groups(DocsScreenState& s, App& app) {
  together_groups_refresh(s.together);
  return together_request(s, app, "groups", "groups/list", json::object(), json());
}

const std::vector<json>& together_group_marks(DocsScreenState& s, App& app) {
  return together_combined(s.together, s.marks.own, app.store, s.marks.doc_key);
}

// An unlinked document, or "just for me", stores the mark locally and saves at once. Otherwise the
// mark goes to the group as a request. Without a note, the local path opens the note editor right
// away, while the shared one passes "open" in the request's context.
void marks_add_and_share(DocsScreenState& s, App& app, int32_t page, const std::vector<MarkRect>& rects,
                         const std::string& quote, const std::string& note) {
  TogetherState& t = s.together;
  if (t.link.doc.empty() || s.marks.just_for_me) {
    const json mark =
        marks_add(app.store, s.marks.doc_key, s.doc.name, page, rects, quote, note, s.marks.color);
    app_save_data(app);
    if (note.empty()) {
      s.marks.note_mark_id = json_get_string(mark, "id");
      s.marks.note_open = true;
    }
    return;
  }
  const json body = together_new_mark_body(t.link, page, rects, quote, note, s.marks.color);
  // The pending mark is added only once the request has started, so a refused one leaves no mark
  // waiting for a reply.
  if (!together_request(s, app, "mark", "groups/docs/mark", body, json{{"open", note.empty()}})) return;
  if (const json* mark = json_find_member(body, "mark")) together_add_pending(t, *mark);
}

bool together_request(DocsScreenState& s, App& app, const std::string& kind, const std::string& path,
                      const json& body, const json& context) {
  return start(s, app, TogetherCall{kind, path, body, context}, false);
}

// The order matters: follow_opening may set the link and reset the refresh time, and together_due
// then picks the next request from that state. Replies are taken last.
void together_poll(DocsScreenState& s, App& app) {
  TogetherState& t = s.together;
  const double now = app.app_time;
  follow_opening(s, app);
  // The poll's own requests wait quietly while logged out.
  if (settings_is_connected(app.settings)) {
    const TogetherCall due = together_due(t, now, s.doc_open);
    if (!due.kind.empty()) start(s, app, due, true);
  }
  TogetherOutcome out;
  // Outside the login check, so the reply to a request already running is still collected after
  // logging out.
  if (!together_take(t, now, app.data_dir, open_path(s), s.doc_open ? s.doc.name : std::string(), out)) return;
  apply_outcome(s, app, out);
}

void together_restore_links(DocsScreenState& s, App& app) { together_restore(s.together, app.data_dir, s.entry.path); }

void together_save_links(DocsScreenState& s, App& app) {
  std::string error;
  if (!together_write_link(app.data_dir, s.entry.path, s.together.link, &error) && !error.empty())
    toast(app, error, true);
}

void together_open_shared(DocsScreenState& s, App& app, const json& group, const json& doc, int32_t version) {
  const std::string group_id = json_get_string(group, "id");
  json body = {{"group", group_id}, {"doc", json_get_string(doc, "doc")}};
  // With version 0 or less the field is left out, and the request names no particular version.
  if (version > 0) body["version"] = version;
  const json context = {{"group", group_id}, {"group_name", json_get_string(group, "name")}};
  // Shown only when the request has started; a refusal for a busy slot or a missing login shows
  // its own message.
  if (together_request(s, app, "open", "groups/docs/get", body, context))
    toast(app, "Getting " + json_get_string(doc, "name") + "...", false);
}

// Shows one of four states: not logged in, document linked to a group, groups known and ready for
// a first share, or groups still being asked for.
void together_panel(DocsScreenState& s, App& app) {
  TogetherState& t = s.together;
  ui_section_label("Read together");
  if (!settings_is_connected(app.settings)) {
    ui_muted_textf("%s",
                   "Share this document with a study group to read it together: everyone's highlights and notes, "
                   "replies, and new versions. It goes through your Vardel Dedur server (Settings > Your account).");
    return;
  }
  if (!t.link.doc.empty()) {
    linked_panel(s, app);
  } else if (t.groups_loaded) {
    share_picker(s, app);
  } else {
    // Asked again each frame until a list comes, but not before the wait
    // after a failed one is over.
    if (!together_pending(t) && together_groups_may_ask(t, app.app_time))
      together_request(s, app, "groups", "groups/list", json::object(), json());
    ui_muted_textf("%s", "Looking for your groups...");
  }
}

void together_shared_docs_panel(DocsScreenState& s, App& app) {
  if (!settings_is_connected(app.settings)) return;
  TogetherState& t = s.together;
  // row_label takes a reference to an array of exactly 256 chars, so this size can't change on its
  // own.
  char label[256];
  // Here the list is asked for only at a button press, while together_panel asks for it by itself.
  if (!t.groups_loaded) {
    if (ui_ghost_button(icon_text(label, Icon::study_groups, "Documents shared in your groups")))
      together_ask_groups(s, app);
    return;
  }
  ImGui::Spacing();
  ui_section_label("Shared in your groups");
  const json& groups = t.group_list;
  // One row per document over all groups. Groups without documents add none, and the clipper needs
  // this total up front.
  int32_t rows = 0;
  if (groups.is_array())
    for (const json& g : groups) rows += docs_count(g);
  if (rows == 0) {
    ui_muted_textf("%s", "Nothing shared yet. Open a document and share it from its Notes panel.");
    if (ui_ghost_button(icon_text(label, Icon::syncing, "Look again"))) together_ask_groups(s, app);
    return;
  }

  const float column = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x * 0.55f;
  const float height = ImGui::GetFrameHeight();
  int32_t open_group = -1, open_doc = -1;
  ImGuiListClipper clipper;
  // The clipper finds rows by a fixed height. This must match the Selectable's frame height plus
  // the item spacing, or the rows drift from the scroll position.
  clipper.Begin(rows, ImGui::GetFrameHeightWithSpacing());
  while (clipper.Step()) {
    // The group and entry of the first row in view.
    size_t gi = 0;
    // Turns a flat row number into a group and an entry by taking off each group's count. With
    // counts 2, 0 and 3, row 3 becomes 1 after the first group, passes the empty one and lands on
    // entry 1 of the third.
    int32_t di = clipper.DisplayStart;
    while (gi < groups.size() && di >= docs_count(groups[gi])) di -= docs_count(groups[gi++]);
    for (int32_t r = clipper.DisplayStart; r < clipper.DisplayEnd && gi < groups.size(); ++r) {
      // Past a group's last entry, goes on to the next group that has documents, skipping empty
      // ones.
      while (gi < groups.size() && di >= docs_count(groups[gi])) {
        ++gi;
        di = 0;
      }
      if (gi >= groups.size()) break;
      const json& group = groups[gi];
      const json& entry = (*json_find_member(group, "docs"))[static_cast<size_t>(di)];
      const std::string name = json_get_string(entry, "name");
      // Both ids are pushed, so a document shared in two groups has distinct rows, and a row keeps
      // its id when the list is reordered.
      ImGui::PushID(json_get_string(group, "id").c_str());
      ImGui::PushID(json_get_string(entry, "doc").c_str());
      bool picked;
      {
        TrOwnText own;
        picked = ImGui::Selectable(row_label(label, name), false, 0, ImVec2(0, height));
      }
      if (picked) {
        // Only the indexes are noted here; the request waits until every row is drawn and the id
        // stack is back in balance.
        open_group = static_cast<int32_t>(gi);
        open_doc = di;
      }
      ImGui::SameLine(column);
      ImGui::AlignTextToFramePadding();
      ui_muted_textf("%s - %s, v%d, %d notes", json_get_string(group, "name").c_str(),
                     json_get_string(entry, "owner").c_str(), json_get_int(entry, "versions", 0),
                     json_get_int(entry, "marks", 0));
      ImGui::PopID();
      ImGui::PopID();
      ++di;
    }
  }
  if (ui_ghost_button(icon_text(label, Icon::syncing, "Refresh"))) together_ask_groups(s, app);
  if (open_group >= 0) {
    // Copies: the reply that lands later may replace the list.
    const json group = groups[static_cast<size_t>(open_group)];
    const json entry = (*json_find_member(group, "docs"))[static_cast<size_t>(open_doc)];
    together_open_shared(s, app, group, entry, 0);
  }
}
