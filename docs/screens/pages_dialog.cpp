// The reader's "With these pages" dialog: a range of pages made into cards,
// a quiz, a summary, an answer or a note, or a question about the whole
// document with the pages that best match it.
#include <imgui.h>

#include <algorithm>
#include <string>
#include <utility>

#include "ai/material/generator.h"
#include "app/app.h"
#include "core/json_util.h"
#include "core/text.h"
#include "docs/material_source.h"
#include "docs/screens/pages_dialog_model.h"
#include "docs/screens/reader.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/touch.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// The popup's id as well as its title: OpenPopup and ui_begin_modal must get the same string, or
// the dialog never shows.
constexpr const char* kDialog = "With these pages";

// The answer style of the whole-document question, kept for the whole run.
int32_t g_answer_style = 0;

void info(App& app, const std::string& text) { app_show_toast(app.toasts, text, false, app.app_time); }

// Draws the "All of it" choice. Unlike range_choice it closes the popup itself, so it returns
// nothing to the caller.
void whole_document(App& app, DocsScreenState& s) {
  ui_text_wrapped_colored(ui_muted_color(),
                          "Ask about the whole document: the pages that best match your question are sent with it.");
  // The style list gets a fixed 16 em and the question takes what is left of the row after one
  // item spacing, but never under 6 em in a narrow window.
  const float combo = ui_em(16);
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - combo - ImGui::GetStyle().ItemSpacing.x,
                                   ui_em(6)));
  // Focus is set only in the frame the window appears; asking for it in every frame would pull the
  // cursor back from the other controls.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  const bool entered = ui_input_string("##qa", "Your question, e.g. what does it say about heart failure?",
                                       s.whole_question, ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(combo);
  if (ui_begin_combo("##how", pages_answer_style_label(g_answer_style))) {
    for (int32_t i = 0; i < kPagesAnswerStyles; ++i)
      if (ImGui::Selectable(pages_answer_style_label(i), i == g_answer_style)) g_answer_style = i;
    ImGui::EndCombo();
  }
  // Only style 0 needs a question, because the other styles are complete instructions. Enter asks
  // for a non-blank question in every style, so a question-less translation is sent with the
  // button.
  const bool empty = text_trim_view(s.whole_question).empty();
  char label[48];
  ImGui::BeginDisabled(g_answer_style == 0 && empty);
  const bool pressed = ui_primary_button(icon_text(label, Icon::send, "Ask"));
  ImGui::EndDisabled();
  if (pressed || (entered && !empty)) {
    // A blank question yields no search words, so pages_for_question returns just the current
    // page. "Explain it simply" without a question therefore explains the page being read.
    const std::vector<int32_t> pages = pages_for_question(s, s.whole_question);
    assistant_ask_and_show(app, pages_whole_message(g_answer_style, s.doc.name, pages_question_text(s, pages),
                                                    s.whole_question));
    ImGui::CloseCurrentPopup();
  }
}

void range_row(DocsScreenState& s) {
  // At least 1, so that n - 1 stays a valid upper bound for the clamps below while the document
  // has no pages.
  const int32_t n = std::max(reader_page_count(s), 1);
  ImGui::AlignTextToFramePadding();
  ui_text("Pages");
  ImGui::SameLine();
  // pick_from and pick_to are zero-based indexes, while the fields show page numbers from 1. The
  // typed number goes back through pages_typed_page, which also keeps it inside the document.
  int from = s.pick_from + 1;
  ImGui::SetNextItemWidth(ui_em(4.5f));
  if (ImGui::InputInt("##from", &from, 0, 0)) s.pick_from = pages_typed_page(from, n);
  ImGui::SameLine();
  ui_text("to");
  ImGui::SameLine();
  int to = s.pick_to + 1;
  ImGui::SetNextItemWidth(ui_em(4.5f));
  if (ImGui::InputInt("##to", &to, 0, 0)) s.pick_to = pages_typed_page(to, n);
  ImGui::SameLine();
  if (ui_small_button("This page")) s.pick_from = s.pick_to = std::clamp(s.page, 0, n - 1);
  ImGui::SameLine();
  if (ui_small_button("All")) {
    s.pick_from = 0;
    s.pick_to = n - 1;
  }
  // Typing 9 to 5 becomes 5 to 9. The swap runs every frame after all the controls, so the code
  // that reads the text gets an ordered range.
  if (s.pick_to < s.pick_from) std::swap(s.pick_from, s.pick_to);
}

