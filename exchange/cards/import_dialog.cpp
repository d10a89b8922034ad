// The dialog "Import study material": dropped and picked files that no
// screen takes, read on a worker thread and drawn from what it gave; the
// imports into the Store run on the Store worker.
#include "exchange/cards/import_dialog.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "cards/deck_contents.h"
#include "core/files.h"
#include "core/json_util.h"
#include "core/store.h"
#include "core/text.h"
#include "ui/clipboard_menu.h"
#include "ui/layout.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

struct ImportDialogRead {
  std::future<ImportDialogFile> result;
};

namespace {

constexpr const char* kDialog = "Import study material";

// Empties the dialog for a new file, keeping what outlives one.
void reset(ImportDialog& d) {
  ImportDialog fresh;
  fresh.typed_path = std::move(d.typed_path);
  fresh.read_document = std::move(d.read_document);
  d = std::move(fresh);
}

// Takes the worker's reading once it is there.
void poll(ImportDialog& d) {
  if (!d.reading || d.reading->result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  ImportDialogFile file = d.reading->result.get();
  d.reading.reset();
  d.error = std::move(file.error);
  d.text = std::move(file.text);
  d.new_name = std::move(file.new_name);
  d.target = file.target;
  d.card_pairs = std::move(file.card_pairs);
  d.questions = std::move(file.questions);
  d.backup = file.backup;
  d.text_chars = file.text_chars;
}

bool offered_to_hooks(App& app, const std::string& path) {
  const ImportDialogState& st = app.import_dialog;
  if (st.open_card_file_hook && st.open_card_file_hook(path)) return true;
  return st.open_document_hook && st.open_document_hook(path);
}

bool dialog_reads(std::string_view path) {
  const std::string ext = file_extension_lower(path);
  for (const char* kind : {".md", ".json", ".csv", ".tsv", ".txt"})
    if (ext == kind) return true;
  return false;
}

void info(App& app, const std::string& text) { app_show_toast(app.toasts, text, false, app.app_time); }

// The toast of an import: "Imported N cards", and the skipped ones in
// brackets after it.
std::string imported_text(int added, int skipped, bool cards) {
  std::string text = cards ? tr_count(added, "Imported %d card", "Imported %d cards")
                           : tr_count(added, "Imported %d question", "Imported %d questions");
  if (skipped > 0) {
    text += ' ';
    text += cards ? tr_count(skipped, "(%d already in the deck)", "(%d already in the deck)")
                  : tr_count(skipped, "(%d already in the quiz or incomplete)",
                             "(%d already in the quiz or incomplete)");
  }
  return text;
}

// Cards or questions added on the Store worker; the toast and the move to
// the deck or bank follow on the window's thread.
void start_import(App& app, ImportDialog& d, const std::string& name) {
  app.data_importing = true;
  auto work = [&store = app.store, cards = d.target == kImportToDeck, pairs = std::move(d.card_pairs),
               questions = std::move(d.questions), existing = d.existing_id, name,
               today = app.today](std::atomic<float>&) {
    auto done = std::make_unique<AppDataLoad>();
    int added = 0, skipped = 0;
    std::string id;
    try {
      added = cards ? deck_add_basic_cards(store, existing, pairs, today, &skipped, name, &id)
                    : records_add_questions(store, existing, questions, &skipped, name, &id);
      done->ok = true;
    } catch (const std::exception&) {
      done->ok = false;  // out of memory part way: what was added stays
    }
    done->finish = [cards, added, skipped, id](App& app, AppDataLoad& result) {
      app.data_importing = false;
      if (!result.ok) {
        app_show_toast(app.toasts, "The import couldn't finish - there wasn't enough memory.", true, app.app_time);
        return;
      }
      info(app, imported_text(added, skipped, cards));
      const auto& show = cards ? app.handoffs.show_deck : app.handoffs.show_bank;
      if (show && !id.empty()) show(app, id);
    };
    return done;
  };
  app_run_store_work(app, std::move(work));
}

// The buttons under the dialog: the action (disabled when it can't run) and
// "Cancel"; either closes the dialog.
void dialog_buttons(App& app, ImportDialog& d, const char* action, bool enabled) {
  ImGui::Spacing();
  const ImVec2 size(ui_em(8), 0);
  ImGui::BeginDisabled(!enabled || d.reading != nullptr);
  const bool act = ui_primary_button(action, size);
  ImGui::EndDisabled();
  ImGui::SameLine();
  const bool cancel = ui_button("Cancel", size);
  if (act) cardimport_dialog_apply(app);
  if (act || cancel) {
    reset(d);
    ImGui::CloseCurrentPopup();
  }
}

void backup_body(App& app, ImportDialog& d) {
  if (d.backup) {
    ui_text_wrapped_colored(ui_theme().text,
                            "Vardel Dedur backup. Its records will be merged in (newer versions win, nothing is "
                            "deleted).");
  } else {
    ui_text_wrapped_colored(ui_theme().danger, "This .json file isn't a Vardel Dedur backup.");
  }
  dialog_buttons(app, d, "Restore", d.backup);
}

void import_body(App& app, ImportDialog& d) {
  ui_radio_int("Flashcards", &d.target, kImportToDeck);
  ImGui::SameLine();
  ui_radio_int("Quiz questions", &d.target, kImportToBank);
  ImGui::SameLine();
  ui_radio_int("Note / reading", &d.target, kImportToNote);
  ImGui::Spacing();

  bool enabled = false;
  if (d.target == kImportToDeck) {
    ui_text(tr_count(static_cast<int>(d.card_pairs.size()), "%d card found", "%d cards found").c_str());
    ui_muted_textf("%s", "Format: one card per line, front,back (tab or ; separated also works).");
    TrOwnText own;
    for (size_t i = 0; i < d.card_pairs.size() && i < 4; ++i) {
      ui_textf("- %s  ->  %s", text_one_line(d.card_pairs[i].first, 40).c_str(),
               text_one_line(d.card_pairs[i].second, 40).c_str());
    }
    enabled = !d.card_pairs.empty();
  } else if (d.target == kImportToBank) {
    ui_text(tr_count(static_cast<int>(d.questions.size()), "%d question found", "%d questions found").c_str());
    ui_muted_textf("%s", "Format: question,option A,option B,...,answer letter,explanation (optional)");
    TrOwnText own;
    for (size_t i = 0; i < d.questions.size() && i < 4; ++i)
      ui_textf("- %s", text_one_line(d.questions[i].stem, 70).c_str());
    enabled = !d.questions.empty();
  } else {
    const int chars = static_cast<int>(std::min<int64_t>(d.text_chars, INT32_MAX));
    ui_text(tr_count(chars, "%d character of text", "%d characters of text").c_str());
    ui_text_wrapped_colored(ui_theme().text_muted,
                            "Saved as a note in Materials. From there the AI can turn it into flashcards or a quiz.");
    enabled = !text_trim_view(d.text).empty();
  }
  ImGui::Spacing();

  // 18 em, less in a narrow window, so that the label beside it shows.
  const float width = ui_fit_width(18, 7);
  if (d.target == kImportToNote) {
    ImGui::SetNextItemWidth(width);
    ui_input_string("Title", nullptr, d.new_name);
  } else {
    const bool deck = d.target == kImportToDeck;
    const std::string fresh = "New: " + d.new_name;
    ui_record_picker(app.store, deck ? "Deck" : "Quiz", deck ? "decks" : "banks", &d.existing_id, fresh.c_str(),
                     width);
    if (d.existing_id.empty()) {
      ImGui::SetNextItemWidth(width);
      ui_input_string("New name", nullptr, d.new_name);
    }
  }
  dialog_buttons(app, d, "Import", enabled);
}

}  // namespace

ImportDialog& cardimport_dialog_state(App& app) {
  if (!app.import_dialog.dialog) app.import_dialog.dialog = std::make_shared<ImportDialog>();
  return *app.import_dialog.dialog;
}

void cardimport_dialog_drop_files(App& app, const std::vector<std::string>& paths) {
  ImportDialogState& st = app.import_dialog;
  // A single file goes to the screen on show first.
  if (paths.size() == 1) {
    const std::string& path = paths.front();
    if (st.one_shot_drop_handler) {
      ImportDialogState::DropHandler handler = std::move(st.one_shot_drop_handler);
      st.one_shot_drop_handler = nullptr;
      if (handler(app, path)) return;
    }
    if (st.frame_drop_handler && st.frame_drop_handler(app, path)) return;
    if (st.screen_drop_handler && st.screen_drop_handler(app, path)) return;
  }
  // The first file that something takes is the only one used.
  for (const std::string& path : paths) {
    if (offered_to_hooks(app, path)) return;
    if (dialog_reads(path)) {
      cardimport_dialog_load_file(app, path);
      return;
    }
  }
  app_show_toast(app.toasts,
                 "Drop a document (PDF, Word, slides...) to read it, an Anki package, or a .csv, .txt, .md or "
                 "backup .json file to import it.",
                 true, app.app_time);
}

void cardimport_dialog_open_file(App& app, const std::string& path) {
  if (offered_to_hooks(app, path)) return;
  cardimport_dialog_load_file(app, path);
}

void cardimport_dialog_load_file(App& app, const std::string& path) {
  ImportDialog& d = cardimport_dialog_state(app);
  reset(d);
  d.open = true;
  d.path = path;
  auto read = std::make_shared<ImportDialogRead>();
  std::promise<ImportDialogFile> promise;
  read->result = promise.get_future();
  try {
    // Left to finish on its own when another file replaces it or the
    // program ends: it holds only copies.
    std::thread([promise = std::move(promise), path, reader = d.read_document]() mutable {
      promise.set_value(cardimport_dialog_read_file(path, reader));
    }).detach();
  } catch (const std::system_error&) {
    std::promise<ImportDialogFile> here;
    read->result = here.get_future();
    here.set_value(cardimport_dialog_read_file(path, d.read_document));
  }
  d.reading = std::move(read);
}

void cardimport_pick_file_button(App& app, const char* popup_id, const char* label) {
  if (ui_button(label)) {
    std::string path;
    if (app.platform.pick_document) {
      app.platform.pick_document();
    } else if (app_choose_document(app, path)) {
      if (!path.empty()) cardimport_dialog_open_file(app, path);
    } else {
      ImGui::OpenPopup(popup_id);
    }
  }
  // Beside the button, its foot level with the button's, so that it covers
  // neither the button nor what lies below; the narrow layout centres it.
  const ImVec2 button_max = ImGui::GetItemRectMax();
  const ImGuiStyle& style = ImGui::GetStyle();
  // The padding puts the field's row level with the button.
  const ImVec2 button_min = ImGui::GetItemRectMin();
  const ImVec2 padding(ui_em(0.5f), std::max(0.0f, (button_max.y - button_min.y - ImGui::GetFrameHeight()) / 2) +
                                        style.ItemSpacing.y / 2);
  if (ImGui::IsPopupOpen(popup_id)) {
    // Its two lines of text above the field; lower when they'd leave the window.
    const float height = 2 * padding.y + 2 * ImGui::GetTextLineHeightWithSpacing() + ImGui::GetFrameHeight();
    const float bottom = std::max(button_max.y + padding.y, ImGui::GetMainViewport()->WorkPos.y + height);
    ImGui::SetNextWindowPos(ImVec2(button_max.x + style.ItemSpacing.x, bottom), ImGuiCond_Always, ImVec2(0, 1));
  }
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
  const bool shown =
      ImGui::BeginPopup(popup_id, ui_popup_fit(ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoScrollbar));
  ImGui::PopStyleVar();
  if (!shown) return;
  ImportDialog& d = cardimport_dialog_state(app);
  ui_text("Import a .csv, .tsv, .txt, .md or backup .json file");
  ui_muted_textf("%s", "Tip: you can also drag a file onto the Vardel Dedur window.");
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  const float open_width = ImGui::CalcTextSize("Open").x + 2 * style.FramePadding.x;
  ImGui::SetNextItemWidth(std::min(ui_em(26), ui_fit_width(26, 0) - open_width - style.ItemSpacing.x));
  bool go = ui_input_string("##path", "Full path to the file", d.typed_path, ImGuiInputTextFlags_EnterReturnsTrue);
  ui_clipboard_menu(d.typed_path, ImGui::GetItemID(), true);
  ImGui::SameLine();
  go = ui_primary_button("Open") || go;
  if (go) {
    std::string typed = text_trim(d.typed_path);
    if (typed.size() >= 2 && typed.front() == '"' && typed.back() == '"') typed = typed.substr(1, typed.size() - 2);
    if (!typed.empty()) {
      d.typed_path.clear();
      ImGui::CloseCurrentPopup();
      cardimport_dialog_open_file(app, typed);
    }
  }
  ImGui::EndPopup();
}

void cardimport_dialog(App& app) {
  ImportDialog& d = cardimport_dialog_state(app);
  poll(d);
  const bool shown = ImGui::IsPopupOpen(kDialog);
  if (!d.open && !shown) return;
  if (d.open && !shown) ImGui::OpenPopup(kDialog);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowSize(ImVec2(std::min(ui_em(36), vp->WorkSize.x - ui_em(1)), 0));
  // Centred while it grows (a file read on a worker fills it a few frames
  // late), and no taller than the window: its content scrolls then.
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, vp->WorkSize.y - ui_em(1)));
  if (!ui_begin_modal(kDialog, &d.open, ImGuiWindowFlags_AlwaysAutoResize)) {
    if (!d.open) reset(d);  // closed by its close button: let the text go
    return;
  }
  if (!d.open) {
    // Escape closed it this frame.
    reset(d);
    ImGui::EndPopup();
    return;
  }
  {
    TrOwnText own;
    ui_text_wrapped_colored(ui_theme().text, d.path.c_str());
  }
  if (!d.error.empty()) ui_text_wrapped_colored(ui_theme().danger, d.error.c_str());
  if (d.reading) {
    ui_muted_textf("%s", "Reading the file...");
    dialog_buttons(app, d, "Import", false);
  } else if (d.target == kImportToBackup) {
    backup_body(app, d);
  } else {
    import_body(app, d);
  }
  ImGui::EndPopup();
}

void cardimport_dialog_apply(App& app) {
  ImportDialog& d = cardimport_dialog_state(app);
  if (d.reading) return;
  std::string name = text_trim(d.new_name);
  if (name.empty()) name = "Imported";
  switch (d.target) {
    case kImportToBackup:
      if (d.backup && app.handoffs.restore_backup) app.handoffs.restore_backup(app, d.path);
      break;
    case kImportToNote: {
      if (text_trim_view(d.text).empty()) break;
      json fields = {{"title", name}, {"body", std::move(d.text)}, {"subject_id", ""}};
      const std::string id = json_get_string(store_put(app.store, "notes", fields), "id");
      if (app.handoffs.open_note) app.handoffs.open_note(app, id);
      info(app, "Note imported");
      break;
    }
    default:
      if (app.data_loading) return;  // the store is another work's
      if (d.target == kImportToDeck ? d.card_pairs.empty() : d.questions.empty()) break;
      start_import(app, d, name);
      break;
  }
  reset(d);
}
