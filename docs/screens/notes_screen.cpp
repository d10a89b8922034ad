// The Notes screen: opening and saving notes, the tick's autosave and
// reload, and the list, note and read panes.
#include "docs/screens/notes_screen.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>

#include "core/json_util.h"
#include "core/records.h"
#include "core/text.h"
#include "ui/cards.h"
#include "ui/clipboard_menu.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/pickers.h"
#include "ui/rtl_mirror.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

constexpr const char* kNotes = "notes";
// Counted from the last edit, not the first, so nothing is saved while the user keeps typing
// without a longer pause.
constexpr double kAutosaveSeconds = 1.5;

void info(App& app, const std::string& text) { app_show_toast(app.toasts, text, false, app.app_time); }

// Fills the edit fields from a record and keeps the same values in base, the starting point
// notes_save merges against. The id, the dirty flag and the reading view are left to the caller.
void load_fields(NotesState& s, const json& record) {
  s.base = notes_read_fields(record);
  s.title = s.base.title;
  s.body = s.base.body;
  s.subject_id = s.base.subject_id;
  s.loaded_updated_at = json_get_int64(record, "updated_at", 0);
}

// The course filter's combo, shown while there are courses.
void course_filter(App& app, NotesState& s) {
  if (store_count(app.store, "subjects") == 0) return;
  std::string preview;
  // The filter has three kinds of value: empty for notes without a course, kNotesEveryCourse for
  // all notes, and otherwise the id of one course.
  if (s.course_filter.empty())
    preview = "No course";
  else if (s.course_filter == kNotesEveryCourse)
    preview = "Every course";
  else
    preview = records_subject_name(app.store, s.course_filter);
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.55f);
  if (ui_begin_combo("##fs", preview.c_str())) {
    if (ImGui::Selectable("Every course", s.course_filter == kNotesEveryCourse)) s.course_filter = kNotesEveryCourse;
    if (ImGui::Selectable("No course", s.course_filter.empty())) s.course_filter.clear();
    // Starts after the two fixed choices, so those can still be translated while the course names
    // below are shown as written.
    const TrOwnText own;
    for (json* subject : store_list(app.store, "subjects")) {
      const std::string id = json_get_string(*subject, "id");
      // The id after "##" isn't shown but makes the label unique, so two courses with the same
      // name stay separate choices.
      const std::string label = json_get_string(*subject, "name") + "##" + id;
      if (ImGui::Selectable(label.c_str(), s.course_filter == id)) s.course_filter = id;
    }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
}

void sort_combo(NotesState& s) {
  static const char* const kSorts[] = {"Recent", "A-Z", "Longest"};
  ImGui::SetNextItemWidth(-FLT_MIN);
  // Keeps a sort value outside the list from reading past the array: 5 shows "Longest" and -1
  // shows "Recent".
  if (ui_begin_combo("##sort", kSorts[std::clamp(s.sort, 0, 2)])) {
    for (int i = 0; i < 3; ++i)
      if (ImGui::Selectable(kSorts[i], s.sort == i)) s.sort = i;
    ImGui::EndCombo();
  }
}

// One row; true when it was clicked.
bool note_row(App& app, NotesState& s, const json& note) {
  // The open note's title and word count come from the edit fields, so its row follows the typing
  // before anything is saved. Other rows are read from their records.
  const std::string_view id = notes_field(note, "id");
  const bool open = id == s.id;
  ImGui::PushID(id.data(), id.data() + id.size());
  ImGui::BeginGroup();
  const std::string title = notes_row_title(open ? std::string_view(s.title) : notes_field(note, "title"));
  bool clicked = false;
  {
    // The scope is kept tight so that it ends before tr_count below, whose wording does have to be
    // translated.
    const TrOwnText own;
    ui_push_font(1);
    clicked = ImGui::Selectable(title.c_str(), open);
    ui_pop_font();
  }
  const unsigned words = open ? text_word_count(s.body) : static_cast<unsigned>(note_word_count(note));
  const std::string detail =
      notes_row_detail(records_subject_name(app.store, notes_field(note, "subject_id")),
                       tr_count(static_cast<int>(words), "%d words", "%d words"),
                       json_get_int64(note, "updated_at", 0), rtl_is_mirroring());
  {
    const TrOwnText own;
    ui_muted_textf("%s", detail.c_str());
  }
  ImGui::EndGroup();
  ImGui::PopID();
  // A click on the open note counts as none, so it isn't loaded again and the Write view doesn't
  // jump back to Read.
  return clicked && !open;
}

}  // namespace

