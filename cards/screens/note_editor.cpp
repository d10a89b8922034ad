// Page 3: the add-cards editor. The form (type, deck, a text per field, tags,
// the add or save button) on the left, the preview of the cards the note
// makes on the right.
#include "cards/screens/note_editor.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <vector>

#include "app/toasts.h"
#include "cards/notes/render.h"
#include "cards/screens/card_widgets.h"
#include "core/text.h"
#include "ui/cards.h"
#include "ui/clipboard_menu.h"
#include "ui/focus.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// Identifier shared by the request that opens the delete popup and the call that draws it in
// draw_actions; the two must use the same string or the popup wouldn't open.
constexpr const char* kDeleteConfirm = "del_note";

void muted(const char* text) { ui_text_wrapped_colored(ui_theme().text_muted, text); }

// Choosing a type changes only st.ne_type_id. The type passed in is a copy made earlier in the
// frame, so the fields and the preview follow the new choice from the next frame. An existing note
// shows its type as plain text, since its fields belong to that type.
void draw_type_choice(App& app, CardsScreenState& st, const NoteType& type, bool editing) {
  if (editing) {
    ui_muted_textf("Card type: %s", type.name.c_str());
    return;
  }
  if (!ui_begin_combo(ui_field_label("Card type", 18), type.name.c_str(), ImGuiComboFlags_HeightLarge)) return;
  const ImVec4 faint = ui_theme().text_faint;
  for (const NoteType& each : cardimport_editor_types(notetype_list(app.store))) {
    // ImGui hides what follows "##" but hashes it, so two types with the same name still get
    // separate rows.
    const std::string row = each.name + "##" + each.id;
    if (ImGui::Selectable(row.c_str(), each.id == type.id)) st.ne_type_id = each.id;
    ImGui::SameLine(0, 0);
    ui_textf_colored(faint, "  %s", cardimport_editor_type_note(each));
  }
  ImGui::EndCombo();
}

// The gap button under a cloze type's first field, with its hint.
void draw_gap_button(std::string& text) {
  // Worked out anew each frame from the text, so the number on the label is the one a click
  // inserts.
  const int32_t n = cardimport_editor_next_gap(text);
  char label[64];
  std::snprintf(label, sizeof label, "Add gap {{c%d::...}}", n);
  if (ui_ghost_button(label)) cardimport_editor_append_gap(text, n);
  ui_same_line_wide();
  ui_muted_textf("%s", "Type the hidden words inside: {{c1::heart}}");
}

// Edits st.ne_fields in place, in the type's field order. Indexing the map creates an empty entry
// for a field not typed yet, and entries from a type chosen earlier stay in it: text under a field
// name both types share survives a switch, and leftovers are filtered out when a press stores the
// note.
void draw_fields(CardsScreenState& st, const NoteType& type) {
  const float width = ImGui::GetContentRegionAvail().x;
  bool first = true;
  for (const std::string& name : type.fields) {
    // The inputs share the label "##f"; the field name on the ID stack is what keeps them apart.
    ImGui::PushID(name.c_str());
    std::string& text = st.ne_fields[name];
    if (name == "Add Reverse") {
      // The tick is kept as field text: any text that isn't blank reads as ticked. Ticking writes
      // "y" and unticking empties the field, so the card generator sees it like any other field.
      bool on = !text_trim(text).empty();
      if (ui_checkbox("Also make the reverse card", &on)) {
        text.clear();
        if (on) text.push_back('y');
      }
    } else {
      muted(name.c_str());
      if (first) {
        ui_focus_text_field(st.ne_focus_first);
        // Cleared at once so that focus is asked for in a single frame; left set, it would keep
        // pulling the cursor back to the first field.
        st.ne_focus_first = false;
      }
      ui_input_string_multiline("##f", text, ImVec2(width, ui_em(first ? 4.5f : 3.6f)));
      // GetItemID gives the item drawn last, so this has to follow the input directly.
      ui_clipboard_menu(text, ImGui::GetItemID(), false);
      if (first && type.cloze) draw_gap_button(text);
      first = false;
    }
    ImGui::PopID();
  }
}

