// The reader's "Cards from the whole book" dialog: the open book split into
// chapters, narrowed to a subject, the cards and AI requests to expect, the
// kinds of cards and the deck; Start hands the job to the book-cards run.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ai/client.h"
#include "ai/material/book_cards.h"
#include "app/app.h"
#include "core/files.h"
#include "core/json_util.h"
#include "core/text.h"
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

// Dear ImGui finds a popup by the ID made from its name, so OpenPopup and ui_begin_modal both take
// this string; two different spellings would leave the dialog closed.
constexpr const char* kDialog = "Cards from the whole book";

void toast(App& app, const std::string& text, bool error) { app_show_toast(app.toasts, text, error, app.app_time); }

// Searches the chapters for the typed subject and replaces every tick, including those set by
// hand. A hit count of -1 means no subject was searched, 0 that the chapter doesn't mention it.
// Counts of 3, 0 and 1 give ticks 1, 0 and 1, and mentioned = 2. The two arrays must be as long as
// the plan, which book_cards_detect sees to.
void find_subject(App& app, DocsScreenState& s) {
  const std::string subject = text_trim(s.book_subject);
  const size_t n = s.book_plan.chapters.size();
  int32_t mentioned = 0;
  for (size_t i = 0; i < n; ++i) {
    if (subject.empty()) {
      s.book_word_hits[i] = -1;
      s.book_ticked[i] = 1;
      continue;
    }
    s.book_word_hits[i] = chapters_count_word_hits(s.doc, s.book_plan.chapters[i], subject);
    s.book_ticked[i] = s.book_word_hits[i] > 0 ? 1 : 0;
    if (s.book_word_hits[i] > 0) ++mentioned;
  }
  if (subject.empty()) return;
  if (mentioned == 0) {
    toast(app, "No chapter mentions it - check the spelling", true);
  } else {
    char line[96];
    std::snprintf(line, sizeof line, "%d chapters mention it - they're ticked", mentioned);
    toast(app, line, false);
  }
}

// A chip only fills the subject field; the ticks change when Find or Enter runs find_subject. The
// running count is also the chip's ID, so two subjects with the same name stay separate buttons.
void subject_chips(App& app, DocsScreenState& s) {
  int shown = 0;
  TrOwnText own;
  store_for_each_live(app.store, "subjects", [&](const json& record) {
    // This return leaves the callback for one record, not the loop: the remaining subjects are
    // still visited but add no chip after the sixth.
    if (shown >= 6) return;
    const std::string name = json_get_string(record, "name");
    if (name.empty()) return;
    if (shown > 0) ImGui::SameLine();
    ui_flow_wrap(ImGui::CalcTextSize(name.c_str()).x + ui_em(1));
    ImGui::PushID(shown);
    if (ui_small_button(name.c_str())) s.book_subject = name;
    ImGui::PopID();
    ++shown;
  });
}

void chapter_rows(DocsScreenState& s) {
  ImGui::BeginChild("chapters", ImVec2(0, ImGui::GetContentRegionAvail().y * 0.45f), ImGuiChildFlags_Borders);
  const ImVec4 muted = ui_muted_color();
  for (size_t i = 0; i < s.book_plan.chapters.size(); ++i) {
    const Chapter& c = s.book_plan.chapters[i];
    ImGui::PushID(static_cast<int>(i));
    bool ticked = s.book_ticked[i] != 0;
    // The tick is kept as a number, so the checkbox edits a local bool and the value is stored
    // only when the checkbox reports a change.
    if (ui_checkbox("##use", &ticked)) s.book_ticked[i] = ticked ? 1 : 0;
    ImGui::SameLine();
    // The group makes the title and the line of counts one item beside the checkbox; without it
    // the second line would start under the box.
    ImGui::BeginGroup();
    {
      TrOwnText own;
      ImGui::PushTextWrapPos(0.0f);
      ImGui::TextUnformatted(c.title.data(), c.title.data() + c.title.size());
      ImGui::PopTextWrapPos();
    }
    const int hits = s.book_word_hits[i];
    // Chapter counts pages from 0 and the student from 1: first_page 0 and last_page 11 are shown
    // as "Pages 1-12".
    const int first = c.first_page + 1, last = c.last_page + 1, up_to = s.book_estimates[i];
    if (hits > 0)
      ui_textf_colored(muted, "Pages %d-%d - up to %d cards - mentions it %d times", first, last, up_to, hits);
    else if (hits == 0)
      ui_textf_colored(muted, "Pages %d-%d - up to %d cards - doesn't mention it", first, last, up_to);
    else
      ui_textf_colored(muted, "Pages %d-%d - up to %d cards", first, last, up_to);
    ImGui::EndGroup();
    ImGui::PopID();
  }
  ImGui::EndChild();
}