void NotesScreen::draw(App& app) { notes_screen_draw(app, state); }
void NotesScreen::tick(App& app) { notes_screen_tick(app, state); }
bool NotesScreen::busy(App&) { return state.summary_job != nullptr || state.import_job != nullptr; }
// Leaving saves at once, without waiting for the autosave delay.
void NotesScreen::on_leave(App& app) { notes_save(app, state); }

// Switches to another note, or to none when record is null. Unsaved edits of the current note are
// stored first, so callers needn't save, but one that wants them thrown away must clear dirty
// beforehand.
void notes_open_note(App& app, NotesState& s, const json* record) {
  // Saving may move the records: the one to open is looked up again after.
  const std::string want = record ? json_get_string(*record, "id") : std::string();
  notes_save(app, s);
  record = want.empty() ? nullptr : store_get(app.store, kNotes, want);
  if (record) {
    s.id = want;
    load_fields(s, *record);
    // A note with text opens in the Read view, an empty one ready to be written in.
    s.reading = !text_trim_view(s.body).empty();
  } else {
    s.id.clear();
    s.base = NoteFields{};
    s.title.clear();
    s.body.clear();
    s.subject_id.clear();
    s.loaded_updated_at = 0;
    s.reading = false;
  }
  // notes_save returns early when no note is open and then leaves the flag as it was, so it is
  // cleared here for the newly loaded state.
  s.dirty = false;
}

// Merges three versions: the stored record, the fields as last loaded in base, and the fields as
// edited. This is how a change from another device is noticed instead of being overwritten.
void notes_save(App& app, NotesState& s) {
  if (!s.dirty || s.id.empty()) return;
  const NoteSaveResult result = notes_merge_save(app.store, s.id, s.base, NoteFields{s.title, s.body, s.subject_id});
  if (result.created_new) info(app, "This note was deleted on another device - your text was saved as a new note.");
  if (!result.other_version_id.empty())
    info(app, "This note was also changed on another device - that version was kept as a separate note.");
  s.dirty = false;
  if (const json* note = store_get(app.store, kNotes, result.id)) {
    // The merge may have stored the text under a new id, and later saves have to follow it. base
    // and the timestamp are renewed too, or the next save would compare with an outdated state and
    // the next tick would reload the note.
    s.id = result.id;
    s.base = notes_read_fields(*note);
    s.loaded_updated_at = json_get_int64(*note, "updated_at", 0);
    s.title = s.base.title;  // a blank title was stored as "Untitled"
  }
}

// Brings in a change that arrived through the store while the note is open. With unsaved edits it
// does nothing, because reloading would wipe them; notes_save merges the two instead.
void notes_reload_if_changed(App& app, NotesState& s) {
  if (s.dirty || s.id.empty()) return;
  const json* note = store_get(app.store, kNotes, s.id);
  // Tests for a different time, not a later one, so a record replaced by an older version is
  // loaded too. A missing note is left to notes_screen_draw.
  if (!note || json_get_int64(*note, "updated_at", 0) == s.loaded_updated_at) return;
  load_fields(s, *note);
}

void notes_mark_edited(App& app, NotesState& s) {
  s.dirty = true;
  s.last_edit = app.app_time;
}

// Saving comes before the reload, which skips dirty notes, and the polls come last because a
// finished job may open another note. It also has to run while another screen is showing, where
// unsaved edits are stored at once.
void notes_screen_tick(App& app, NotesState& s) {
  if (s.dirty) {
    // An edit at 10.0 is saved once the time passes 11.5. Until then a frame is requested for
    // 11.55: the extra 0.05 makes sure the strict comparison holds in that frame even if no input
    // arrives.
    if (app.app_time - s.last_edit > kAutosaveSeconds || !app_current_screen_is(app, "materials"))
      notes_save(app, s);
    else
      app_frame_due(app, s.last_edit + kAutosaveSeconds + 0.05);
  }
  notes_reload_if_changed(app, s);
  notes_poll_summary(app, s);
  notes_poll_import(app, s);
}

void notes_new_note(App& app, NotesState& s) {
  // The filter's course goes to the new note only when it names one course
  // and the note open now has a course too.
  std::string subject;
  if (!s.course_filter.empty() && s.course_filter != kNotesEveryCourse && !s.subject_id.empty())
    subject = s.course_filter;
  json fields = {{"title", "Untitled"}, {"body", ""}, {"subject_id", subject}};
  const std::string id = json_get_string(store_put(app.store, kNotes, fields), "id");
  // Looked up by id after the store call, and opening it saves the note that was open before.
  notes_open_note(app, s, store_get(app.store, kNotes, id));
  s.reading = false;
}