// The deck or bank list of the cards and quiz choices.
void target_list(App& app, DocsScreenState& s, bool quiz, const std::string& title) {
  const char* collection = quiz ? "banks" : "decks";
  const char* fresh = quiz ? "A new quiz" : "A new deck";
  std::string preview;
  // An empty pick_target stands for a new deck or quiz. An id the collection doesn't have, or a
  // record without a name, also shows the "new" caption.
  const json* chosen = s.pick_target.empty() ? nullptr : store_get(app.store, collection, s.pick_target);
  bool own = chosen != nullptr;
  if (own) preview = json_get_string(*chosen, "name");
  if (!own || preview.empty()) {
    own = false;
    char line[160];
    std::snprintf(line, sizeof line, quiz ? "A new quiz: %s" : "A new deck: %s", text_one_line(title, 30).c_str());
    preview = tr_string(line);
  }
  ImGui::SetNextItemWidth(-1);
  bool open;
  {
    // The guard's scope ends as soon as the combo is opened, so the "A new deck" entry below is
    // still translated. The stored names get a guard of their own after it.
    TrOwnText keep;  // a deck's name, or the preview translated above
    open = ui_begin_combo("##target", preview.c_str());
  }
  if (!open) return;
  if (ImGui::Selectable(fresh, s.pick_target.empty())) s.pick_target.clear();
  TrOwnText names;
  store_for_each_live(app.store, collection, [&](const json& record) {
    const std::string id = json_get_string(record, "id");
    // The record's id keeps entries apart for ImGui when two decks have the same name.
    ImGui::PushID(id.c_str());
    if (ImGui::Selectable(json_get_string(record, "name").c_str(), id == s.pick_target)) s.pick_target = id;
    ImGui::PopID();
  });
  ImGui::EndCombo();
}

// True when the dialog is to close.
bool cards_or_quiz(App& app, DocsScreenState& s, bool quiz, const std::string& title, bool usable) {
  target_list(app, s, quiz, title);
  ui_slider_int(ui_field_label("how many", 10), &s.pick_count, 3, 40, "%d");
  // Read before the button is drawn, so a generation that is already running disables it and
  // changes its label. The state is read again after the press to learn whether this one started.
  const bool busy = aigen_busy(aigen_state(app));
  char label[64];
  ImGui::BeginDisabled(!usable || busy);
  const bool pressed = ui_primary_button(busy ? "The AI is busy..."
                                              : icon_text(label, Icon::study_material,
                                                          quiz ? "Make the quiz" : "Make flashcards"));
  ImGui::EndDisabled();
  if (pressed) {
    aigen_items(app, quiz ? kAigenQuestions : kAigenCards, s.pick_target, title + "\n\n" + s.pick_text, s.pick_count,
                title);
    // Not started: the generator has said why in its own toast.
    if (aigen_busy(aigen_state(app))) {
      // The toast and the closing depend on the run having started; otherwise the dialog stays
      // open with the range and the count as they were.
      info(app, "The AI is working on it - you'll review the suggestions before anything is saved.");
      return true;
    }
  }
  // Compared in bytes of the extracted text, and for cards only. The notice doesn't block the
  // button above; it adds the way to the chapter by chapter dialog.
  if (!quiz && s.pick_text.size() > kPagesCardsWarnBytes) {
    ui_text_wrapped_colored(ui_warning_color(),
                            "These pages are more than one request can take - only about the first 15 pages would "
                            "be used. For more, make them chapter by chapter:");
    if (ui_secondary_button(icon_text(label, Icon::ask_whole_document, "Whole book, chapter by chapter..."))) {
      s.book_cards_requested = true;
      return true;
    }
  }
  return false;
}

