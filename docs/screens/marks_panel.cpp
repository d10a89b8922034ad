// The "Highlights and notes" side panel, the "Note" editor of one mark and
// the "Highlight a passage" dialog of the text view.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "core/text.h"
#include "docs/screens/marks_hooks.h"
#include "docs/screens/pdftools.h"
#include "docs/screens/reader.h"
#include "groups/marks_panel_model.h"
#include "ui/clipboard_menu.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// The popup constants serve as both the window title and the ImGui id, so OpenPopup, IsPopupOpen
// and ui_begin_modal must all be given the same string.
constexpr const char* kNotePopup = "Note";
constexpr const char* kTypedPopup = "Highlight a passage";
// Limits only what the editor shows: utf8_truncate works on a copy and the mark keeps its whole
// quote.
constexpr size_t kQuoteShown = 1200;

// Gives the side panel's rows, building them again only when the combined marks, the view or the
// language has changed since the last build. Anything else that alters a row's text has to move
// one of these three, or the panel goes on showing the old rows.
MarksPanelCache& panel_rows(DocsScreenState& s, const std::vector<json>& list) {
  MarksPanelCache& cache = s.marks_rows;
  const TogetherState& t = s.together;
  if (cache.built && cache.combined_generation == t.combined.generation &&
      cache.view_generation == s.view_generation && cache.language == tr_language())
    return cache;
  cache.built = true;
  cache.combined_generation = t.combined.generation;
  cache.view_generation = s.view_generation;
  cache.language = tr_language();
  cache.rows = marks_panel_rows(list, t.group_marks, s.doc);
  // replies and heights run parallel to rows, one entry per row at the same index, so all three
  // are resized together here. A row without replies keeps an empty string.
  cache.replies.assign(cache.rows.size(), std::string());
  for (size_t i = 0; i < cache.rows.size(); ++i) {
    const int32_t n = cache.rows[i].replies;
    if (n <= 0) continue;
    cache.replies[i] = tr_is_active() ? " - " + tr_count(n, "%d reply", "%d replies") : marks_panel_replies_text(n);
  }
  // Zero means "not measured yet". draw_rows treats such a row as in view, draws it once and
  // stores its real height, so old heights can't be applied to new rows.
  cache.heights.assign(cache.rows.size(), 0.0f);
  return cache;
}

// Takes the colour as 0xRRGGBB: 0xFF8000 gives red 255/255 = 1.0, green 128/255 = about 0.5 and
// blue 0. GetColorU32 also applies the current style alpha, which is what dims the swatches inside
// a disabled block.
ImU32 palette_u32(uint32_t rgb, float alpha = 1.0f) {
  return ImGui::GetColorU32(ImVec4(static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
                                   static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
                                   static_cast<float>(rgb & 0xFF) / 255.0f, alpha));
}

// The student's own text, wrapped at the current wrap position, never translated.
void own_text(const std::string& text) {
  // Held until the function returns, so it covers the text call below and nothing the caller draws
  // afterwards.
  TrOwnText own;
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

void own_text_muted(const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, ui_muted_color());
  own_text(text);
  ImGui::PopStyleColor();
}