void notes_screen_draw(App& app, NotesState& s) {
  // Set again on each draw. It holds s by reference, so the state has to outlive the handler.
  app.import_dialog.frame_drop_handler = [&s](App& a, const std::string& path) { return notes_drop_handler(a, s, path); };
  // The open note was removed from the store elsewhere. Unsaved text is kept, as notes_save stores
  // it as a new note; without edits the note is just closed.
  if (!s.id.empty() && !store_get(app.store, kNotes, s.id)) {
    if (s.dirty)
      notes_save(app, s);
    else
      notes_open_note(app, s, nullptr);
  }
  ui_page_header(icon(Icon::books), "Notes",
                 "Your notes, summaries and readings - drop a file on the window to add it");
  // There is room for one pane only, so whether a note is open decides which. After "All notes"
  // the function returns at once, since the note pane would have no note to show.
  if (ui_is_narrow()) {
    if (s.id.empty()) {
      notes_list_pane(app, s);
      return;
    }
    char label[64];
    if (ui_ghost_button(icon_text(label, Icon::back_arrow, "All notes"))) {
      notes_open_note(app, s, nullptr);
      return;
    }
    notes_note_pane(app, s);
    return;
  }
  ui_columns_begin("materials", 0.32f);
  // The list comes first, so a note clicked there is already open when the note pane is drawn in
  // the same frame.
  notes_list_pane(app, s);
  ui_columns_next();
  notes_note_pane(app, s);
  ui_columns_end();
}

void notes_list_pane(App& app, NotesState& s) {
  const bool narrow = ui_is_narrow();
  // The wide layout leaves 2.6 em under the card for the "Read a document" button, which the
  // narrow one doesn't show.
  const float height = narrow ? 0.0f : std::max(ImGui::GetContentRegionAvail().y - ui_em(2.6f), ui_em(16));
  char label[96];
  if (ui_card_begin("list", ImVec2(0, height))) {
    if (ui_primary_button(icon_text(label, Icon::add, "New note"))) notes_new_note(app, s);
    ImGui::SameLine();
    notes_import_button(app, s);
    ImGui::SetNextItemWidth(-FLT_MIN);
    ui_input_string("##nsearch", icon_text(label, Icon::find_text, "Search notes"), s.search);
    course_filter(app, s);
    sort_combo(s);

    // These are pointers into the store, so they are fetched only after the "New note" and import
    // buttons, which may add records.
    const std::vector<const json*>& rows = notes_rows(s.rows, app.store, s.search, s.course_filter, s.sort);
    const float list_height = narrow ? 0.0f : std::max(ImGui::GetContentRegionAvail().y - ui_em(0.5f), ui_em(10));
    ImGui::BeginChild("notelist", ImVec2(0, list_height), narrow ? ImGuiChildFlags_AutoResizeY : 0,
                      ImGuiWindowFlags_NoBackground);
    if (rows.empty()) {
      // Tells an empty result from an empty store: if there are notes but the search or the course
      // hides them, "No matches." appears instead of the introduction.
      if (!s.search.empty() || s.rows.any_note)
        ui_muted_textf("%s", "No matches.");
      else
        ui_empty_state(icon(Icon::note), "No notes yet",
                       "Lecture notes, a chapter summary, key terms or past exam topics all work well with the AI.",
                       nullptr);
    } else {
      // Opened after the rows are drawn: opening saves the note open now,
      // which changes the store the rows point into.
      std::string clicked;
      // Only rows in view are drawn. The clipper works out positions from one row height, so all
      // rows must be equally high; note_row groups its title and detail line for this.
      ImGuiListClipper clipper;
      clipper.Begin(static_cast<int>(rows.size()));
      while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
          const json& note = *rows[static_cast<size_t>(i)];
          // Copied into a string, because the view points into a record that may move when the
          // note is opened.
          if (note_row(app, s, note)) clicked = notes_field(note, "id");
        }
      if (!clicked.empty()) notes_open_note(app, s, store_get(app.store, kNotes, clicked));
    }
    ImGui::EndChild();
  }
  // Called whether or not the card began, so it stays outside the if.
  ui_card_end();
  if (!narrow && ui_ghost_button(icon_text(label, Icon::documents, "Read a document (PDF, Word, slides...)")))
    app_open_screen(app, "documents");
}

