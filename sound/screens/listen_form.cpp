// Page 1 of the Listen screen: what a new overview is about, its style,
// length, language, focus and voices, and "Make it".
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "core/store.h"
#include "sound/listen/listen_form_model.h"
#include "sound/screens/listen_pages.h"
#include "sound/system_voice.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

bool listen_source_tile(const char* id, const char* icon_glyph, const char* label, bool chosen, float width);
void listen_material_picker(ListenState& ls, App& app);

namespace {

struct KindTile {
  const char* id;
  Icon icon;
  const char* label;
};
// The index is the material kind: the page compares it with ls.material_kind and
// listen_material_picker switches on the same number, so the order must stay. The ids here only
// name the tiles for ImGui; the type put in the material comes from listen_form_kind_key.
constexpr KindTile kTiles[kListenKinds] = {{"doc", Icon::books, "Book or PDF"},
                                           {"notes", Icon::note, "Notes"},
                                           {"subj", Icon::subject, "A whole subject"},
                                           {"mist", Icon::error, "My mistakes"}};

// id does two jobs: it names the row for ImGui and is the value stored in ls.style. After a
// rename, a style stored under the old id would match no row.
struct Style {
  const char* id;
  const char* label;
  const char* description;
};
constexpr Style kStyles[] = {{"deep", "Deep dive", "Two hosts explain it, about 15 min"},
                             {"brief", "Brief", "The key points from one host, about 5 min"},
                             {"debate", "Debate", "The hosts take sides on the hard parts"},
                             {"quiz", "Quiz me", "Questions for you, with time to answer"}};

constexpr int32_t kNotesShown = 40;

// Deleted records can still be in a collection, carrying a mark, so each list here has to filter
// them out.
bool live(const json& r) { return r.is_object() && !json_get_bool(r, "deleted", false); }

// One style: a radio circle, the label and its description under it.
bool style_row(const Style& s, bool chosen) {
  const ThemeColors& t = ui_theme();
  const float line = ImGui::GetTextLineHeight();
  // ImGui does not accept a button of zero width, hence the minimum of 1. The height is two lines
  // plus 0.9 em: 0.4 above the label and 0.5 left under the description.
  const ImVec2 size(std::max(ImGui::GetContentRegionAvail().x, 1.0f), line * 2 + ui_em(0.9f));
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // The invisible button takes the click and the space in the layout. What follows is painted at
  // pos through the draw list and moves nothing.
  const bool clicked = ImGui::InvisibleButton(s.id, size);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float r = ui_em(0.55f);
  const ImVec2 centre(pos.x + r + 2, pos.y + size.y / 2);
  dl->AddCircle(centre, r, ui_color_u32(chosen ? t.accent : t.border_strong), 0, 2.0f);
  if (chosen) dl->AddCircleFilled(centre, r / 2, ui_color_u32(t.accent));
  const float x = pos.x + ui_em(1.9f);
  const float max_x = pos.x + size.x;
  // line was measured before this font goes on, so a row keeps its height when it becomes the
  // chosen one.
  ui_push_font(chosen ? 1 : 0);
  ui_text_ellipsis(dl, ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(x, pos.y + ui_em(0.4f)), max_x,
                   ui_color_u32(t.text), s.label);
  ui_pop_font();
  ui_text_ellipsis(dl, ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(x, pos.y + ui_em(0.4f) + line), max_x,
                   ui_color_u32(t.text_muted), s.description);
  return clicked;
}

// Goes from document to chapter to pages and returns at the first step that has nothing to offer,
// so the later steps can count on a loaded document.
void book_card(ListenState& ls, App& app) {
  ListenLibraryCache& c = listen_form_library_cache();
  listen_form_refresh_entries(c, app.data_dir, app.app_time);
  if (!listen_form_prepare_document(c, ls, app.data_dir)) {
    ui_muted_textf("%s", "Open a book or PDF in Books and PDFs first; it shows up here.");
    if (ui_secondary_button("Open Books and PDFs")) app_open_screen(app, "documents");
    return;
  }
  // Points into c.entries, so it is looked up anew in each frame and not kept.
  const LibraryEntry* chosen = nullptr;
  for (const LibraryEntry& e : c.entries)
    if (e.id == ls.chosen_document) chosen = &e;
  // The pick is only noted inside the combo and applied after it, so the form does not change
  // while the entries are being walked.
  std::string picked;
  {
    TrOwnText own;  // document names
    ImGui::SetNextItemWidth(-1);
    if (ui_begin_combo("##doc", chosen ? chosen->name.c_str() : "")) {
      for (const LibraryEntry& e : c.entries) {
        // Two documents may have the same name; the id keeps their rows apart for ImGui.
        ImGui::PushID(e.id.c_str());
        if (ImGui::Selectable(e.name.c_str(), &e == chosen)) picked = e.id;
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
  }
  if (!picked.empty() && picked != ls.chosen_document) {
    listen_form_choose_document(ls, picked);
    // Prepared again within the same frame, so that the chapters and pages below belong to the new
    // document and not the previous one.
    listen_form_prepare_document(c, ls, app.data_dir);
  }

  if (!c.doc_loaded) {
    ui_muted_textf("%s", "Open it once in Books and PDFs so its text is read.");
    return;
  }
  if (!c.chapters.empty()) {
    const int32_t n = static_cast<int32_t>(c.chapters.size());
    // An index outside the list, such as -1 for no choice, shows the prompt instead of reading
    // past the chapters.
    const bool has = ls.chosen_chapter >= 0 && ls.chosen_chapter < n;
    const std::string preview = has ? c.chapters[static_cast<size_t>(ls.chosen_chapter)].title
                                    : tr_string("Choose a chapter");
    int32_t chosen_chapter = -1;
    {
      TrOwnText own;  // chapter titles, and the preview translated already
      ImGui::SetNextItemWidth(-1);
      if (ui_begin_combo("##chapter", preview.c_str())) {
        for (int32_t i = 0; i < n; ++i) {
          ImGui::PushID(i);
          if (ImGui::Selectable(c.chapters[static_cast<size_t>(i)].title.c_str(), i == ls.chosen_chapter))
            chosen_chapter = i;
          ImGui::PopID();
        }
        ImGui::EndCombo();
      }
    }
    if (chosen_chapter >= 0)
      listen_form_choose_chapter(ls, chosen_chapter, c.chapters[static_cast<size_t>(chosen_chapter)]);
  }

  ImGui::AlignTextToFramePadding();
  ui_text("Pages");
  ImGui::SameLine();
  // ls counts pages from 0 and the fields from 1: stored pages 4 and 9 are shown as 5 and 10.
  int first = ls.page_from + 1;
  int last = ls.page_to + 1;
  ImGui::SetNextItemWidth(ui_em(4));
  bool edited = ImGui::InputInt("##from", &first, 0, 0);
  ImGui::SameLine();
  ui_text("to");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(ui_em(4));
  // With |= the second field is drawn even when the first was just edited; || would skip the call
  // and the field would vanish for that frame.
  edited |= ImGui::InputInt("##to", &last, 0, 0);
  if (edited) listen_form_pages_edited(ls);
  // Runs in each frame and not just after an edit, so the range is also checked against the page
  // count when the document has changed.
  listen_form_clamp_pages(first, last, c.page_count, ls.page_from, ls.page_to);
  ImGui::SameLine();
  ui_muted_textf("%s", tr_count(c.page_count, "%d pages", "%d pages").c_str());
}

void notes_card(ListenState& ls, App& app) {
  int32_t shown = 0;
  if (const StoreCollection* notes = store_collection(app.store, "notes")) {
    const std::string untitled = tr_string("Untitled");
    // Kept between rows and frames so its memory is reused for the labels instead of allocated for
    // each note.
    thread_local std::string label;
    TrOwnText own;  // note titles
    for (const auto& [id, rec] : *notes) {
      if (!live(rec)) continue;
      // Comes after the test for deleted notes, so those do not use up any of the 40 places.
      if (shown == kNotesShown) break;
      ++shown;
      const std::string title = json_get_string(rec, "title");
      // ImGui shows only the part before "##" but makes its id from the whole label, so two
      // untitled notes still have separate checkboxes.
      label.assign(title.empty() ? untitled : title).append("##").append(id);
      bool ticked = std::find(ls.chosen_notes.begin(), ls.chosen_notes.end(), id) != ls.chosen_notes.end();
      if (ui_checkbox(label.c_str(), &ticked)) listen_form_tick_note(ls, id, ticked);
    }
  }
  if (shown == 0) ui_muted_textf("%s", "No notes yet.");
}

void subject_card(ListenState& ls, App& app) {
  const StoreCollection* subjects = store_collection(app.store, "subjects");
  bool any = false;
  if (subjects) {
    for (const auto& [id, rec] : *subjects) {
      if (!live(rec)) continue;
      // While any is false this is the first live subject, and it becomes the choice if there is
      // none yet. A choice already made is left alone.
      if (!any && ls.chosen_subject.empty()) ls.chosen_subject = id;
      any = true;
      ImGui::PushID(id.c_str());
      {
        TrOwnText own;  // the subject's code and name
        ui_badge(ui_subject_short_label(app.store, id).c_str(), ui_subject_color(app.store, id), false);
        ImGui::SameLine();
        const std::string name = json_get_string(rec, "name");
        if (ImGui::Selectable(name.c_str(), ls.chosen_subject == id)) ls.chosen_subject = id;
      }
      ImGui::PopID();
    }
  }
  if (!any) {
    ui_muted_textf("%s", "Add your subjects in the planner first.");
    return;
  }
  ui_muted_textf("%s", "Its notes, its cards (the hardest first) and its revision topics.");
}

void mistakes_card(const ListenState& ls) {
  if (ls.form_material.ids.empty()) {
    ui_muted_textf("%s", "The quiz questions you got wrong last time, and the cards you keep forgetting.");
    return;
  }
  // Capped before the cast, so a huge count can't overflow int.
  const int n = static_cast<int>(std::min<size_t>(ls.form_material.ids.size(), 1000000));
  ui_muted_textf("%s", tr_count(n, "%d question from your quiz", "%d questions from your quiz").c_str());
}

void length_and_language(ListenState& ls) {
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Half the width less half the gap and 6 more pixels, but at least 4 em. With 400 available and
  // a spacing of 8 a group is 190 wide: about 63 for each length and 95 for each language.
  const float group = std::max(ImGui::GetContentRegionAvail().x / 2 - spacing / 2 - 6, ui_em(4));
  ImGui::BeginGroup();
  ui_text("Length");
  static const char* const kLengths[] = {"Short", "Normal", "Long"};
  // A stored value out of range is shown as the nearest choice; ls.length itself changes only on a
  // click.
  int length = std::clamp(ls.length, 0, 2);
  if (ui_segmented("length", kLengths, 3, &length, group / 3)) ls.length = length;
  ImGui::EndGroup();
  ImGui::SameLine();
  ImGui::BeginGroup();
  ui_text("Language");
  // Needs a name of its own because languages keeps its c_str(); a temporary would be gone before
  // the control is drawn.
  const std::string english = tr_in_context("language", "English");
  const char* const languages[] = {english.c_str(), "العربية"};
  // Whatever is not "ar" counts as English.
  int language = ls.language == "ar" ? 1 : 0;
  if (ui_segmented("language", languages, 2, &language, group / 2)) ls.language = language == 1 ? "ar" : "en";
  ImGui::EndGroup();
}

void voices(App& app) {
  static const char* const kVoices[] = {"AI voices", "Phone voices"};
  int chosen = std::clamp(app.settings.listen_voices, 0, 1);
  const float segment = std::max(ImGui::GetContentRegionAvail().x / 2 - 6, ui_em(4));
  if (ui_segmented("voices", kVoices, 2, &chosen, segment)) {
    // Unlike the other choices of the form, which stay in ls, this one is an app setting and is
    // saved as soon as it changes.
    app.settings.listen_voices = chosen;
    app_save_settings(app);
  }
  if (chosen == 1) {
    if (tts_system_voices_available())
      ui_muted_textf("%s", "Your phone's own voices: no internet needed, but less natural.");
    else
      ui_text_wrapped_colored(ui_warning_color(), "This device has no voices of its own - use AI voices.");
  } else {
    ui_muted_textf("%s", "AI voices from your Vardel Dedur server, or your phone's voices when offline.");
  }
}

}  // namespace

bool listen_source_tile(const char* id, const char* icon_glyph, const char* label, bool chosen, float width) {
  const ThemeColors& t = ui_theme();
  const ImVec2 size(std::max(width, 1.0f), ui_em(3));
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton(id, size);
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 end(pos.x + size.x, pos.y + size.y);
  const float rounding = ui_em(0.6f);
  dl->AddRectFilled(pos, end, ui_color_u32(hovered ? t.surface_alt : t.surface), rounding);
  dl->AddRect(pos, end, ui_color_u32(chosen ? t.accent : t.border), rounding, 0, chosen ? 2.0f : 1.0f);
  char text[160];
  // snprintf cuts a text that is too long for the buffer and still ends it with a zero.
  std::snprintf(text, sizeof text, "%s  %s", icon_glyph, label);
  ui_push_font(chosen ? 1 : 0);
  // Measured after the font is pushed, so the label is centred by the height it is really drawn
  // with.
  const float line = ImGui::GetTextLineHeight();
  ui_text_ellipsis(dl, ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(pos.x + ui_em(0.7f), pos.y + (size.y - line) / 2),
                   end.x - ui_em(0.35f), ui_color_u32(t.text), text);
  ui_pop_font();
  return clicked;
}

void listen_material_picker(ListenState& ls, App& app) {
  switch (ls.material_kind) {
    case 1: notes_card(ls, app); break;
    case 2: subject_card(ls, app); break;
    case 3: mistakes_card(ls); break;
    // Kind 0 and any number without a case of its own get the book card.
    default: book_card(ls, app); break;
  }
}

void listen_new_overview_draw(ListenState& ls, App& app) {
  if (ui_ghost_button(icon_label(Icon::back, "Listen").c_str())) {
    ls.page = 0;
    // Leaves at once, so the rest of the form is neither drawn nor able to change ls in this
    // frame.
    return;
  }
  ui_push_font(2, 1.4f);
  ui_text("New audio overview");
  ui_pop_font();

  ui_text("What is it about?");
  const float tile = std::max(ImGui::GetContentRegionAvail().x / 2 - ImGui::GetStyle().ItemSpacing.x / 2, ui_em(4));
  // Brought into range first, because the tiles, the kind key and the picker below all depend on
  // it.
  ls.material_kind = std::clamp(ls.material_kind, 0, kListenKinds - 1);
  int32_t clicked = -1;
  for (int32_t k = 0; k < kListenKinds; ++k) {
    // Odd tiles join the line of the one before them, which gives rows of two.
    if (k % 2 == 1) ImGui::SameLine();
    const KindTile& t = kTiles[k];
    if (listen_source_tile(t.id, icon(t.icon), t.label, ls.material_kind == k, tile)) clicked = k;
  }
  // Applied after the loop, so all the tiles of a frame are drawn for the same kind.
  if (clicked >= 0) listen_form_choose_kind(ls, clicked);
  // Set after a click has been applied, so the material's type agrees with the kind before its
  // card is drawn.
  ls.form_material.type = listen_form_kind_key(ls.material_kind);

  if (ui_card_begin("material")) listen_material_picker(ls, app);
  // Stands outside the if, so the card is ended even when ui_card_begin returned false.
  ui_card_end();

  ui_text("What kind?");
  if (ui_card_begin("styles")) {
    for (const Style& s : kStyles)
      if (style_row(s, ls.style == s.id)) ls.style = s.id;
  }
  ui_card_end();

  length_and_language(ls);

  ui_text("Anything to focus on? (optional)");
  ImGui::SetNextItemWidth(-1);
  ui_input_string("##focus", "For example: Ohm's law, I keep mixing it up", ls.focus);

  voices(app);

  // Drawn before the button, so an error that arises from a click on it appears in the next frame.
  if (!ls.form_error.empty()) ui_text_wrapped_colored(ui_danger_color(), ls.form_error.c_str());
  if (ui_primary_button("Make it", ImVec2(ImGui::GetContentRegionAvail().x, ui_em(2.6f)))) listen_form_make(ls, app);
}
