// Comparing the open document with a kept version or another document of
// the library: the "Compare with" dialog, taking the other document (a file
// that changed is read on the opening's worker) and the line compare view
// that replaces the pages.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "core/text.h"
#include "core/timeid.h"
#include "docs/screens/docs_screen.h"
#include "docs/screens/reader.h"
#include "docs/screens/together_screen.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/rtl_mirror.h"
#include "ui/rtl_shape.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// Compares the open document line by line with a kept version, a version shared in the group or
// another library document, and draws the result in place of the pages. The dialog passes the
// chosen text to reader_open_version, which fills the compare fields of the screen state and sets
// tool_page to 2; reader_compare_view draws from those fields. A library file that has to be read
// again goes through compare_job first, so the dialog function has to run each frame, even with
// the dialog closed, for the finished read to be taken.
constexpr const char* kDialog = "Compare with";

void toast_error(App& app, const std::string& text) { app_show_toast(app.toasts, text, true, app.app_time); }

// True when the comparison is on show.
bool open_version(App& app, DocsScreenState& s, Document&& other, const std::string& label) {
  // reader_open_version returns nothing, so tool_page is read afterwards: 2 is the comparison
  // view.
  reader_open_version(app, s, std::move(other), label, true);
  return s.tool_page == 2;
}

// The entry's cached text when its file couldn't be had, else the error.
bool open_cached_or_tell(App& app, DocsScreenState& s, const std::string& id, const std::string& name,
                         const std::string& message) {
  Document doc;
  // The id finds the text in the cache, so this works without the file itself. The student sees
  // the error only when the cache has nothing either.
  if (library_load_document(docs_screen_cache_folder(app, s), id, doc))
    return open_version(app, s, std::move(doc), name);
  toast_error(app, message.empty() ? "Couldn't open it." : message);
  return false;
}

// Forgets the read in progress. An empty future makes compare_job.valid() false, which ends the
// polling and enables the dialog's choices again. compare_generation is left alone because
// take_compare_read still checks it after this call.
void clear_compare_read(DocsScreenState& s) {
  s.compare_job = {};
  s.compare_opening_name.clear();
  s.compare_opening_id.clear();
  s.compare_opening_path.clear();
  s.compare_opening_size = 0;
  s.compare_opening_modified = 0;
}

// An unchanged file comes from the cache at once; any other is read on a
// worker and taken by take_compare_read. True when the comparison is on show.
bool compare_with_entry(App& app, DocsScreenState& s, const LibraryEntry& chosen) {
  // A copy, so that the name and id stay good whatever the calls below do to the library or its
  // lists.
  const LibraryEntry e = chosen;
  Document doc;
  LibraryEntry entry;
  std::string absolute, message;
  uint64_t size = 0;
  int64_t modified = 0;
  if (docs_screen_check_cached(app, s, e.path, doc, entry, absolute, size, modified,
                           message))
    return open_version(app, s, std::move(doc), e.name);
  // The check failed without an error, so the file is there but has to be read again. With a
  // message, the read is skipped and the cached text is tried at once.
  if (message.empty()) {
    std::shared_future<DocsOpened> job = docs_read_in_background(absolute, size, false);
    if (job.valid()) {
      s.compare_job = std::move(job);
      // Ties the read to the view it was started for; take_compare_read drops the result if the
      // generation has moved on by then.
      s.compare_generation = s.view_generation;
      s.compare_opening_name = e.name;
      s.compare_opening_id = e.id;
      s.compare_opening_path = absolute;
      // Size and time as they were at the check, before the read. take_compare_read hands them to
      // library_keep_version together with the text.
      s.compare_opening_size = size;
      s.compare_opening_modified = modified;
      // Nothing is on show yet, so the dialog stays open and names the file being opened.
      return false;
    }
  }
  return open_cached_or_tell(app, s, e.id, e.name, message);
}