// One mark's row: its lines beside the colour bar, the whole row one button.
void mark_row(DocsScreenState& s, const MarksPanelRow& row, const std::string& replies) {
  // The height isn't known until the wrapped text is laid out. So the text is drawn first as a
  // group and measured, then the cursor goes back to this corner for a button of that size.
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const float indent = ui_em(0.8f);
  const float wrap = ImGui::GetCursorPosX() + width - ui_em(1);
  ImGui::Indent(indent);
  ImGui::BeginGroup();
  // The wrap position is kept at least one pixel right of the cursor. In a very narrow panel the
  // sum could fall to zero or below, which ImGui reads as "wrap at the window's edge" or "don't
  // wrap".
  ImGui::PushTextWrapPos(std::max(wrap, ImGui::GetCursorPosX() + 1));
  // The row whose mark was opened last in the editor is set in the other font until close_note
  // clears the id.
  const bool selected = !s.marks.note_mark_id.empty() && row.id == s.marks.note_mark_id;
  if (selected) ui_push_font(1);
  if (row.first_is_label)
    ui_text(row.first.c_str());
  else
    own_text(row.first);
  if (selected) ui_pop_font();
  if (!row.second.empty()) own_text_muted(row.second);
  if (row.shared) {
    ImGui::PushStyleColor(ImGuiCol_Text, ui_muted_color());
    TrOwnText own;
    ImGui::Text("%s %s%s", icon(Icon::user), row.author.c_str(), replies.c_str());
    ImGui::PopStyleColor();
  }
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  ImGui::Unindent(indent);
  const float bottom = ImGui::GetItemRectMax().y;
  const float height = std::max(bottom - top.y, 1.0f);
  // The bar stands in the space the indent left free: the text starts 0.8 em from the left and the
  // bar 0.45 em before it, so at 0.35 em.
  const float bar_x = top.x + indent - ui_em(0.45f);
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(bar_x, top.y), ImVec2(bar_x + 3, top.y + height),
                                            palette_u32(row.rgb), 1.0f);
  // Going back to the top lays the button over the finished text. As the last item it also leaves
  // the cursor below the whole row, which is the position draw_rows measures from.
  ImGui::SetCursorScreenPos(top);
  if (ImGui::InvisibleButton("##row", ImVec2(width, height))) {
    // The click only sets note_open; marks_note_popup opens the popup later. OpenPopup called here
    // would take its id from inside this row's PushID and wouldn't match the one the editor begins
    // with.
    reader_go_to_page(s, row.page);
    s.marks.note_mark_id = row.id;
    s.marks.note_open = true;
  }
}

void heading_row(const MarksPanelRow& row) {
  ImGui::Spacing();
  ui_push_font(1);
  ImGui::PushTextWrapPos(0.0f);
  ui_text(row.first.c_str());
  ImGui::PopTextWrapPos();
  ui_pop_font();
}

// The rows, drawing only those in view; a row not drawn yet counts as in view.
void draw_rows(DocsScreenState& s, MarksPanelCache& cache) {
  // A measured height runs from one row's cursor to the next, so it already includes the item
  // spacing. Dummy adds that spacing once more, hence the subtraction: three hidden rows of 40
  // with a spacing of 4 make a Dummy of 116, and the cursor moves by 120.
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  float skipped = 0;
  for (size_t i = 0; i < cache.rows.size(); ++i) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float known = cache.heights[i];
    if (known > 0) {
      // The cursor doesn't move while rows are being skipped, so the place where this row would
      // stand is the cursor plus the heights gathered so far.
      const ImVec2 min(at.x, at.y + skipped);
      if (!ImGui::IsRectVisible(min, ImVec2(min.x + 1, min.y + known))) {
        skipped += known;
        continue;
      }
    }
    // One Dummy stands in for the whole run of hidden rows before the next drawn one, which keeps
    // the scroll range the same as if all had been drawn.
    if (skipped > 0) {
      ImGui::Dummy(ImVec2(0, std::max(skipped - spacing, 0.0f)));
      skipped = 0;
    }
    // Read again because the Dummy above may have moved the cursor since `at` was taken.
    const float y = ImGui::GetCursorScreenPos().y;
    ImGui::PushID(static_cast<int>(i));
    const MarksPanelRow& row = cache.rows[i];
    if (row.heading)
      heading_row(row);
    else
      mark_row(s, row, cache.replies[i]);
    ImGui::PopID();
    // Measured on each draw, so a row in view follows a change of width. The minimum of 1 keeps a
    // drawn row from looking unmeasured.
    cache.heights[i] = std::max(ImGui::GetCursorScreenPos().y - y, 1.0f);
  }
  // Hidden rows at the end have no drawn row after them to flush their height, so it is added
  // here; without it the panel's content would end too early.
  if (skipped > 0) ImGui::Dummy(ImVec2(0, std::max(skipped - spacing, 0.0f)));
}

