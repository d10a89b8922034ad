/*
 * Draws the progress panel of a run that makes cards from a book, and the dialog where a chapter's
 * drafts are checked before they are added. Both work straight on the BookCardsRun: the panel's
 * buttons pause, resume, stop or clear it, and a Review button sets under_review to a batch index.
 * The dialog opens itself when it finds that index set and puts it back to -1 when it is done.
 * Adding or discarding erases the batch, which shifts the later ones down, so indexes and
 * references to batches must not be kept past that point.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <imgui.h>

#include "ai/material/book_cards.h"
#include "ai/material/screens/material_screens.h"
#include "app/app.h"
#include "core/text.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

constexpr const char kCheckTitle[] = "Check the chapter's cards";

const std::string& title_of(const BookCardsRun& run, int32_t chapter) {
  // Static, because the function returns a reference and needs an empty string that outlives the
  // call.
  static const std::string none;
  if (chapter < 0 || static_cast<size_t>(chapter) >= run.job.chapter_titles.size()) return none;
  return run.job.chapter_titles[static_cast<size_t>(chapter)];
}

void counts_line(const BookCardsRun& run) {
  std::string line = tr_count(run.made, "%d cards made", "%d cards made");
  if (run.added != 0) line += tr_count(run.added, ", %d added", ", %d added");
  if (run.already_there != 0) line += tr_count(run.already_there, ", %d already there", ", %d already there");
  if (run.unreadable != 0)
    line += tr_count(run.unreadable, ", %d parts couldn't be read", ", %d parts couldn't be read");
  // The line is put together from translated pieces and must not be looked up as a whole.
  TrOwnText own;  // translated already
  ui_muted_textf("%s", line.c_str());
}

void status_line(const BookCardsRun& run, const App& app) {
  // The order of the tests matters: a stopped run can still have requests left and would otherwise
  // show as working, and the last branch may index requests only because the finished case was
  // ruled out before.
  if (run.stopped) {
    ui_muted_textf("Stopped.");
  } else if (run.next >= run.requests.size()) {
    ui_textf_colored(ui_success_color(), "Finished.");
  } else if (run.paused) {
    const std::string reason = run.reason.empty() ? std::string() : ": " + text_one_line(run.reason, 160);
    ui_textf_colored(ui_warning_color(), "Paused%s", reason.c_str());
  } else if (run.not_before > app.app_time) {
    // Cutting off the fraction and adding 1 keeps the countdown from showing 0: with 12.4 s left
    // it says 13, with 0.3 s it says 1.
    const int seconds = static_cast<int>(run.not_before - app.app_time) + 1;
    ui_textf_colored(ui_warning_color(), "The AI is busy or at its limit - trying again in %d s (%s)", seconds,
                     text_one_line(run.reason, 80).c_str());
  } else {
    const ChapterRequest& request = run.requests[run.next];
    std::string part;
    // A chapter sent as a single request gets no part number. part counts from 0, so part 0 of 3
    // reads "part 1 of 3".
    if (request.parts >= 2) {
      char text[64];
      std::snprintf(text, sizeof text, "(part %d of %d)", request.part + 1, request.parts);
      part = " " + tr_string(text);
    }
    ui_muted_textf("Working on: %s%s", text_one_line(title_of(run, request.chapter), 50).c_str(), part.c_str());
  }
}

void buttons(BookCardsRun& run) {
  if (run.next < run.requests.size() && !run.stopped) {
    if (run.paused) {
      if (ui_primary_button(icon_label(Icon::timer_start, "Resume").c_str())) {
        // Resuming clears the reason, the retry count and the waiting time together, so the run
        // starts afresh instead of sitting out an old delay.
        run.paused = false;
        run.reason.clear();
        run.retries = 0;
        run.not_before = 0;
      }
    } else if (ui_button(icon_label(Icon::timer_pause, "Pause").c_str())) {
      run.paused = true;
    }
    ImGui::SameLine();
    if (ui_danger_button(icon_label(Icon::stop_job, "Stop").c_str())) {
      bookcards_abandon_thread(run);
      run.paused = false;
      run.stopped = true;
      // No more cards will come, so the rows change from "cards so far" to the final count.
      // Batches already made stay and can still be reviewed.
      for (ChapterBatch& batch : run.batches) batch.finished = true;
    }
  } else if (run.batches.empty() && ui_button("Close")) {
    run.requests.clear();
    run.next = 0;
  }
}

void batch_rows(BookCardsRun& run) {
  for (size_t i = 0; i < run.batches.size(); ++i) {
    const ChapterBatch& batch = run.batches[i];
    // The row number goes into the ID because the Review buttons all have the same label and would
    // clash in ImGui.
    ImGui::PushID(static_cast<int>(i));
    const int count = static_cast<int>(batch.drafts.size());
    const std::string cards = batch.finished ? tr_count(count, "%d cards", "%d cards")
                                             : tr_count(count, "%d cards so far", "%d cards so far");
    const std::string row = text_one_line(batch.title, 40) + " - " + cards;
    {
      TrOwnText own;  // the chapter's title; the count is translated already
      ui_text(row.c_str());
    }
    ImGui::SameLine();
    if (ui_small_button("Review")) run.under_review = static_cast<int32_t>(i);
    ImGui::PopID();
  }
}

// Must be called inside the open dialog, as CloseCurrentPopup acts on the popup being drawn. The
// caller's reference to the batch is dead afterwards.
void remove_batch(BookCardsRun& run, size_t index) {
  run.batches.erase(run.batches.begin() + static_cast<std::ptrdiff_t>(index));
  run.under_review = -1;
  ImGui::CloseCurrentPopup();
}

void draft_fields(CardDraft& draft) {
  const float width = ImGui::GetContentRegionAvail().x - ui_em(2.5f);
  const float line = ImGui::GetTextLineHeight();
  // A draft with a "Text" field gets one box, any other gets Front and Back. The lookup uses find
  // so that it doesn't create "Text" by asking for it, while [] below makes a missing side as an
  // empty field to type in.
  auto text = draft.fields.find("Text");
  if (text != draft.fields.end()) {
    ui_input_string_multiline("##t", text->second, ImVec2(width, line * 3));
    return;
  }
  ui_input_string_multiline("##f", draft.fields["Front"], ImVec2(width, line * 2.4f));
  ui_input_string_multiline("##b", draft.fields["Back"], ImVec2(width, line * 3.4f));
}

}  // namespace

void bookcards_panel(BookCardsRun& run, App& app) {
  if (run.requests.empty() && run.batches.empty()) return;
  ui_card_begin("book_cards");
  const std::string heading = icon_label(Icon::books, "Cards from \"" + text_one_line(run.job.book_title, 40) + "\"");
  ui_heading(heading.c_str());

  const size_t total = run.requests.size();
  // Requests can be empty while batches still wait; the bar is then full instead of dividing by
  // zero.
  const float fraction = total == 0 ? 1.0f : static_cast<float>(static_cast<double>(run.next) / total);
  char label[64];
  std::snprintf(label, sizeof label, "%d of %d requests", static_cast<int>(std::min<uint64_t>(run.next, total)),
                static_cast<int>(total));
  ui_progress_bar(fraction, label);

  counts_line(run);
  status_line(run, app);
  buttons(run);
  batch_rows(run);
  ui_card_end();
}

void bookcards_check_dialog(BookCardsRun& run, App& app) {
  // The batch list may have become shorter since the index was set, so it is checked before it is
  // used.
  if (run.under_review >= static_cast<int32_t>(run.batches.size())) run.under_review = -1;
  if (run.under_review < 0) return;
  if (!ImGui::IsPopupOpen(kCheckTitle)) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float s = ui_is_narrow() ? 0.96f : 0.8f;
    // The size is set before the popup opens: 48 em wide at most, or 80% of the display if that is
    // less, and 96% on a narrow one.
    ImGui::SetNextWindowSize(ImVec2(std::min(ui_em(48), s * display.x), s * display.y));
    ImGui::OpenPopup(kCheckTitle);
  }
  bool open = true;
  if (!ui_begin_modal(kCheckTitle, &open)) {
    if (!open) run.under_review = -1;
    return;
  }
  const size_t index = static_cast<size_t>(run.under_review);
  if (!open) {  // Escape
    run.under_review = -1;
    ImGui::EndPopup();
    return;
  }
  ChapterBatch& batch = run.batches[index];
  const int kept = static_cast<int>(std::count(batch.keep.begin(), batch.keep.end(), uint8_t{1}));
  ImGui::PushStyleColor(ImGuiCol_Text, ui_theme().text_muted);
  ui_textf_wrapped("Untick anything you don't want and fix mistakes - AI can be wrong. Adding to: %s",
                   batch.deck_name.c_str());
  ImGui::PopStyleColor();
  ImGui::Separator();

  // Leaves 1.6 frame heights below the scrolling list for the row of buttons.
  const float height = ImGui::GetContentRegionAvail().y - 1.6f * ImGui::GetFrameHeight();
  // Flattened for the keyboard: Tab goes through the cards to the buttons.
  ImGui::BeginChild("items", ImVec2(0, height), ImGuiChildFlags_NavFlattened);
  // Drafts that have no tick yet start as kept. This must come before the loop, which reads
  // keep[i] for every draft.
  batch.keep.resize(batch.drafts.size(), 1);
  for (size_t i = 0; i < batch.drafts.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    bool keep = batch.keep[i] != 0;
    if (ui_checkbox("##keep", &keep)) batch.keep[i] = keep ? 1 : 0;
    ImGui::SameLine();
    // The checkbox stays outside the disabled part, so a dropped card can be ticked again. The
    // fields edit the draft in place, and Add later copies the edited text.
    ImGui::BeginDisabled(!keep);
    ImGui::BeginGroup();
    draft_fields(batch.drafts[i]);
    ImGui::EndGroup();
    ImGui::EndDisabled();
    ImGui::Separator();
    ImGui::PopID();
  }
  ImGui::EndChild();

  char add_label[64];
  std::snprintf(add_label, sizeof add_label, "Add %d cards", kept);
  ImGui::BeginDisabled(kept == 0);
  // The click is stored so that EndDisabled runs before anything acts on it.
  const bool add = ui_primary_button(add_label);
  ImGui::EndDisabled();
  if (add) {
    std::vector<CardDraft> chosen;
    chosen.reserve(static_cast<size_t>(kept));
    for (size_t i = 0; i < batch.drafts.size(); ++i)
      if (batch.keep[i]) chosen.push_back(batch.drafts[i]);
    const int32_t added = bookcards_add_batch_cards(run, app, batch, chosen);
    // The toast reads the deck's name from the batch, so it has to come before remove_batch. The
    // number is what was really added, which may differ from the ticks.
    app_show_toast(app.toasts, "Added " + std::to_string(added) + " cards to " + batch.deck_name, false, app.app_time);
    remove_batch(run, index);
  } else {
    // The other buttons are drawn only when the ones before them weren't clicked, so a frame takes
    // one decision and doesn't touch an erased batch.
    ImGui::SameLine();
    if (ui_button("Discard")) {
      remove_batch(run, index);
    } else {
      ImGui::SameLine();
      if (ui_ghost_button(tr_in_context("decide", "Later").c_str())) {
        // Later closes the dialog but keeps the batch, with its edits and ticks, for another
        // review.
        run.under_review = -1;
        ImGui::CloseCurrentPopup();
      }
    }
  }
  ImGui::EndPopup();
}