// Takes a finished read: stored in the library, then compared; dropped when
// the document it was for has been closed. True when the comparison is on show.
// `wanted`: the dialog is still open. A read the student cancelled is still
// stored in the library, but nothing is compared and nothing is said.
bool take_compare_read(App& app, DocsScreenState& s, bool wanted) {
  // Waiting for zero seconds only asks whether the read is finished, so the frame never blocks on
  // the worker.
  if (!s.compare_job.valid() || s.compare_job.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    return false;
  // The one holder of the result: it is moved out rather than copied.
  DocsOpened opened = std::move(const_cast<DocsOpened&>(s.compare_job.get()));
  // Copied out first, since clear_compare_read empties these fields.
  const std::string name = s.compare_opening_name, id = s.compare_opening_id, path = s.compare_opening_path;
  const uint64_t size = s.compare_opening_size;
  const int64_t modified = s.compare_opening_modified;
  clear_compare_read(s);
  // This comes before the library is touched, so a read for a view that has gone is neither stored
  // nor shown.
  if (s.compare_generation != s.view_generation || !s.doc_open) return false;
  std::string message = opened.message;
  if (message.empty()) {
    LibraryEntry entry;
    if (library_keep_version(*docs_screen_library(app, s), path, size, modified, opened.doc, entry, message)) {
      // Set whether or not the comparison is wanted, since the new text has gone into the library
      // either way.
      s.all_index_stale = true;
      // `wanted` is tested first, so after a cancel open_version isn't called and the view stays
      // as it is.
      return wanted && open_version(app, s, std::move(opened.doc), name);
    }
  }
  // Reached when the read gave an error or the library couldn't store the text. The message from
  // whichever failed is shown if the cache can't help.
  return wanted && open_cached_or_tell(app, s, id, name, message);
}

// "5 Dec 2026, 14:03" in local time, the month translated; empty for a time
// of 999 ms or less.
std::string kept_date(int64_t kept_at_ms) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (kept_at_ms <= 999) return std::string();
  // Whole division drops the milliseconds: 1500 becomes 1, then 1000.
  const int64_t ms = kept_at_ms / 1000 * 1000;
  int y = 0, m = 1, d = 1;
  day_to_civil(day_from_ms(ms), y, m, d);
  // Months count from 1 and the table from 0, so m = 12 takes kMonths[11], "Dec".
  return std::to_string(d) + " " + tr_string(kMonths[m - 1]) + " " + std::to_string(y) + ", " +
         time_hhmm_from_ms(ms);
}

// Lists the versions the dialog fetched when it opened, not the library's present ones. `done`
// becomes true once a chosen version is on show, which makes the dialog close and skip its other
// sections.
void versions_section(App& app, DocsScreenState& s, bool& done) {
  ui_section_label("Earlier versions of this file");
  if (s.compare_versions.empty()) {
    ui_text_wrapped_colored(
        ui_muted_color(),
        "None kept yet - Vardel Dedur keeps the old text each time it sees the file has changed.");
    return;
  }
  for (const KeptVersion& v : s.compare_versions) {
    // The version's file is the ID, so two rows with the same date and counts still act as
    // separate rows.
    ImGui::PushID(v.file.c_str());
    const std::string date = kept_date(v.kept_at);
    char label[160];
    // snprintf cuts a long translated date at the buffer's end rather than writing past it.
    std::snprintf(label, sizeof label, "As it was before %s  -  %d pages, %d words", date.c_str(), v.pages, v.words);
    if (ImGui::Selectable(label)) {
      Document doc;
      if (library_load_version(docs_screen_cache_folder(app, s), s.entry, v, doc))
        done = open_version(app, s, std::move(doc), "the version from before " + date);
    }
    ImGui::PopID();
    // Leaves only after PopID, so ImGui's ID stack stays balanced.
    if (done) return;
  }
}