// Page pictures get two tools that stay on, held in m.tool: 0 for none, 1 to highlight, 2 to pin a
// note. The text view has no tool to hold and opens the typed dialog instead.
void tool_choice(DocsScreenState& s) {
  MarksUiState& m = s.marks;
  if (reader_shows_page_pictures(s)) {
    auto choose = [&](int tool) {
      // Choosing the active tool again turns it off: with tool 1 on, choose(1) gives 0 and
      // choose(2) gives 2. In the narrow layout, turning one on also closes the panel, since the
      // page is needed for using it.
      m.tool = m.tool == tool ? 0 : tool;
      if (m.tool != 0 && ui_is_narrow()) s.panel = 0;
    };
    if (ui_tool_button(icon(Icon::highlights), "Highlight", m.tool == 1)) choose(1);
    ImGui::SameLine(0, 2);
    if (ui_tool_button(icon(Icon::pin_note), "Pin a note", m.tool == 2)) choose(2);
  } else {
    char label[64];
    if (ui_button(icon_text(label, Icon::highlights, "Highlight"))) {
      m.typed_words.clear();
      m.typed_note.clear();
      // Only a request: marks_highlight_typed_text opens the dialog and drops the flag, so that
      // opening and beginning the popup share one id stack.
      m.typed_open = true;
    }
  }
}

void save_to_materials(DocsScreenState& s, App& app, const std::vector<json>& list) {
  json note = marks_materials_note(list, s.doc);
  const std::string title = json_get_string(note, "title");
  store_put(app.store, "notes", note);
  app_save_data(app);
  app_show_toast(app.toasts, "Saved to Materials: " + title, false, app.app_time);
}

void pdf_copy(DocsScreenState& s, App& app, const std::vector<json>& list) {
  std::vector<PdfAnnotation> marks = marks_pdf_annotations(list);
  // The job holds its own source and its own vector of annotations, so it doesn't depend on
  // `list`, which can change while the job is running.
  pdftools_start_job(app, s, "Writing the notes in", "with notes",
                     [source = reader_document_ref(s), marks = std::move(marks)] {
                       return pdf_write_annotations(pdf_engine(), source, marks);
                     });
}

// The five colours as round swatches; a click picks one.
void colour_swatches(int& chosen) {
  const float side = ImGui::GetFrameHeight();
  const std::vector<PaletteColor>& palette = marks_palette();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (size_t i = 0; i < palette.size(); ++i) {
    if (i > 0) ImGui::SameLine(0, 4);
    ImGui::PushID(static_cast<int>(i));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The click is handled before the ring is drawn, so the ring moves to the new colour in the
    // same frame.
    if (ImGui::InvisibleButton("##c", ImVec2(side, side))) chosen = static_cast<int>(i);
    const ImVec2 centre(at.x + side / 2, at.y + side / 2);
    // With a frame height of 25 the disc has a radius of 9 and the ring one of 11.5, which leaves
    // a gap between them.
    dl->AddCircleFilled(centre, side * 0.36f, palette_u32(palette[i].rgb));
    if (chosen == static_cast<int>(i))
      dl->AddCircle(centre, side * 0.46f, ImGui::GetColorU32(ui_theme().text), 0, 2.0f);
    ImGui::PopID();
  }
}

// Gives a pointer into the list, or null for an empty or unknown id. It holds only until the list
// next changes, so callers copy what they need before starting an action.
const json* find_entry(const std::vector<json>& list, const std::string& id) {
  if (id.empty()) return nullptr;
  for (const json& e : list)
    if (json_get_string(e, "id") == id) return &e;
  return nullptr;
}

// What the editor needs of its mark, copied: its actions change the list.
struct NoteTarget {
  std::string id;
  // True for a group's mark, whose changes go out as requests; an own mark is changed directly in
  // the store.
  bool shared = false;
  std::string quote;
  std::string author;
  int32_t page = 0;
};

// Ends the editor: an own empty page note isn't kept.
void close_note(DocsScreenState& s, App& app, const NoteTarget& target) {
  // The data is saved only if a mark was really dropped. A group's mark is left out because it
  // isn't the store's to remove.
  if (!target.shared && marks_drop_if_empty(app.store, target.id)) app_save_data(app);
  s.marks.note_mark_id.clear();
  // Works on the popup being drawn, so close_note must be called between the modal's begin and
  // EndPopup.
  ImGui::CloseCurrentPopup();
}