// True when the dialog is to close.
bool range_choice(App& app, DocsScreenState& s) {
  range_row(s);
  // Extracted page text is kept in pick_text and read again only when the range differs from the
  // one it was taken for, not in every frame. Setting pick_words to -1 marks the count as stale,
  // and it is renewed below.
  if (s.pick_from != s.pick_range_from || s.pick_to != s.pick_range_to) {
    s.pick_text = reader_pages_text(s, s.pick_from, s.pick_to);
    s.pick_range_from = s.pick_from;
    s.pick_range_to = s.pick_to;
    s.pick_words = -1;
  }
  const std::string title = pages_range_title(s, s.pick_from, s.pick_to);
  if (s.pick_words < 0) s.pick_words = pages_word_count(s.pick_text);
  ui_muted_textf("%d words", s.pick_words);
  const bool usable = !text_trim_view(s.pick_text).empty();
  if (!usable) ui_text_wrapped_colored(ui_warning_color(), "There's no text on these pages (a scan has pictures only).");

  char label[64];
  bool close = false;
  ImGui::BeginDisabled(!usable);
  switch (s.pick_pages_mode) {
    case 0:
    case 1:
      // Begin and end must stay paired in ImGui. The outer block is closed here and opened again
      // after the call, so that the shared EndDisabled at the bottom still has its partner.
      ImGui::EndDisabled();  // the list and the slider stay usable; the button says
      close = cards_or_quiz(app, s, s.pick_pages_mode == 1, title, usable);
      ImGui::BeginDisabled(!usable);
      break;
    case 2:
      ui_text_wrapped_colored(ui_muted_color(), "The AI writes a summary in the AI assistant; save it as a note from there.");
      if (ui_primary_button(icon_text(label, Icon::study_material, "Summarise"))) {
        assistant_ask_and_show(app, pages_summary_message(title, s.pick_text));
        close = true;
      }
      break;
    case 3: {
      ImGui::SetNextItemWidth(-1);
      const bool entered = ui_input_string("##q", "Your question about these pages", s.pick_question,
                                           ImGuiInputTextFlags_EnterReturnsTrue);
      const bool empty = text_trim_view(s.pick_question).empty();
      ImGui::BeginDisabled(empty);
      const bool pressed = ui_primary_button(icon_text(label, Icon::send, "Ask"));
      ImGui::EndDisabled();
      // Enter doesn't pass through the button, so its disabled state doesn't cover it; the text
      // and the question are tested again for both ways of sending.
      if (usable && !empty && (pressed || entered)) {
        assistant_ask_and_show(app, pages_ask_message(title, s.pick_text, s.pick_question));
        close = true;
      }
      break;
    }
    // Mode 4, Save. Mode 5 doesn't get here, as reader_pages_dialog sends it to whole_document.
    default:
      ui_muted_textf("Saved as a note called \"%s\" in Materials.", title.c_str());
      if (ui_primary_button(icon_text(label, Icon::save, "Save to Materials"))) {
        // The note gets the full text of the range; the cut of text_limit_for_ai applies only to
        // the summary and question messages.
        json fields = {{"title", title}, {"body", s.pick_text}};
        store_put(app.store, "notes", fields);
        app_save_data(app);
        info(app, "Saved to Materials: " + title);
        close = true;
      }
      break;
  }
  ImGui::SameLine();
  // Offered under each of the range choices. It hands over the document's id and the zero-based
  // page range, not the extracted text.
  if (ui_secondary_button(icon_text(label, Icon::listen, "Listen to these pages"))) {
    MaterialSource source;
    source.type = "doc";
    source.id = s.entry.id;
    source.from = s.pick_from;
    source.to = s.pick_to;
    source.title = title;
    if (app.handoffs.listen_new_overview) app.handoffs.listen_new_overview(app, source);
    close = true;
  }
  ImGui::EndDisabled();
  return close;
}

}  // namespace

// Runs every frame. A request is left in pick_pages_requested and turned into OpenPopup here, at
// the same ImGui id level as the ui_begin_modal that looks for the popup.
void reader_pages_dialog(App& app, DocsScreenState& s) {
  if (s.pick_pages_requested) {
    s.pick_pages_requested = false;
    // Each opening starts at the page being read with an empty question. The chosen mode, target
    // and count are left as they were the last time.
    s.pick_from = s.pick_to = std::clamp(s.page, 0, std::max(reader_page_count(s), 1) - 1);
    s.pick_question.clear();
    ImGui::OpenPopup(kDialog);
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // 32 em wide, or the viewport less 1 em when that is smaller. Height 0 leaves the height to the
  // content, which changes with the mode.
  ImGui::SetNextWindowSize(ImVec2(std::min(ui_em(32), vp->Size.x - ui_em(1)), 0));
  // EndPopup may be called only when the modal was begun, hence the early return.
  if (!ui_begin_modal(kDialog, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;

  // One buffer for each label: all six texts must still exist when ui_segmented draws them, so a
  // single shared buffer wouldn't do.
  char labels[6][64];
  const Icon icons[6] = {Icon::cards, Icon::quizzes, Icon::study_material, Icon::ask_about_page, Icon::save_pages,
                         Icon::ask_whole_document};
  const char* const words[6] = {"Cards", "Quiz", "Summary", "Ask", "Save", "All of it"};
  const char* shown[6];
  for (int i = 0; i < 6; ++i) shown[i] = icon_text(labels[i], icons[i], words[i]);
  // The clamp keeps an out-of-range stored mode drawable; pick_pages_mode itself is written only
  // when a segment is chosen.
  int mode = std::clamp(s.pick_pages_mode, 0, 5);
  if (ui_segmented("kind", shown, 6, &mode)) s.pick_pages_mode = mode;

  bool close = false;
  if (s.pick_pages_mode == 5)
    whole_document(app, s);
  else
    close = range_choice(app, s);
  if (close) ImGui::CloseCurrentPopup();
  ImGui::SameLine();
  if (ui_button("Cancel")) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
