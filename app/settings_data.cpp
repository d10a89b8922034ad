// The Settings pages about the student's data: backup export and restore,
// and where the data folder is.
#include <imgui.h>

#include <cstdio>
#include <set>
#include <string>

#include "app/app.h"
#include "app/settings_screen.h"
#include "cards/upkeep.h"
#include "core/files.h"
#include "core/json_util.h"
#include "core/records.h"
#include "core/store.h"
#include "core/text.h"
#include "core/timeid.h"
#include "ui/clipboard_menu.h"
#include "ui/cards.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

void muted_wrapped(const char* text) { ui_text_wrapped_colored(ui_theme().text_muted, text); }

void spaced_separator() {
  ImGui::Spacing();
  ImGui::Separator();
  ImGui::Spacing();
}

// A text field bound to a std::string.
int resize_callback(ImGuiInputTextCallbackData* data) {
  // ImGui asks for room here when the text outgrows its buffer. BufTextLen leaves out the
  // terminating zero, as resize does, and resize may move the text, so Buf must be pointed at it
  // again.
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(static_cast<size_t>(data->BufTextLen));
    data->Buf = text->data();
  }
  return 0;
}

bool input_string(const char* label, const char* hint, std::string& text, ImGuiInputTextFlags flags) {
  // ImGui's buffer size counts the terminating zero, which capacity() doesn't, hence the + 1. The
  // callback reaches the string through &text.
  return ImGui::InputTextWithHint(label, hint, text.data(), text.capacity() + 1,
                                  flags | ImGuiInputTextFlags_CallbackResize, resize_callback, &text);
}

// Keys of the records that are live now.
std::set<std::string> live_keys(Store& s) {
  std::set<std::string> keys;
  for (const auto& [name, coll] : s.collections) {
    for (const auto& [id, rec] : coll) {
      // A deleted record can still sit in its collection, marked "deleted", so being present isn't
      // enough.
      if (rec.is_object() && !json_get_bool(rec, "deleted", false)) keys.insert(store_record_key(name, id));
    }
  }
  return keys;
}

bool all_still_live(Store& s, const std::set<std::string>& keys) {
  for (const std::string& key : keys) {
    // Split at the first slash: "cards/a/b" means id "a/b" in "cards", so a collection name can't
    // contain one.
    const size_t slash = key.find('/');
    if (!store_get(s, std::string_view(key).substr(0, slash), std::string_view(key).substr(slash + 1))) return false;
  }
  return true;
}

// The typed-path popup of the restore button, used when no file dialog can
// be shown.
void restore_popup(SettingsScreen& screen, App& app) {
  // EndPopup belongs only to a BeginPopup that returned true, so a closed popup leaves here.
  if (!ImGui::BeginPopup("restore", ui_popup_fit(ImGuiWindowFlags_NoTitleBar))) return;
  ui_text("Restore a backup");
  ImGui::SetNextItemWidth(ui_fit_width(28, 0));
  bool open = input_string("##path", "Full path to the file", screen.restore_path,
                           ImGuiInputTextFlags_EnterReturnsTrue);
  // GetItemID means the last item, so this must directly follow the field.
  ui_clipboard_menu(screen.restore_path, ImGui::GetItemID(), true);
  ImGui::BeginDisabled(settings_clean_typed_path(screen.restore_path).empty());
  open |= ui_primary_button("Open");
  ImGui::EndDisabled();
  // Enter in the field gets past the disabled button, so the empty path is checked again.
  if (open && !settings_clean_typed_path(screen.restore_path).empty()) {
    BackupRestoreResult result = settings_restore_backup(app, settings_clean_typed_path(screen.restore_path));
    app_show_toast(app.toasts, result.message, !result.ok, app.app_time);
    if (result.ok) {
      screen.restore_path.clear();
      screen.restore_message.clear();
      ImGui::CloseCurrentPopup();
    } else {
      // A failure keeps the popup open and the typed path in it, so the path can be corrected.
      screen.restore_message = result.message;
    }
  }
  if (!screen.restore_message.empty()) ui_text_wrapped_colored(ui_theme().danger, screen.restore_message.c_str());
  ImGui::EndPopup();
}

}  // namespace

// The name holds the day alone, so a second export on the same day goes to the same path.
std::string settings_backup_path(App& app) {
  return app_exports_folder(app) + "/vizivudader-backup-" + day_to_text(app.today) + ".json";
}