// Status line, the add or save button, the delete button and the key hint.
// True when the page was left.
bool draw_actions(App& app, CardsScreenState& st, const NoteType& type, const std::vector<int32_t>& ords) {
  const ThemeColors& t = ui_theme();
  const bool editing = !st.ne_note_id.empty();
  const bool cards_made = !ords.empty();
  // Asked only for a new note that makes cards: an edited note is in the Store itself and would
  // count as its own duplicate. The status below shows one line, an error before the duplicate
  // warning before the card count.
  const bool duplicate = !editing && cards_made && cardimport_editor_duplicate(app.store, st, type.id);
  if (!st.ne_error.empty()) {
    ui_text_wrapped_colored(t.danger, st.ne_error.c_str());
  } else if (duplicate) {
    ui_text_wrapped_colored(t.warning, icon_label(Icon::warning, "You already have a note starting like that.").c_str());
  } else if (cards_made) {
    const std::string makes = tr_count(static_cast<int>(ords.size()), "Makes %d card.", "Makes %d cards.");
    ui_muted_textf("%s", makes.c_str());
  }

  const bool can_store = cards_made && !st.ne_deck_id.empty();
  const std::string label = editing ? icon_label(Icon::save, "Save") : icon_label(Icon::add, "Add");
  ImGui::BeginDisabled(!can_store);
  bool press = ui_primary_button(label.c_str());
  ImGui::EndDisabled();
  // Ctrl+Enter also while the button is disabled, so the error line says why.
  const ImGuiIO& io = ImGui::GetIO();
  // The shortcut is off while a popup is open, such as the type list or the delete question. Key
  // repeat is off too, so holding the keys down stores one note and not a run of them.
  press |= io.KeyCtrl && (ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false)) &&
           !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup);
  if (press && cardimport_editor_press(app, st, type, cards_made)) return true;

  if (editing) {
    ImGui::SameLine();
    if (ui_danger_button(icon_label(Icon::delete_item, "Delete note").c_str())) ui_confirm_request(kDeleteConfirm);
    // Drawn in each frame of an edit, outside the click's branch, because the popup has to go on
    // being drawn after the frame that asked for it.
    if (ui_confirm_popup(kDeleteConfirm, "Delete this note and its cards? (also on your other devices)", "Delete")) {
      note_delete(app.store, st.ne_note_id);
      app_show_toast(app.toasts, "Note deleted", false, app.app_time);
      cards_set_page(st, st.ne_return_page);
      return true;
    }
  }
  if (!ui_is_touch()) {
    ImGui::SameLine();
    ui_muted_textf("%s", "  Ctrl+Enter");
  }
  return false;
}

// The form; gives the ordinals of the cards the typed note makes. True when
// the page was left.
bool draw_form(App& app, CardsScreenState& st, const NoteType& type, std::vector<int32_t>& ords) {
  const bool editing = !st.ne_note_id.empty();
  draw_type_choice(app, st, type, editing);
  cards_deck_chooser(app.store, ui_field_label("Deck", 18), st.ne_deck_id, false, "");
  ImGui::Spacing();
  draw_fields(st, type);
  ImGui::Spacing();
  muted("Tags");
  ImGui::SetNextItemWidth(-FLT_MIN);
  ui_input_string("##tags", "separated by spaces, e.g. cardio::ecg exam", st.ne_tags_text);
  ImGui::Spacing();
  // Worked out after the inputs are drawn, so that this frame's typing already counts for the
  // button, the status line and the preview.
  ords = note_card_ordinals(type, st.ne_fields);
  return draw_actions(app, st, type, ords);
}