void deck_list(App& app, DocsScreenState& s, const std::string& book) {
  // The items are translated whole, then drawn as they are: the names in
  // them are the student's.
  char line[200];
  std::snprintf(line, sizeof line, "A new deck: %s", text_one_line(book, 30).c_str());
  const std::string first = tr_string(line);
  // The preview starts as the new-deck line and is replaced only when a parent is chosen and the
  // store still finds it.
  std::string preview = first;
  if (!s.book_parent_deck.empty()) {
    if (const json* deck = store_get(app.store, "decks", s.book_parent_deck)) {
      std::snprintf(line, sizeof line, "Under: %s", json_get_string(*deck, "name").c_str());
      preview = tr_string(line);
    }
  }
  ImGui::SetNextItemWidth(-1);
  bool open;
  {
    TrOwnText own;
    open = ui_begin_combo("##parent", preview.c_str());
  }
  // EndCombo belongs only to a combo that opened, so a closed one has to return before it.
  if (!open) return;
  TrOwnText own;
  if (ImGui::Selectable(first.c_str(), s.book_parent_deck.empty())) s.book_parent_deck.clear();
  store_for_each_live(app.store, "decks", [&](const json& record) {
    const std::string id = json_get_string(record, "id");
    std::snprintf(line, sizeof line, "Under: %s", json_get_string(record, "name").c_str());
    // The deck's id keeps the rows apart when two decks have the same name.
    ImGui::PushID(id.c_str());
    if (ImGui::Selectable(tr_string(line).c_str(), id == s.book_parent_deck)) s.book_parent_deck = id;
    ImGui::PopID();
  });
  ImGui::EndCombo();
}

// True when the job was handed over.
bool start(App& app, DocsScreenState& s, const ChapterRequestLimits& limits) {
  BookCardsJob job = book_cards_make_job(app.store, s, limits);
  // Returning false here keeps the dialog open, so other chapters can be ticked.
  if (job.requests.empty()) {
    toast(app, "The chosen chapters have no text to make cards from.", true);
    return false;
  }
  bookcards_start(app, std::move(job));
  return true;
}

// The chapters' part of the dialog; true when the job was handed over.
bool chapters_part(App& app, DocsScreenState& s, const ChapterRequestLimits& limits) {
  const std::string book = file_stem(s.doc.name);
  ui_section_label("Only about (optional)");
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - ui_em(6), ui_em(4)));
  const bool entered =
      ui_input_string("##subject", "e.g. heart failure", s.book_subject, ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::SameLine();
  // The button stands first in the condition because || skips its right side: with entered first,
  // the button wouldn't be drawn in the frame where Enter is pressed. find_subject runs before the
  // rows are drawn, so they show its result at once.
  if (ui_button("Find", ImVec2(ui_em(5), 0)) || entered) find_subject(app, s);
  subject_chips(app, s);

  ui_section_label("Chapters");
  if (ui_small_button("All")) std::fill(s.book_ticked.begin(), s.book_ticked.end(), 1);
  ImGui::SameLine();
  if (ui_small_button("None")) std::fill(s.book_ticked.begin(), s.book_ticked.end(), 0);
  chapter_rows(s);

  ui_section_label("How many cards");
  static const char* const kDensity[] = {"Fewer", "Recommended", "Maximum"};
  ui_segmented("dens", kDensity, 3, &s.book_density);
  // Taken after the ticks and the density were drawn, so a click on either counts in the same
  // frame, both in the text and in whether Start is enabled.
  const BookCardsSummary sum = book_cards_summary(s, limits.chunk_chars);
  ui_textf_disabled_wrapped("About %d cards from %d chapters, in about %d AI requests (at most %d cards each).",
                            sum.cards, sum.chapters, sum.requests, limits.cards_per_request);

  ui_checkbox("Questions and answers", &s.book_qa);
  ImGui::SameLine();
  ui_checkbox("Fill-in-the-gap", &s.book_cloze);
  ui_checkbox("Let me check each chapter's cards before they're added", &s.book_check);
  deck_list(app, s, book);

  const bool busy = bookcards_busy(bookcards_run(app));
  if (busy)
    ui_text_wrapped_colored(ui_warning_color(),
                            "Another book is still being worked on - stop it first (on the Documents page).");
  char label[48];
  // Start needs no other book in work, at least one chapter in the summary and at least one kind
  // of card; three chapters with both kinds off still leave it disabled.
  ImGui::BeginDisabled(busy || sum.chapters == 0 || (!s.book_qa && !s.book_cloze));
  const bool pressed = ui_primary_button(icon_text(label, Icon::study_material, "Start"));
  ImGui::EndDisabled();
  ImGui::SameLine();
  // The && makes the job only on a press. When start finds no text the result is false, and the
  // dialog stays.
  return pressed && start(app, s, limits);
}

}  // namespace