bool settings_export_backup(App& app) {
  const std::string path = settings_backup_path(app);
  // The same text as "data.json", written through a temporary file.
  if (!file_write_atomic(path, json_dump(store_to_json(app.store), 1))) {
    app_show_toast(app.toasts, "Couldn't write " + path, true, app.app_time);
    return false;
  }
  app_notify_saved(app, path, "application/json");
  return true;
}

std::string settings_clean_typed_path(const std::string& text) {
  std::string path = text_trim(text);
  // A quoted path loses one pair of quotes, then the spaces inside them. The size check keeps a
  // lone quote from counting as both ends; it stays as typed.
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = text_trim(path.substr(1, path.size() - 2));
  return path;
}

// Both failures return before the store is touched, as their messages promise. After that comes
// the merge, then a tidy-up tried on a copy, and the result carries the count and a message for
// the caller's toast.
BackupRestoreResult settings_restore_backup(App& app, const std::string& path) {
  BackupRestoreResult result;
  std::string text;
  if (!file_read_all(path, text)) {
    result.message = "Couldn't read " + path + " - nothing was changed.";
    return result;
  }
  const json document = json_parse_safe(text, 200);
  text.clear();
  const auto collections = document.find("collections");  // end() for a non-object
  if (!document.is_object() || collections == document.end() || !collections->is_object()) {
    result.message = "That file isn't a Vardel Dedur backup, or it is damaged - nothing was changed.";
    return result;
  }

  // Taken before the merge, since afterwards the earlier state is gone.
  const std::set<std::string> live_before = live_keys(app.store);
  result.restored = store_merge_document(app.store, document);
  // Tidy up as after a sync: children of deleted parents go, built-in records
  // are made. Done only when it leaves every record that was live before the
  // restore live, so that a restore never deletes anything.
  Store tidied = app.store;
  records_sweep_orphans(tidied);
  records_upkeep(tidied, app.settings.new_per_day);
  // One lost key drops the whole tidy-up, while the merge stays. If the sweep took 2 of 500 live
  // records, the built-in records made in the copy would be dropped with it.
  if (all_still_live(tidied, live_before)) app.store = tidied;
  // A count of 0 is still a success and reads "Restored 0 records from the backup".
  result.ok = true;
  char line[96];
  std::snprintf(line, sizeof line,
                result.restored == 1 ? "Restored %d record from the backup" : "Restored %d records from the backup",
                result.restored);
  result.message = line;
  return result;
}

void settings_copy_data_path(App& app) {
  ImGui::SetClipboardText(app.data_dir.c_str());
  app_show_toast(app.toasts, "Copied.", false, app.app_time);
}

void settings_screen_backup_page(SettingsScreen& screen, App& app) {
  ui_card_begin("backup");
  ui_text("Make a backup");
  muted_wrapped("Everything - cards, quizzes, plans, notes - in one file you can keep or send.");
  if (ui_primary_button("\xEE\x82\xB6  Export backup")) settings_export_backup(app);  // U+E0B6

  spaced_separator();
  ui_text("Restore a backup");
  muted_wrapped("Restoring merges the backup in: newer versions win, nothing is deleted.");
  if (ui_button("Restore a backup...")) {
    std::string path;
    if (app_choose_document(app, path)) {
      BackupRestoreResult result = settings_restore_backup(app, path);
      app_show_toast(app.toasts, result.message, !result.ok, app.app_time);
    } else {
      // Clears the error of an earlier try; the typed path is kept.
      screen.restore_message.clear();
      ImGui::OpenPopup("restore");
    }
  }
  // Called whenever the page is drawn, not just after the click, because ImGui keeps a popup open
  // only while it is submitted each frame. It stays inside the card with OpenPopup, so that both
  // use the same id.
  restore_popup(screen, app);

  spaced_separator();
  ui_text("Backups made for you");
  muted_wrapped(
      "Vardel Dedur keeps a copy of your data each day, for the last 7 days, in the backups folder inside Where "
      "your data is kept.");
  ui_card_end();
}

void settings_screen_data_folder_page(SettingsScreen&, App& app) {
  ui_card_begin("folder");
  muted_wrapped("Everything is saved here on this device, whether you sync or not.");
  ui_text_ex(app.data_dir.c_str(), nullptr, true);
  ImGui::Spacing();
  // The spaces end the last hex escape; without them the C of Copy would be read as part of it.
  if (ui_button("\xEE\x82\xA2  Copy the path")) settings_copy_data_path(app);  // U+E0A2
  ImGui::SameLine();
  if (ui_ghost_button("\xEE\x89\x87  Open the folder")) app_open_external(app, app.data_dir);  // U+E247
  ui_card_end();
}