// Draws the replies under a group mark and the field for a new one. The list of reply pointers is
// finished with before a request is sent.
void replies_of(DocsScreenState& s, App& app, const NoteTarget& target) {
  MarksUiState& m = s.marks;
  for (const json* reply : together_replies(s.together, target.id)) {
    ImGui::Dummy(ImVec2(0, ui_em(0.2f)));
    ui_push_font(1);
    own_text(json_get_string(*reply, "author"));
    ui_pop_font();
    own_text(json_get_string(*reply, "note"));
  }
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - ui_em(6), ui_em(4)));
  const bool entered = ui_input_string("##reply", "Reply...", m.reply_text, ImGuiInputTextFlags_EnterReturnsTrue);
  const std::string reply = text_trim(m.reply_text);
  ImGui::SameLine();
  ImGui::BeginDisabled(reply.empty() || together_pending(s.together));
  const bool pressed = ui_button("Reply");
  ImGui::EndDisabled();
  // Enter in the field gets past the disabled button, so the empty reply is ruled out again here.
  // The typed text is cleared only when together_request accepts it; otherwise it stays for
  // another try.
  if ((entered || pressed) && !reply.empty()) {
    const json body = together_reply_body(s.together.link, target.page, marks_server_id(target.id), reply);
    if (together_request(s, app, "mark", "groups/docs/mark", body, nullptr)) m.reply_text.clear();
  }
}

}  // namespace

void marks_panel(DocsScreenState& s, App& app) {
  ui_section_label("Highlights and notes");
  tool_choice(s);
  ImGui::SameLine();
  char label[96];
  if (ui_ghost_button(icon_text(label, Icon::pin_note, "Page note")))
    marks_add_and_share(s, app, s.page, {}, std::string(), std::string());
  ImGui::SetItemTooltip("%s", "A note on this page");

  // Fetched after the buttons above, because "Page note" can add a mark and so change the list
  // this refers to.
  const std::vector<json>& list = together_group_marks(s, app);
  if (list.empty()) {
    ui_text_wrapped_colored(ui_muted_color(),
                            reader_shows_page_pictures(s)
                                ? "Nothing yet. Pick the highlighter and drag over the words you want to keep."
                                : "Nothing yet. Highlight a passage by its words, or add a note to this page.");
  } else {
    draw_rows(s, panel_rows(s, list));
  }
  ImGui::Spacing();
  if (!list.empty()) {
    ImGui::Separator();
    if (ui_ghost_button(icon_text(label, Icon::note, "Save them to Materials"))) save_to_materials(s, app, list);
    if (s.pdf_doc != 0 && pdf_tools_available(pdf_engine())) {
      // Only one tool job runs at a time, so the button is off while tool_job holds one.
      ImGui::BeginDisabled(s.tool_job.valid());
      const bool pressed = ui_ghost_button(icon_text(label, Icon::export_file, "A PDF copy with them in it"));
      ImGui::SetItemTooltip("%s", "Real PDF highlights and notes, which other PDF readers show too");
      ImGui::EndDisabled();
      // Acted on after EndDisabled, so starting the job can't come between the begin and end of
      // the disabled block.
      if (pressed) pdf_copy(s, app, list);
    }
  }
  ImGui::Spacing();
  together_panel(s, app);
}