// The group's versions of a shared document, but the one open; the reply
// opens the chosen one beside it.
void shared_versions_section(App& app, DocsScreenState& s, bool& done) {
  const TogetherState& t = s.together;
  // The section appears only for a shared document with at least two versions; with one there
  // would be nothing to set beside it.
  if (t.link.doc.empty() || !t.group_versions.is_array() || t.group_versions.size() < 2) return;
  ImGui::Dummy(ImVec2(0, ui_em(0.4f)));
  ui_section_label("Versions shared in the group");
  for (const json& entry : t.group_versions) {
    const int32_t v = json_get_int(entry, "v", 0);
    if (v == t.link.version) continue;
    ImGui::PushID(v);
    const std::string row = tr_string(together_version_label(entry));
    bool chosen;
    {
      // The label has already been through tr_string, so `own` covers just this one widget and
      // ends with the block.
      const TrOwnText own;
      chosen = ImGui::Selectable(row.c_str());
    }
    ImGui::PopID();
    if (chosen) {
      together_compare_version(s, app, v);
      // True as soon as the version has been asked for, so the dialog closes without waiting for
      // the reply.
      done = true;
      return;
    }
  }
}

// Offers the library's other documents in a scrolling box. `done` is set only when the text could
// be shown at once; while a file is being read the dialog stays open.
void others_section(App& app, DocsScreenState& s, bool& done) {
  ui_section_label("Another document");
  ImGui::BeginChild("others", ImVec2(0, ui_em(10)), ImGuiChildFlags_Borders);
  // Only the rows in view are drawn; the names are the student's own.
  const LibraryEntry* chosen = nullptr;
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(s.compare_entries.size()));
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const LibraryEntry& e = s.compare_entries[static_cast<size_t>(i)];
      ImGui::PushID(e.id.c_str());
      // ImGui doesn't show what follows "##", and the suffix keeps the label from being empty when
      // a name is.
      const std::string label = e.name + "##o";
      const TrOwnText own;
      // The click is only noted here. The document is opened after the clipper and the child
      // window have ended, so the list isn't disturbed while its rows are being drawn.
      if (ImGui::Selectable(label.c_str())) chosen = &e;
      ImGui::PopID();
    }
  }
  ImGui::EndChild();
  if (chosen) {
    const LibraryEntry picked = *chosen;  // the list may be made again meanwhile
    if (compare_with_entry(app, s, picked)) done = true;
  }
}

}  // namespace

// Makes `other` the compared document and works out everything the view needs. If it carries an
// error, a message is shown and the comparison already held is left untouched. other_is_older sets
// the direction: "added" means present in the newer text, whichever of the two is open.
void reader_open_version(App& app, DocsScreenState& s, Document other, std::string label, bool other_is_older) {
  if (!other.error.empty()) {
    toast_error(app, "That version can't be read: " + other.error);
    return;
  }
  // Moved into the state before comparing, because the references below have to point at the
  // document that stays.
  s.compare_doc = std::move(other);
  s.compare_label = std::move(label);
  s.compare_other_is_older = other_is_older;
  const Document& older = other_is_older ? s.compare_doc : s.doc;
  const Document& newer = other_is_older ? s.doc : s.compare_doc;
  s.compare_lines = marks_compare_marks(older, newer);
  s.compare_rows = compare_rows_from_lines(s.compare_lines);
  s.compare_shown = compare_shown_rows(s.compare_rows, s.compare_only_changes);
  // Remembers which setting compare_shown was built with, so the view can tell when the checkbox
  // has made it out of date.
  s.compare_shown_only_changes = s.compare_only_changes;
  s.tool_page = 2;
  s.marks.tool = 0;
}