ChapterRequestLimits book_cards_limits(const App& app) {
  return chapters_request_limits(ai_config_from_settings(app.settings).provider == 0);
}

// Makes the plan again, with the ticks, hits and estimates that share its chapter index. All
// chapters start ticked and unsearched, so earlier ticks and a subject search are lost. The last
// three lines record the settings used, which book_cards_dialog compares to tell when the plan is
// out of date.
void book_cards_detect(const App& app, DocsScreenState& s) {
  const ChapterRequestLimits limits = book_cards_limits(app);
  s.book_plan = chapters_detect(s.doc, s.book_source, s.book_pages_per_part);
  const size_t n = s.book_plan.chapters.size();
  s.book_ticked.assign(n, 1);
  s.book_word_hits.assign(n, -1);
  s.book_estimates.resize(n);
  for (size_t i = 0; i < n; ++i) s.book_estimates[i] = chapters_estimate_cards(s.doc, s.book_plan.chapters[i], limits);
  s.book_detected_source = s.book_source;
  s.book_detected_pages_per_part = s.book_pages_per_part;
  s.book_detected_chunk = limits.chunk_chars;
}

void book_cards_dialog(App& app, DocsScreenState& s) {
  if (s.book_cards_requested) {
    s.book_cards_requested = false;
    // No source has the number -1, so this forces a fresh detection each time the dialog is
    // opened, even with the same settings as before.
    s.book_detected_source = -1;
    ImGui::OpenPopup(kDialog);
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowSize(ImVec2(std::min(vp->WorkSize.x - ui_em(1), ui_em(40)), vp->WorkSize.y * 0.9f),
                           ImGuiCond_Appearing);
  if (!ui_begin_modal(kDialog, nullptr, 0)) return;

  const ChapterRequestLimits limits = book_cards_limits(app);
  // The slider's value counts only when the chapters come from pages. The check comes before the
  // controls, so a new source or slider value takes effect in the next frame and the rows drawn in
  // this one still match their plan.
  if (s.book_detected_source != s.book_source || s.book_detected_chunk != limits.chunk_chars ||
      (s.book_source == kChaptersPages && s.book_detected_pages_per_part != s.book_pages_per_part))
    book_cards_detect(app, s);

  ui_section_label("Chapters from");
  static const char* const kSources[] = {"Auto", "Outline", "Contents", "Headings", "Pages"};
  ui_segmented("src", kSources, 5, &s.book_source);
  if (s.book_source == kChaptersPages) {
    ImGui::SetNextItemWidth(ui_em(14));
    ui_slider_int("pages per part", &s.book_pages_per_part, 5, 100, "%d");
  }

  bool close = false;
  // With no chapters there is only the message and Cancel; the source control above stays usable,
  // so another way of splitting can be tried.
  if (s.book_plan.chapters.empty()) {
    ui_text_wrapped_colored(ui_warning_color(), s.book_plan.message.c_str());
  } else {
    const std::string line = std::string(icon(Icon::check)) + "  " + s.book_plan.message;
    ui_text_wrapped_colored(ui_success_color(), line.c_str());
    close = chapters_part(app, s, limits);
  }
  if (ui_button("Cancel")) close = true;
  if (close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