// Called each frame. A set note_open loads the mark into the edit fields once and opens the popup;
// after that the fields belong to the user, and only the mark's other data is read afresh. Save
// writes the fields back, while Close and Escape leave without saving them.
void marks_note_popup(DocsScreenState& s, App& app) {
  MarksUiState& m = s.marks;
  if (m.note_open) {
    m.note_open = false;
    m.reply_text.clear();
    m.note_text.clear();
    if (const json* e = find_entry(together_group_marks(s, app), m.note_mark_id)) {
      m.note_text = json_get_string(*e, "note");
      // Brings a colour from outside the palette back in range, so 7 becomes 4 and -1 becomes 0,
      // as the index is later used to look up the quote's tint.
      m.note_color = std::clamp(json_get_int(*e, "color", 0), 0, 4);
    }
    m.note_focus = true;
    ImGui::OpenPopup(kNotePopup);
  }
  if (!ImGui::IsPopupOpen(kNotePopup)) return;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowSize(ImVec2(std::min(ui_em(28), vp->WorkSize.x - ui_em(1)), 0));
  if (!ui_begin_modal(kNotePopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  // Escape closed it already: the cleanup still runs below.
  const bool escaped = !ImGui::IsPopupOpen(ImGui::GetCurrentWindow()->PopupId, ImGuiPopupFlags_AnyPopupLevel);

  // Looked up again every frame, since a sync or a group change can replace or shorten the list
  // while the editor is open.
  const json* entry = find_entry(together_group_marks(s, app), m.note_mark_id);
  if (!entry) {
    // Removed elsewhere (by sync or by the group) while open.
    m.note_mark_id.clear();
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  NoteTarget target;
  target.id = m.note_mark_id;
  target.shared = json_get_bool(*entry, "shared", false);
  target.quote = text_trim(json_get_string(*entry, "quote"));
  target.author = json_get_string(*entry, "author");
  target.page = json_get_int(*entry, "page", 0);
  const TogetherState& t = s.together;
  const bool editable = marks_entry_editable(*entry, t.server_user);
  // A group's owner may remove another member's mark but not edit it, so this is kept apart from
  // `editable`.
  const bool owner = marks_owns_group(t.group_list, t.link.group, t.server_user);
  entry = nullptr;  // the actions below may change the list

  // Header: the page and, for a group mark, its author.
  const std::string page_title = marks_panel_page_title(s.doc, target.page);
  ImGui::PushStyleColor(ImGuiCol_Text, ui_muted_color());
  ui_text(page_title.c_str());
  if (target.shared) {
    ImGui::SameLine(0, 0);
    const std::string by = "  -  " + target.author;
    own_text(by);
  }
  ImGui::PopStyleColor();

  if (!target.quote.empty()) {
    const std::string shown = utf8_truncate(target.quote, kQuoteShown);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float pad = ui_em(0.5f);
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 2 * pad + 1);
    // The tinted box has to lie behind the text, but its height is known only after the text has
    // wrapped. The text goes to channel 1 first, the box to channel 0 afterwards, and the merge
    // puts channel 0 underneath.
    dl->ChannelsSplit(2);
    dl->ChannelsSetCurrent(1);
    ImGui::SetCursorScreenPos(ImVec2(top.x + pad, top.y + pad));
    // The cursor already stands one pad in, so taking off two pads leaves one on the right: with a
    // width of 200 and a pad of 8 the text runs from 8 to 192.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width - 2 * pad);
    own_text(shown);
    ImGui::PopTextWrapPos();
    const float bottom = ImGui::GetItemRectMax().y + pad;
    dl->ChannelsSetCurrent(0);
    // Uses the colour being edited, not the stored one, so the box previews a swatch before Save.
    dl->AddRectFilled(top, ImVec2(top.x + width, bottom), palette_u32(marks_palette_at(m.note_color).rgb, 0.18f), 4.0f);
    dl->ChannelsMerge();
    // Drawing on the list reserves no space, so a Dummy of the box's size moves the layout past
    // its lower padding.
    ImGui::SetCursorScreenPos(top);
    ImGui::Dummy(ImVec2(width, bottom - top.y));
  }

  ImGui::BeginDisabled(!editable);
  // The focus is asked for once, on the first frame after the one in which the window appears. The
  // flag then drops even if the mark can't be edited, so later frames don't pull the focus back.
  if (m.note_focus && !ImGui::IsWindowAppearing()) {
    if (editable) ImGui::SetKeyboardFocusHere();
    m.note_focus = false;
  }
  ui_input_string_multiline("##note", m.note_text, ImVec2(-FLT_MIN, ui_em(5)));
  colour_swatches(m.note_color);
  ImGui::EndDisabled();
  if (!editable) {
    ImGui::PushStyleColor(ImGuiCol_Text, ui_muted_color());
    ui_textf_wrapped("%s wrote this one - you can reply to it.", target.author.c_str());
    ImGui::PopStyleColor();
  }
  if (target.shared) replies_of(s, app, target);

  ImGui::Spacing();
  // The buttons below only set this flag. close_note runs once at the end, after any save or
  // removal, so every way out goes through the same cleanup.
  bool close = escaped;
  if (editable) {
    if (ui_primary_button("Save")) {
      // A group mark's text is sent to the server under its server id. An own mark is written to
      // the store, and the data is saved only if the call reports success.
      if (target.shared) {
        together_request(s, app, "mark", "groups/docs/mark",
                         together_edit_body(s.together.link, marks_server_id(target.id), m.note_text, m.note_color),
                         nullptr);
      } else if (marks_save_own_note(app.store, target.id, m.note_text, m.note_color)) {
        app_save_data(app);
      }
      close = true;
    }
    ImGui::SameLine();
  }
  if (ui_button("Go to it")) {
    reader_go_to_page(s, target.page);
    // In the narrow layout the side panel stands where the page would show.
    if (ui_is_narrow()) s.panel = 0;
    close = true;
  }
  // Own marks and one's own group marks can be removed, and the group's owner can remove those of
  // others too.
  if (editable || (target.shared && owner)) {
    ImGui::SameLine();
    char label[48];
    if (ui_danger_button(icon_text(label, Icon::delete_item, "Remove"))) {
      if (target.shared) {
        together_request(s, app, "mark", "groups/docs/mark",
                         together_remove_body(s.together.link, marks_server_id(target.id)), nullptr);
      } else {
        store_remove(app.store, "docmarks", target.id);
        app_save_data(app);
      }
      close = true;
    }
  }
  ImGui::SameLine();
  if (ui_button("Close")) close = true;
  if (close) close_note(s, app, target);
  ImGui::EndPopup();
}

// Text view counterpart of dragging over words: the passage is typed, checked against the current
// page on every frame, and can be added only while it is found there.
void marks_highlight_typed_text(DocsScreenState& s, App& app) {
  MarksUiState& m = s.marks;
  if (m.typed_open) {
    m.typed_open = false;
    ImGui::OpenPopup(kTypedPopup);
  }
  if (!ImGui::IsPopupOpen(kTypedPopup)) return;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowSize(ImVec2(std::min(ui_em(28), vp->WorkSize.x - ui_em(1)), 0));
  if (!ui_begin_modal(kTypedPopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;

  ImGui::PushTextWrapPos(0.0f);
  ui_text("Type (or paste) the words to highlight on this page:");
  ImGui::PopTextWrapPos();
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ui_input_string_multiline("##p", m.typed_words, ImVec2(-FLT_MIN, ui_em(3.5f)));
  ui_clipboard_menu(m.typed_words, ImGui::GetItemID(), false);

  // Only the trimmed copy is searched for and stored, so a line break pasted along with the
  // passage doesn't spoil the match. The field itself stays as typed.
  const std::string words = text_trim(m.typed_words);
  // The page index is checked first, since a document without pages or an outdated index would
  // read past the vector. In that case the search runs on empty text.
  const bool on_page = s.page >= 0 && static_cast<size_t>(s.page) < s.doc.pages.size();
  const std::string_view page_text = on_page ? std::string_view(s.doc.pages[static_cast<size_t>(s.page)].text) : "";
  const bool found = marks_typed_found(page_text, words);
  char label[96];
  if (!words.empty()) {
    if (found) {
      ui_textf_colored(ui_success_color(), "%s", icon_text(label, Icon::check, "Found on this page"));
    } else {
      ui_text_wrapped_colored(ui_warning_color(), "Those words aren't on this page as typed.");
    }
  }
  ImGui::SetNextItemWidth(-FLT_MIN);
  ui_input_string("##n", "A note (optional)", m.typed_note);

  ImGui::Spacing();
  ImGui::BeginDisabled(!found);
  const bool add = ui_primary_button("Highlight");
  ImGui::EndDisabled();
  // No rectangles are passed, only the words, because the text view has no page picture to take
  // them from.
  if (add && found) {
    marks_add_and_share(s, app, s.page, {}, words, m.typed_note.empty() ? std::string(" ") : m.typed_note);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (ui_button("Cancel")) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