void reader_compare_dialog(App& app, DocsScreenState& s) {
  // Comes before the early return for a closed dialog, so a read that ends after a cancel is still
  // collected. IsPopupOpen says whether its result is still wanted.
  bool done = take_compare_read(app, s, ImGui::IsPopupOpen(kDialog));
  if (s.compare_requested) {
    s.compare_requested = false;
    {
      // `lib` lives only in this block, so the library is let go once both lists are copied. The
      // dialog then draws from the copies instead of asking the library each frame.
      LockedLibrary lib = docs_screen_library_read(app, s);
      s.compare_versions = library_list_versions(*lib, s.entry);
      s.compare_entries = library_sorted_entries(*lib);
      // The open document's own entry is not offered.
      std::erase_if(s.compare_entries, [&](const LibraryEntry& e) { return e.id == s.entry.id; });
    }
    ImGui::OpenPopup(kDialog);
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowSize(ImVec2(std::min(ui_em(30), vp->WorkSize.x - ui_em(1)), 0));
  if (!ui_begin_modal(kDialog, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  // A read left over from an earlier view still disables the choices below, but its name isn't
  // shown.
  const bool reading = s.compare_job.valid() && s.compare_generation == s.view_generation;
  if (!done) {
    // One read at a time: a second choice would overwrite compare_job and the fields that describe
    // it.
    ImGui::BeginDisabled(s.compare_job.valid());
    versions_section(app, s, done);
    if (!done) shared_versions_section(app, s, done);
    ImGui::Dummy(ImVec2(0, ui_em(0.4f)));
    if (!done) others_section(app, s, done);
    ImGui::EndDisabled();
  }
  if (reading) ui_text_wrapped_colored(ui_muted_color(), ("Opening " + s.compare_opening_name + "...").c_str());
  ImGui::Dummy(ImVec2(0, ui_em(0.4f)));
  // The button stands first so that it is drawn even when `done` is set, and outside the disabled
  // part so that it works during a read. Cancelling doesn't stop the worker; its result is taken
  // later as not wanted.
  if (ui_button("Cancel") || done) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Draws the comparison from the state alone and changes neither document. The rows are plain
// selectables with the colours, signs and words painted over them.
void reader_compare_view(DocsScreenState& s) {
  char label[96];
  if (ui_ghost_button(icon_text(label, Icon::back_arrow, "Back to the document"))) {
    s.tool_page = 0;
    return;
  }
  ui_push_font(1, 1.12f);
  ui_textf_wrapped("Compared with %s", s.compare_label.c_str());
  ui_pop_font();
  if (s.compare_lines.added == 0 && s.compare_lines.removed == 0) {
    ui_empty_state(icon(Icon::done), "The same text",
                   "No lines were added, removed or changed (spacing and blank lines don't count).", nullptr);
    return;
  }
  // A changed row stands for one removed and one added line, so it is taken off both totals. With
  // 5 added, 4 removed and 3 changed, the line reads +2, -1, ~3.
  const int32_t changed = compare_changed_rows(s.compare_rows);
  ImGui::AlignTextToFramePadding();
  ui_textf_colored(ui_success_color(), "+%d added", s.compare_lines.added - changed);
  ImGui::SameLine();
  ui_textf_colored(ui_danger_color(), "-%d removed", s.compare_lines.removed - changed);
  ImGui::SameLine();
  ui_textf_colored(ui_warning_color(), "~%d changed", changed);
  ImGui::SameLine();
  ui_textf_colored(ui_muted_color(), "(in %s)", s.compare_other_is_older ? "this one" : "the other");
  ImGui::SameLine();
  ui_checkbox("Only the changes", &s.compare_only_changes);
  // Filters again only when the checkbox has changed, or when nothing is shown although there are
  // rows, rather than on each frame.
  if (s.compare_shown_only_changes != s.compare_only_changes || (s.compare_shown.empty() && !s.compare_rows.empty())) {
    s.compare_shown = compare_shown_rows(s.compare_rows, s.compare_only_changes);
    s.compare_shown_only_changes = s.compare_only_changes;
  }
  ImGui::Dummy(ImVec2(0, ui_em(0.3f)));

  ImGui::BeginChild("diff", ImVec2(0, 0), ImGuiChildFlags_Borders);
  const ThemeColors& t = ui_theme();
  const float font = ImGui::GetFontSize();
  const Document& older = s.compare_other_is_older ? s.compare_doc : s.doc;
  const Document& newer = s.compare_other_is_older ? s.doc : s.compare_doc;
  const ImU32 danger = ui_color_u32(t.danger);
  // The documents' own lines and page labels are drawn as they are.
  tr_limit_to_labels(nullptr, nullptr);
  ImGuiListClipper clipper;
  // The clipper is told the row height, so each row, gaps included, has to take exactly one line
  // of text plus the spacing.
  clipper.Begin(static_cast<int>(s.compare_shown.size()), font + ImGui::GetStyle().ItemSpacing.y);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const int32_t index = s.compare_shown[static_cast<size_t>(i)];
      // A gap marks rows left out and isn't an index into compare_rows, so it must be caught
      // before the lookup.
      if (index == kCompareGap) {
        ui_textf_disabled("%s", "   ...");
        continue;
      }
      const CompareRow& row = s.compare_rows[static_cast<size_t>(index)];
      ImGui::PushID(index);
      const ImVec2 top = ImGui::GetCursorScreenPos();
      const float width = ImGui::GetContentRegionAvail().x;
      ImDrawList* dl = ImGui::GetWindowDrawList();
      const ImVec4 kind_color = row.kind == '+' ? t.success : row.kind == '~' ? t.warning : t.danger;
      if (row.kind != '=') {
        const float alpha = row.kind == '+' ? 0.16f : row.kind == '~' ? 0.12f : 0.14f;
        // Painted before the selectable, so that its hover colour and then the text lie on top.
        dl->AddRectFilled(top, ImVec2(top.x + width, top.y + font), ui_color_u32(ui_with_alpha(kind_color, alpha)));
      }
      std::snprintf(label, sizeof label, "##r%d", index);
      // Only a line of the open document can be jumped to. That needs the open one to be the newer
      // side and the row not to be a removed line, whose page belongs to the older text.
      if (ImGui::Selectable(label, false, ImGuiSelectableFlags_None, ImVec2(width, font)) && row.kind != '-' &&
          row.page >= 0 && s.compare_other_is_older) {
        s.tool_page = 0;
        reader_go_to_page(s, row.page);
      }
      // row.page counts in the document the line came from, so a removed line takes its page label
      // from the older one.
      const Document& side = row.kind == '-' ? older : newer;
      if (row.page >= 0 && row.page < static_cast<int32_t>(side.pages.size())) {
        const std::string page = text_one_line(side.pages[static_cast<size_t>(row.page)].label, 12);
        dl->AddText(top, ImGui::GetColorU32(ImGuiCol_TextDisabled), page.c_str());
      }
      const float sign_x = top.x + ui_em(5.5f);
      const char* sign = row.kind == '~' ? "~" : row.kind == '-' ? "-" : row.kind == '+' ? "+" : " ";
      dl->AddText(ImVec2(sign_x, top.y), ui_color_u32(row.kind == '=' ? t.text_faint : kind_color), sign);
      float x = sign_x + ui_em(1.2f);
      if (row.kind == '~') {
        const float blank = ImGui::CalcTextSize(" ").x;
        // The words run in the line's own direction: a mirrored layout (or a
        // right-to-left line in a left-to-right one) places them last first.
        const bool line_rtl = rtl_base_direction(row.text.data(), row.text.data() + row.text.size()) == 1;
        // Pointers are put in order instead of the words, so the row itself is never rearranged or
        // copied.
        std::vector<const WordToken*> order;
        order.reserve(row.words.size());
        for (const WordToken& w : row.words) order.push_back(&w);
        // Reversed when exactly one of the two holds. A right-to-left line in a mirrored layout
        // keeps its order, because the two turns cancel out.
        if (rtl_is_mirroring() != line_rtl) std::reverse(order.begin(), order.end());
        for (const WordToken* token : order) {
          const WordToken& w = *token;
          const std::string text = text_one_line(w.text, 200);
          const ImVec2 size = ImGui::CalcTextSize(text.c_str());
          const ImVec4 color = w.op == '+' ? t.success : w.op == '-' ? t.danger : t.text;
          dl->AddText(ImVec2(x, top.y), ui_color_u32(color), text.c_str());
          const float middle = top.y + size.y / 2;
          if (w.op == '-') dl->AddLine(ImVec2(x, middle), ImVec2(x + size.x, middle), danger, 1);
          // Each word is drawn separately, so the blank between words is added by hand.
          x += size.x + blank;
        }
      } else {
        const std::string text = text_one_line(row.text, 400);
        dl->AddText(ImVec2(x, top.y), ui_color_u32(row.kind == '=' ? t.text_muted : t.text), text.c_str());
      }
      ImGui::PopID();
    }
  }
  // Ends the limit set before the loop; without it, later widgets would be drawn under it too.
  tr_unlimit();
  ImGui::EndChild();
}