// st.ne_preview is an index into ords and not a card ordinal: with ords {0, 2} and ne_preview 1,
// the card of ordinal 2 is drawn.
void draw_preview(CardsScreenState& st, const NoteType& type, const std::vector<int32_t>& ords) {
  ui_section_label("Preview");
  if (ords.empty()) {
    muted(type.cloze ? "Write a sentence with a {{c1::gap}} to see the card." : "Fill in the fields to see the card.");
    return;
  }
  const int count = static_cast<int>(ords.size());
  // The note may make fewer cards than a frame ago: with ne_preview 2 and one card left, this
  // gives 0. The empty case has returned above, so the upper bound is at least 0.
  st.ne_preview = std::clamp(st.ne_preview, 0, count - 1);
  if (count > 1) {
    std::vector<std::string> names;
    names.reserve(ords.size());
    for (int32_t ord : ords) names.push_back(notetype_card_name(type, ord));
    // The labels point into the strings of names, so they are collected once names is complete,
    // and names has to outlive the ui_segmented call.
    std::vector<const char*> labels;
    labels.reserve(names.size());
    for (const std::string& name : names) labels.push_back(name.c_str());
    ui_segmented("pv", labels.data(), count, &st.ne_preview);
  }
  const RenderedCard card = note_render_card(type, st.ne_fields, ords[static_cast<size_t>(st.ne_preview)]);
  const ThemeColors& t = ui_theme();
  const ImU32 accent = ui_color_u32(t.accent);
  const float width = ImGui::GetContentRegionAvail().x;
  ui_push_font(1, 1.15f);
  cards_draw_card_text(card.question, width, accent);
  ui_pop_font();
  ImGui::Spacing();
  ImGui::Separator();
  ImGui::Spacing();
  if (!card.type_answer.empty()) {
    muted("You type:");
    ImGui::SameLine();
    cards_draw_card_text(card.type_answer, ImGui::GetContentRegionAvail().x, accent);
  }
  cards_draw_card_text(card.back, width, accent);
}

}  // namespace

// Draws one frame. The note is looked up again each time because it can be deleted while the page
// is open. Leaving by the back button stores nothing of what was typed.
void cardimport_add_editor(App& app, CardsScreenState& st) {
  const bool editing = !st.ne_note_id.empty();
  const json* note = editing ? store_get(app.store, "cardnotes", st.ne_note_id) : nullptr;
  if (editing && !note) {
    app_show_toast(app.toasts, "That note was deleted.", false, app.app_time);
    return cards_set_page(st, st.ne_return_page);
  }
  if (cards_back_button(st, editing ? "Back" : "Done")) return cards_set_page(st, st.ne_return_page);
  // An empty type id marks a note not loaded yet. Loading again in a later frame would overwrite
  // the user's edits. Should the note name no type, the fallback below fills the id in, which also
  // ends the loading.
  if (editing && st.ne_type_id.empty()) cardimport_editor_load(app.store, st, *note);
  const NoteType type = notetype_by_id(app.store, st.ne_type_id.empty() ? "nt-basic" : st.ne_type_id);
  if (st.ne_type_id.empty()) st.ne_type_id = type.id;
  // The duplicate index is built ahead of the first keystroke, a slice a frame.
  if (!editing) duplicate_index_update(st.ne_dup_index, app.store, kNoteEditorIndexSlice);

  // ne_added counts cards and not notes: two notes of three cards each show 6.
  const std::string added = st.ne_added > 0 ? tr_count(st.ne_added, "%d added so far", "%d added so far") : "";
  if (editing) ui_page_header(icon(Icon::edit), "Edit note", type.name.c_str());
  else ui_page_header(icon(Icon::add), "Add cards", added.empty() ? nullptr : added.c_str());

  ui_columns_begin("note_split", 0.55f);
  bool left = false;
  std::vector<int32_t> ords;
  if (ui_card_begin("form")) left = draw_form(app, st, type, ords);
  else ords = note_card_ordinals(type, st.ne_fields);
  ui_card_end();
  ui_columns_next();
  // Once the page was left, the preview is skipped, but the columns are still closed below.
  if (!left) {
    if (ui_card_begin("preview")) draw_preview(st, type, ords);
    ui_card_end();
  }
  ui_columns_end();
}