void notes_note_pane(App& app, NotesState& s) {
  const bool narrow = ui_is_narrow();
  if (s.id.empty()) {
    if (ui_card_begin("nonote"))
      ui_empty_state(icon(Icon::note), "Pick a note or create one",
                     "Good material for the AI: lecture notes, a chapter summary, a list of key terms, or past exam "
                     "topics. Lines like \"term :: definition\" or \"Q: ... A: ...\" become flashcards without the "
                     "AI.",
                     nullptr);
    ui_card_end();
    return;
  }
  ui_push_font(2, 1.25f);
  // The wide layout leaves 14 em beside the title for the course picker, but the title never gets
  // less than 6 em.
  ImGui::SetNextItemWidth(narrow ? -FLT_MIN : std::max(ImGui::GetContentRegionAvail().x - ui_em(14), ui_em(6)));
  if (ui_input_string("##title", "Title", s.title)) notes_mark_edited(app, s);
  ui_pop_font();
  ui_same_line_wide();
  if (ui_subject_picker(app.store, "##nsubj", &s.subject_id, std::max(ImGui::GetContentRegionAvail().x, ui_em(6))))
    notes_mark_edited(app, s);

  notes_note_actions(app, s);
  // The actions above include Delete, which closes the note. The rest of the pane would then be
  // editing fields that belong to no record.
  if (s.id.empty()) return;

  // Both labels are in use at the same time and icon_text writes into the buffer it is given, so
  // each needs its own.
  char write[64], read[64];
  const char* const views[] = {icon_text(write, Icon::edit, "Write"), icon_text(read, Icon::books, "Read")};
  int view = s.reading ? 1 : 0;
  if (ui_segmented("view", views, 2, &view)) s.reading = view == 1;
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ui_muted_textf("   %d words  -  %s", static_cast<int>(text_word_count(s.body)), s.dirty ? "editing..." : "saved");

  if (s.reading) {
    notes_viewer(s.body);
    return;
  }
  const float height = narrow ? ui_em(22) : std::max(ImGui::GetContentRegionAvail().y - ui_em(0.5f), ui_em(12));
  if (ui_input_string_multiline("##body", s.body, ImVec2(-FLT_MIN, height))) notes_mark_edited(app, s);
  // The menu can change the text without the input field reporting it, so its result has to mark
  // the note as edited as well. GetItemID must directly follow the field it refers to.
  if (ui_clipboard_menu(s.body, ImGui::GetItemID(), false)) notes_mark_edited(app, s);
}

// Shows the body line by line, each styled by the kind notes_line_kind gives it. The text is only
// read, so the view can be drawn without marking the note as edited.
void notes_viewer(const std::string& body) {
  const float height = std::max(ImGui::GetContentRegionAvail().y - ui_em(0.5f), ui_em(12));
  if (ui_card_begin("read", ImVec2(0, height))) {
    ImGui::PushTextWrapPos(0.0f);
    if (text_trim_view(body).empty()) {
      ui_muted_textf("%s", "Nothing written yet.");
    } else {
      const TrOwnText own;
      // The lines are views into body and not null-terminated, which is why they are drawn with
      // explicit start and end pointers. This also shows a "%" in a note as it is.
      for (const std::string_view line : notes_body_lines(body)) {
        const NoteLine l = notes_line_kind(line);
        switch (l.kind) {
          case NoteLineKind::blank: ImGui::Spacing(); break;
          case NoteLineKind::heading1:
          case NoteLineKind::heading2:
          case NoteLineKind::heading3: {
            const float scale = l.kind == NoteLineKind::heading1 ? 1.35f : l.kind == NoteLineKind::heading2 ? 1.18f : 1.05f;
            ImGui::Spacing();
            ui_push_font(2, scale);
            ImGui::TextUnformatted(l.text.data(), l.text.data() + l.text.size());
            ui_pop_font();
            break;
          }
          case NoteLineKind::bullet: {
            // Each level adds 0.6 em to a base of 0.8 em, so two levels give 2.0 em. Unindent must
            // take off the same amount, or the following lines would drift.
            const float indent = ui_em(0.8f) + ui_em(0.6f) * static_cast<float>(l.indent_steps);
            ImGui::Indent(indent);
            ImGui::Bullet();
            ImGui::SameLine();
            ImGui::TextUnformatted(l.text.data(), l.text.data() + l.text.size());
            ImGui::Unindent(indent);
            break;
          }
          case NoteLineKind::card_line:
            ImGui::PushStyleColor(ImGuiCol_Text, ui_accent_color());
            ImGui::TextUnformatted(l.text.data(), l.text.data() + l.text.size());
            ImGui::PopStyleColor();
            break;
          case NoteLineKind::plain: ImGui::TextUnformatted(l.text.data(), l.text.data() + l.text.size()); break;
        }
      }
    }
    // Pushed before the test for an empty body, so it is popped after both branches.
    ImGui::PopTextWrapPos();
  }
  ui_card_end();
}
