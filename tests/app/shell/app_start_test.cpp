// Start-up (data folder, lock, settings repairs, "data.json", fonts), the
// style, the first-run test and shutdown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ai/assistant/engine.h"
#include "app/app.h"
#include "app/shell/app_run.h"
#include "app/shell/screens.h"
#include "app/shell/settings_screen.h"
#include "core/files.h"
#include "core/json_util.h"
#include "core/timeid.h"
#include "docs/library.h"
#include "support/test_support.h"
#include "ui/theme.h"

using ::testing::ElementsAre;

namespace fs = std::filesystem;

namespace {

// The toast texts are compared in full, so a changed wording in the program has to be changed here
// too. They come in pairs: one text for when a copy could be kept, and one for when it couldn't
// and the file on disk is the only one left.
const char kBrokenToast[] = "Your data file couldn't be read; a copy was kept next to it.";
const char kBlockedToast[] =
    "Your data file couldn't be read, and no copy of it could be kept. It stays as it is until you change "
    "something.";
const char kDamagedToast[] =
    "Some records in your data file couldn't be read and were left out; a copy of the file was kept next to it.";
const char kDamagedBlockedToast[] =
    "Some records in your data file couldn't be read and were left out, and no copy of the file could be kept. It "
    "stays as it is until you change something.";
const char kSettingsResetToast[] =
    "Your settings file couldn't be read, so your settings were reset; a copy of it was kept next to it.";
const char kSettingsResetBlockedToast[] =
    "Your settings file couldn't be read, so your settings were reset, and no copy of it could be kept.";

// With IniFilename null, ImGui neither reads nor writes its layout file in the working folder. The
// display size and the texture flag are what a real backend would set; NewFrame needs them to run
// without a window.
void new_ui_context() {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1280, 800);
  io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
}

// The names in a folder that begin with the prefix.
std::vector<std::string> names_with_prefix(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    // With a start position of 0, rfind can match at the very beginning of the name and nowhere
    // else, so this is a plain prefix test. The names come out in no fixed order; sort them when
    // the order matters.
    if (name.rfind(prefix, 0) == 0) out.push_back(name);
  }
  return out;
}

// A UI context, a data folder named by VIZIVUDADER_DATA_DIR (not created yet)
// and a program folder without fonts.
class StartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The context has to exist before app_start, which loads fonts into it and sets the style. The
    // folder in data is just a path at this point: a test that puts files there first calls
    // file_make_dir(data), and the others leave that to app_start.
    new_ui_context();
    data = root.file("data");
    setenv("VIZIVUDADER_DATA_DIR", data.c_str(), 1);
  }
  // The locals of a test body are gone by now, so an App is destroyed while its UI context still
  // exists. Tests that point the variable at another folder need no clean-up of their own, since
  // it is unset here in any case.
  void TearDown() override {
    unsetenv("VIZIVUDADER_DATA_DIR");
    ImGui::DestroyContext();
  }

  // Runs one whole UI frame around app_frame. The time is whatever the test passes, so autosaves
  // and other timed work can be reached by jumping ahead, with no real waiting; DeltaTime is set
  // since ImGui wants a positive step.
  void frame(App& app, double now) {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    app_frame(app, now);
    ImGui::Render();
  }

  std::string in_data(const std::string& name) const { return data + "/" + name; }

  TempDir root;
  TempDir program;
  std::string data;
};

TEST_F(StartTest, FreshFolderGetsSettingsWithADeviceIdAtOnce) {
  App app;
  ASSERT_TRUE(app_start(app, program.path()));
  EXPECT_EQ(app.data_dir, data);
  EXPECT_EQ(app.data_path, in_data("data.json"));
  EXPECT_EQ(app.settings_path, in_data("settings.json"));
  EXPECT_EQ(app.lock.path, in_data("vizivudader.lock"));
  EXPECT_TRUE(app.lock_warning.empty());
  EXPECT_TRUE(app.toasts.items.empty());

  // The id is twelve lowercase hex digits. It is compared with the one in the saved file because
  // an id that lived in memory alone would be replaced by another at the next start.
  EXPECT_TRUE(std::regex_match(app.settings.device_id, std::regex("[0-9a-f]{12}")));
  json saved = json_parse_safe(read_file_raw(app.settings_path), 200);
  EXPECT_EQ(json_get_string(saved, "device_id"), app.settings.device_id);
  EXPECT_EQ(app.settings.server_url, kDefaultServerUrl);

  EXPECT_FALSE(file_exists(app.data_path));  // start-up itself doesn't save the data
  EXPECT_EQ(app.today, day_today());
  // ScreensAndSavesWaitWhileTheDataFileIsRead expects the same number, so a screen added to the
  // program changes both tests.
  EXPECT_EQ(app.screens.size(), 13u);
}

TEST_F(StartTest, DataFolderThatCantBeMadeFailsStart) {
  // A plain file stands where the folder should be, so no folder can be made at that path. The
  // start has to report this by returning false, and must not be left holding a lock.
  write_file_raw(root.file("plain"), "a file, not a folder");
  setenv("VIZIVUDADER_DATA_DIR", root.file("plain").c_str(), 1);
  App app;
  EXPECT_FALSE(app_start(app, program.path()));
  EXPECT_TRUE(app.lock.path.empty());
}

TEST_F(StartTest, SettingsRepairedOnEveryStart) {
  struct Case {
    const char* server_in;
    const char* server_out;
    int provider_in;
    int provider_out;
  };
  // A blank or empty address becomes the default one, and an address of the user's own stays.
  // Providers 1 and 2 go back to 0 while 3 is kept, so the third case shows that the number isn't
  // simply reset. The key, the base address and the tts values are cleared in all three cases.
  const Case cases[] = {
      {"   ", kDefaultServerUrl, 2, 0},
      {"", kDefaultServerUrl, 1, 0},
      {"https://own.example", "https://own.example", 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server_in);
    TempDir folder;
    setenv("VIZIVUDADER_DATA_DIR", folder.path().c_str(), 1);
    // The repairs are made to the settings in memory. The file has to equal this text byte for
    // byte at the end, which is why it is kept in a variable, and why the same repairs are due
    // again at the next start.
    const std::string text = json_dump(json{{"server_url", c.server_in},
                                            {"ai_provider", c.provider_in},
                                            {"ai_key", "sk-secret"},
                                            {"ai_base_url", "https://ai.example"},
                                            {"tts_provider", 1},
                                            {"tts_key", "k"},
                                            {"tts_base_url", "https://tts.example"},
                                            {"tts_model", "m"},
                                            {"device_id", "0123456789ab"}},
                                       -1);
    write_file_raw(folder.file("settings.json"), text);
    App app;
    ASSERT_TRUE(app_start(app, program.path()));
    EXPECT_EQ(app.settings.server_url, c.server_out);
    EXPECT_EQ(app.settings.ai_provider, c.provider_out);
    EXPECT_EQ(app.settings.ai_key, "");
    EXPECT_EQ(app.settings.ai_base_url, "");
    EXPECT_EQ(app.settings.tts_provider, 0);
    EXPECT_EQ(app.settings.tts_key, "");
    EXPECT_EQ(app.settings.tts_base_url, "");
    EXPECT_EQ(app.settings.tts_model, "");
    EXPECT_EQ(app.settings.device_id, "0123456789ab");
    // With a device id already there, start-up doesn't write the file.
    EXPECT_EQ(read_file_raw(folder.file("settings.json")), text);
  }
}

TEST_F(StartTest, UnreadableDataFileIsCopiedAsideAndKept) {
  // Also a large file whose one bad record comes last, when the load has
  // parsed most of it and given its memory back.
  std::string large = "{\"collections\": {\"cards\": [";
  // Each record takes about 49 bytes, so the 40000 of them make a text of about 2 MB.
  for (int i = 0; i < 40000; ++i) large += "{\"id\": \"c" + std::to_string(i) + "\", \"front\": \"a card of the deck\"},\n";
  // The comma before the closing brace is what makes this record invalid JSON; everything before
  // it parses.
  large += "{\"id\": \"bad\",}]}}";
  // An empty file, an object cut short, valid JSON that isn't an object, and the large text: all
  // four have to end the same way, with one copy, one toast and an empty store.
  for (const std::string& bytes : {std::string(), std::string("{\"collections\": {"), std::string("[1, 2]"), large}) {
    SCOPED_TRACE(bytes.substr(0, 40));
    TempDir folder;
    setenv("VIZIVUDADER_DATA_DIR", folder.path().c_str(), 1);
    write_file_raw(folder.file("data.json"), bytes);
    // A full set of older daily copies, none of today.
    ASSERT_TRUE(file_make_dir(folder.file("backups")));
    for (int day = 1; day <= 8; ++day)
      write_file_raw(folder.file("backups/data-2020-01-0" + std::to_string(day) + ".json"), "old");
    // The copy's name ends in a time in milliseconds. Reading the clock before the start and again
    // after it gives that number a lower and an upper bound.
    const int64_t before = time_now_ms();
    App app;
    ASSERT_TRUE(app_start(app, program.path()));
    app_wait_until_loaded(app);

    const std::vector<std::string> copies = names_with_prefix(folder.path(), "data.json.broken-");
    ASSERT_EQ(copies.size(), 1u);
    const std::string ms = copies[0].substr(std::string("data.json.broken-").size());
    ASSERT_TRUE(std::regex_match(ms, std::regex("[0-9]+")));
    EXPECT_GE(std::stoll(ms), before);
    EXPECT_LE(std::stoll(ms), time_now_ms());
    EXPECT_EQ(read_file_raw(folder.file(copies[0])), bytes);

    ASSERT_EQ(app.toasts.items.size(), 1u);
    EXPECT_EQ(app.toasts.items[0].text, kBrokenToast);
    EXPECT_TRUE(app.toasts.items[0].error);
    EXPECT_EQ(store_count(app.store, "decks"), 0);  // no first-run samples over a broken file

    // Start-up's own records are no reason to write the empty store over it.
    EXPECT_TRUE(app.data_save_blocked);
    EXPECT_FALSE(app.store.changed);
    // The save is asked for while data_save_blocked is set and store.changed is false, so it must
    // leave the file alone. The wait comes before the file is read, so that a write still under
    // way can't go unnoticed.
    app_save_data(app);
    app_wait_for_save(app);
    EXPECT_EQ(read_file_raw(app.data_path), bytes);

    // The student's first change is saved, but this store takes no daily copy
    // and pushes none of the older ones out.
    json deck = {{"name", "Biology"}};
    store_put(app.store, "decks", deck);
    app_save_data(app);
    app_wait_for_save(app);
    EXPECT_NE(read_file_raw(app.data_path).find("Biology"), std::string::npos);
    // Counting isn't enough here: if today's copy were added and the oldest one removed, there
    // would still be 8 files. Reading "old" from each of them shows that none was replaced.
    const std::vector<std::string> backups = names_with_prefix(folder.file("backups"), "data-");
    EXPECT_EQ(backups.size(), 8u);
    for (const std::string& name : backups) EXPECT_EQ(read_file_raw(folder.file("backups/" + name)), "old");
  }
}

// Every name the copy could take in the next seconds is already used.
void occupy_broken_copy_names(const std::string& folder, const std::string& prefix = "data.json.broken-") {
  // Makes 5000 files, one for each millisecond of the next five seconds. The program has to try
  // its copy within that time, so call this right before app_start; later than that it would find
  // a free name, and the test would no longer show the blocked case.
  const int64_t now = time_now_ms();
  for (int64_t t = now; t < now + 5000; ++t) write_file_raw(folder + "/" + prefix + std::to_string(t), "taken");
}

// Goes through two starts on the same file. The first ends in a shutdown, which normally saves but
// has to leave the file as it is. The second asks for a save directly, then makes a change, and
// that change is what lifts the block.
TEST_F(StartTest, UnreadableDataFileWithoutACopyIsKeptEvenAtShutdown) {
  ASSERT_TRUE(file_make_dir(data));
  write_file_raw(in_data("data.json"), "garbage");
  occupy_broken_copy_names(data);
  {
    App app;
    ASSERT_TRUE(app_start(app, program.path()));
    app_wait_until_loaded(app);
    ASSERT_EQ(app.toasts.items.size(), 1u);
    EXPECT_EQ(app.toasts.items[0].text, kBlockedToast);
    EXPECT_TRUE(app.toasts.items[0].error);
    EXPECT_TRUE(app.data_save_blocked);
    EXPECT_FALSE(app.store.changed);  // start-up's own records don't count
    // A frame gives the program's own regular work a chance to mark the store as changed. If it
    // did, the shutdown below would take that for a change by the student and write over the file.
    frame(app, 3.0);
    EXPECT_FALSE(app.store.changed);
    app_shutdown(app);
    EXPECT_EQ(read_file_raw(in_data("data.json")), "garbage");
  }
  // No copy was overwritten either.
  for (const std::string& name : names_with_prefix(data, "data.json.broken-"))
    ASSERT_EQ(read_file_raw(in_data(name)), "taken") << name;

  // The first App and its lock are gone, so this start gets the folder for itself. The names taken
  // above still have to cover this moment; the assertion on data_save_blocked stops the test if
  // they don't.
  App app;
  ASSERT_TRUE(app_start(app, program.path()));
  app_wait_until_loaded(app);
  ASSERT_TRUE(app.data_save_blocked);
  app_save_data(app);
  app_wait_for_save(app);
  EXPECT_EQ(read_file_raw(in_data("data.json")), "garbage");
  // The student's first change is saved as usual.
  json deck = {{"name", "Biology"}};
  store_put(app.store, "decks", deck);
  app_save_data(app);
  app_wait_for_save(app);
  EXPECT_NE(read_file_raw(in_data("data.json")).find("Biology"), std::string::npos);
  // A save made for a real change also clears the flag, so the saves after it are ordinary ones.
  EXPECT_FALSE(app.data_save_blocked);
}

// A data file with records in their newer and older versions and some that
// don't fit, each left out at load: the file is kept aside before any save.
const char kDamagedData[] = R"({"collections": {
  "decks": [{"id": "d1", "name": "Biology", "updated_at": 20}, 7, {"name": "no id"},
            {"id": "d1", "name": "Biolo", "updated_at": 10}],
  "banks": "not a list",
  "cards": [{"id": "c1", "front": "old", "updated_at": 5}, {"id": "c1", "front": "new", "updated_at": 9}]
}, "sync_cursor": 0})";

// In kDamagedData, d1 comes twice and the version with updated_at 20 wins over the one with 10,
// although it stands first; c1 comes with 5 and 9, and 9 wins, although it stands last. The number
// 7 and the deck without an id don't fit, nor does the text in place of the list of banks. One
// deck is left, so the file counts as damaged and not as unreadable.
TEST_F(StartTest, DamagedDataFileIsCopiedAsideBeforeTheNextSave) {
  ASSERT_TRUE(file_make_dir(data));
  write_file_raw(in_data("data.json"), kDamagedData);
  const int64_t before = time_now_ms();
  App app;
  ASSERT_TRUE(app_start(app, program.path()));
  app_wait_until_loaded(app);

  const std::vector<std::string> copies = names_with_prefix(data, "data.json.damaged-");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_GE(std::stoll(copies[0].substr(std::string("data.json.damaged-").size())), before);
  EXPECT_EQ(read_file_raw(in_data(copies[0])), kDamagedData);
  EXPECT_EQ(read_file_raw(in_data("data.json")), kDamagedData);  // nothing saved yet
  // The two kinds of copy have prefixes of their own. A file that parses but loses records must
  // give a damaged copy and no broken one.
  EXPECT_TRUE(names_with_prefix(data, "data.json.broken-").empty());

  ASSERT_EQ(app.toasts.items.size(), 1u);
  EXPECT_EQ(app.toasts.items[0].text, kDamagedToast);
  EXPECT_EQ(json_get_string(*store_get(app.store, "decks", "d1"), "name"), "Biology");
  EXPECT_EQ(json_get_string(*store_get(app.store, "cards", "c1"), "front"), "new");
  EXPECT_EQ(store_count(app.store, "decks"), 1);  // no first-run samples
  EXPECT_EQ(store_get(app.store, "decks", "sample-deck"), nullptr);

  // With its copy kept, the file is saved over as usual.
  EXPECT_FALSE(app.data_save_blocked);
  json deck = {{"name", "Chemistry"}};
  store_put(app.store, "decks", deck);
  app_save_data(app);
  app_wait_for_save(app);
  EXPECT_NE(read_file_raw(in_data("data.json")).find("Chemistry"), std::string::npos);
  // The save replaced data.json and not the copy, which still has the records that were left out
  // at load.
  EXPECT_EQ(read_file_raw(in_data(copies[0])), kDamagedData);
}

// A data file left as it is gets one copy, however often the program starts
// on it; the notice shows at every start. Written again, it gets another.
TEST_F(StartTest, UnreadableOrDamagedDataFileIsCopiedOnceOverStarts) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string edited;  // before the third start
    const char* prefix;
    const char* toast;
  };
  // "garbage" and "GARBAGE" both have 7 bytes, so comparing sizes wouldn't show that the file is a
  // new one. The damaged text is changed by one added newline instead, which leaves its records as
  // they were.
  const Case cases[] = {
      {"unreadable", "garbage", "GARBAGE", "data.json.broken-", kBrokenToast},  // the same size
      {"damaged", kDamagedData, std::string(kDamagedData) + "\n", "data.json.damaged-", kDamagedToast},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    setenv("VIZIVUDADER_DATA_DIR", folder.path().c_str(), 1);
    write_file_raw(folder.file("data.json"), c.bytes);
    // Start 1 makes the copy. Start 2 finds the same bytes and adds none, but still shows its
    // toast. Start 3 finds edited bytes and makes a second copy.
    for (int start = 1; start <= 3; ++start) {
      SCOPED_TRACE(start);
      if (start == 3) write_file_raw(folder.file("data.json"), c.edited);
      // Destroyed at the end of each round, which gives the lock back before the next start asks
      // for it.
      App app;
      ASSERT_TRUE(app_start(app, program.path()));
      app_wait_until_loaded(app);
      ASSERT_EQ(app.toasts.items.size(), 1u);
      EXPECT_EQ(app.toasts.items[0].text, c.toast);
      std::vector<std::string> copies = names_with_prefix(folder.path(), c.prefix);
      // A folder is listed in no fixed order. The names differ only in their milliseconds, which
      // have the same number of digits, so sorting by text puts the older copy first.
      std::sort(copies.begin(), copies.end());
      ASSERT_EQ(copies.size(), start < 3 ? 1u : 2u);
      EXPECT_EQ(read_file_raw(folder.file(copies[0])), c.bytes);
      if (start == 3) {
        EXPECT_EQ(read_file_raw(folder.file(copies[1])), c.edited);
      }
    }
  }
}

// Everything a start, a save, the day's backup, an export, a kept copy and
// the document library write is the owner's only, whatever the umask.
TEST_F(StartTest, NewDataFolderIsOwnerOnly) {
  const std::string outside = root.file("notes.txt");  // a document of the student's
  write_file_raw(outside, "lecture notes");
  // 0640 is neither what umask 022 gives a new file (0644) nor what the program gives its own
  // (0600), so either kind of change to this document would show in the last check.
  ASSERT_EQ(::chmod(outside.c_str(), 0640), 0);
  // The parents don't exist either, so start-up has to make the whole path. The modes are checked
  // from the last folder down.
  const std::string folder = root.file("home/share/data");
  setenv("VIZIVUDADER_DATA_DIR", folder.c_str(), 1);
  // With this umask, files made with the usual rights would come out as 0644 and folders as 0755.
  // The 0600 and 0700 expected below therefore have to come from the program itself.
  const mode_t old_mask = ::umask(022);
  {
    App app;
    ASSERT_TRUE(app_start(app, program.path()));
    app_wait_until_loaded(app);
    // The steps from here on produce the kinds of file listed near the end: the save and the
    // shutdown give data.json and the day's backup, the export fills exports, and the library
    // fills reader. Opening the document a second time, after an edit, is what gives
    // reader/versions its file.
    json deck = {{"name", "Biology"}};
    store_put(app.store, "decks", deck);
    app_save_data(app);
    app_wait_for_save(app);
    EXPECT_TRUE(settings_export_backup(app));
    Library lib;
    library_open(lib, app.data_dir);
    Document doc;
    LibraryEntry entry;
    ASSERT_TRUE(library_open_file(lib, outside, doc, entry, nullptr));
    write_file_raw(outside, "lecture notes, edited");  // the older text becomes a kept version
    ASSERT_TRUE(library_open_file(lib, outside, doc, entry, nullptr));
    app_shutdown(app);
  }
  // An unreadable file makes the next start keep a copy aside, the one kind that the run above
  // couldn't produce.
  write_file_raw(folder + "/data.json", "garbage");
  App app;  // holds the lock while the folder is looked at
  ASSERT_TRUE(app_start(app, program.path()));
  app_wait_until_loaded(app);
  ::umask(old_mask);

  std::vector<std::string> files;
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(e.path(), folder).string();
    // lstat looks at the entry itself, not at what a link leads to. Masking with 0777 leaves the
    // rights and drops the file type, which S_ISDIR reads separately.
    ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, S_ISDIR(st.st_mode) ? 0700u : 0600u) << name;
    if (!S_ISDIR(st.st_mode)) files.push_back(name);
  }
  // Each kind of file was there to be looked at.
  for (const char* kind : {"data\\.json", "data\\.json\\.broken-[0-9]+", "settings\\.json", "vizivudader\\.lock",
                           "backups/data-[0-9-]+\\.json", "exports/vizivudader-backup-[0-9-]+\\.json",
                           "reader/library\\.json", "reader/[0-9a-f]{16}\\.json",
                           "reader/versions/[0-9a-f]{16}/[0-9]+-[0-9]+\\.json"}) {
    // The pattern has to fit the whole relative path, so data.json isn't found by way of
    // data.json.broken-1. Without this check, a kind of file that was no longer written would pass
    // the mode test above unnoticed.
    const std::regex re(kind);
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const std::string& f) { return std::regex_match(f, re); }))
        << kind;
  }
  // Opening a document from outside the data folder reads it and must not tighten its rights.
  EXPECT_EQ(::stat(outside.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A folder made by an older version, or by hand, is tightened at start: the
// folder, the program's files and its folders. What the student put there of
// their own, and what a link leads to, are left alone.
TEST_F(StartTest, OpenDataFolderIsTightenedAtStart) {
  const std::string outside = root.file("outside.txt");
  const std::string shared = root.file("shared.txt");  // a second name inside the data folder
  const std::string outside_folder = root.file("outside");
  write_file_raw(outside, "the student's");
  write_file_raw(shared, "the student's");
  ASSERT_EQ(::mkdir(outside_folder.c_str(), 0755), 0);
  const std::string folder = root.file("old");
  // The first entry is empty and stands for the folder itself. The order matters, since mkdir
  // makes one level at a time and needs the parent to be there.
  for (const char* sub : {"", "/reader", "/reader/versions", "/reader/versions/0123456789abcdef", "/backups",
                          "/mine"})
    ASSERT_EQ(::mkdir((folder + sub).c_str(), 0755), 0) << sub;
  // The last two are the student's own: a file in a folder that the program doesn't use, and one
  // beside the program's files under a name that isn't the program's. The others have names that
  // the program gives its files.
  for (const char* name : {"data.json", "settings.json", "data.json.broken-1", "reader/0123456789abcdef.json",
                           "reader/versions/0123456789abcdef/1-2.json", "backups/data-2020-01-01.json",
                           "mine/plan.txt", "essay.txt"})
    write_file_raw(folder + "/" + name, "{}");
  fs::create_symlink(outside, folder + "/link.txt");
  fs::create_directory_symlink(outside_folder, folder + "/reader/linked");
  // A hard link is a second name for the same file, with one set of rights. A chmod on the name
  // inside the data folder would therefore show on the file outside, where the test looks for it.
  fs::create_hard_link(shared, folder + "/shared.txt");
  // The rights are set with chmod because the umask takes bits away from those given to mkdir and
  // to newly written files.
  for (const std::string& path : {outside, shared, outside_folder})
    ASSERT_EQ(::chmod(path.c_str(), path == outside_folder ? 0755 : 0644), 0);
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    // chmod follows links, so a symlink is skipped here to leave its target alone. The hard-linked
    // file was given its rights in the loop above.
    if (!fs::is_symlink(e.symlink_status()) && e.path().filename() != "shared.txt") {
      ASSERT_EQ(::chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644), 0);
    }
  }
  // The walk gives what is in the folder but not the folder itself, so that one is done
  // separately.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);

  setenv("VIZIVUDADER_DATA_DIR", folder.c_str(), 1);
  App app;
  ASSERT_TRUE(app_start(app, program.path()));
  app_wait_until_loaded(app);
  // Gives 0 for a path that can't be looked at. No check below expects 0, so a file that went
  // missing fails instead of passing.
  auto mode = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
  };
  EXPECT_EQ(mode(folder), 0700u);
  for (const char* name : {"reader", "reader/versions", "reader/versions/0123456789abcdef", "backups"})
    EXPECT_EQ(mode(folder + "/" + name), 0700u) << name;
  for (const char* name : {"data.json", "settings.json", "data.json.broken-1", "reader/0123456789abcdef.json",
                           "reader/versions/0123456789abcdef/1-2.json", "backups/data-2020-01-01.json"})
    EXPECT_EQ(mode(folder + "/" + name), 0600u) << name;
  EXPECT_EQ(mode(folder + "/mine"), 0755u);
  EXPECT_EQ(mode(folder + "/mine/plan.txt"), 0644u);
  EXPECT_EQ(mode(folder + "/essay.txt"), 0644u);
  // These three can be reached from inside the data folder, by a symlink or a hard link, so a
  // start that followed links while tightening would change them.
  EXPECT_EQ(mode(outside), 0644u);
  EXPECT_EQ(mode(shared), 0644u);
  EXPECT_EQ(mode(outside_folder), 0755u);

  // A folder shared by design (the sticky bit, as /tmp has) keeps its rights;
  // the program's files in it are still made its own.
  const std::string sticky = root.file("sticky");
  ASSERT_EQ(::mkdir(sticky.c_str(), 0755), 0);
  // Set by chmod so that the umask has no say and the sticky bit is surely there.
  ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
  write_file_raw(sticky + "/data.json", "{}");
  ASSERT_EQ(::chmod((sticky + "/data.json").c_str(), 0644), 0);
  setenv("VIZIVUDADER_DATA_DIR", sticky.c_str(), 1);
  // The first App is still open on its own folder. This one uses another folder with a lock file
  // of its own, so the two don't meet.
  App in_sticky;
  ASSERT_TRUE(app_start(in_sticky, program.path()));
  app_wait_until_loaded(in_sticky);
  struct stat st {};
  ASSERT_EQ(::stat(sticky.c_str(), &st), 0);
  // The mask is 07777 and not 0777 as elsewhere, so that the sticky bit is compared as well.
  EXPECT_EQ(st.st_mode & 07777, 01777u);
  EXPECT_EQ(mode(sticky + "/data.json"), 0600u);
}

TEST_F(StartTest, DamagedDataFileWithoutACopyIsKeptUntilAChange) {
  ASSERT_TRUE(file_make_dir(data));
  write_file_raw(in_data("data.json"), kDamagedData);
  // With these names taken no copy can be kept, so the save is blocked even though d1 and c1 did
  // load. Writing the store now would drop the records that didn't fit, with nothing left to get
  // them back from.
  occupy_broken_copy_names(data, "data.json.damaged-");
  App app;
  ASSERT_TRUE(app_start(app, program.path()));
  app_wait_until_loaded(app);
  ASSERT_EQ(app.toasts.items.size(), 1u);
  EXPECT_EQ(app.toasts.items[0].text, kDamagedBlockedToast);
  EXPECT_TRUE(app.data_save_blocked);
  EXPECT_FALSE(app.store.changed);
  app_save_data(app);
  app_wait_for_save(app);
  EXPECT_EQ(read_file_raw(in_data("data.json")), kDamagedData);
}

// Samples go only into a folder that had no data file: a file that loads
// empty, or loses everything at load, gets none.
TEST_F(StartTest, DataFileThatLoadsEmptyGetsNoSamples) {
  // Both texts are objects with "collections", so neither counts as unreadable. In the second, 1
  // isn't a record and the other entry has no id, so decks ends up empty just as in the first. An
  // empty store alone must therefore not bring the samples.
  for (const char* text : {R"({"collections": {}})", R"({"collections": {"decks": [1, {"name": "x"}]}})"}) {
    SCOPED_TRACE(text);
    TempDir folder;
    setenv("VIZIVUDADER_DATA_DIR", folder.path().c_str(), 1);
    write_file_raw(folder.file("data.json"), text);
    App app;
    ASSERT_TRUE(app_start(app, program.path()));
    app_wait_until_loaded(app);
    EXPECT_EQ(store_count(app.store, "decks"), 0);
    EXPECT_EQ(store_count(app.store, "cards"), 0);
  }
}

// A settings file that is there but can't be used is copied aside, owner-only,
// before the defaults are saved over it.
TEST_F(StartTest, UnreadableSettingsAreCopiedAsideAndReset) {
  // The object is never closed, so none of it may be used: daily_goal has to be the default 60 and
  // not 90, and the token has to be empty. The other three are an array, a string and an empty
  // file, none of which is a settings object.
  const std::string secret = R"({"token": "tok-secret", "calendar_secrets": {"c": "pw"}, "daily_goal": 90,)";
  for (const std::string& text : {secret, std::string("[1, 2]"), std::string("\"x\""), std::string("")}) {
    SCOPED_TRACE(text);
    TempDir folder;
    setenv("VIZIVUDADER_DATA_DIR", folder.path().c_str(), 1);
    write_file_raw(folder.file("settings.json"), text);
    ::chmod(folder.file("settings.json").c_str(), 0600);
    const int64_t before = time_now_ms();
    // No wait for the load is needed here: the settings have been read, copied aside and saved
    // anew by the time app_start returns.
    App app;
    ASSERT_TRUE(app_start(app, program.path()));

    const std::vector<std::string> copies = names_with_prefix(folder.path(), "settings.json.broken-");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_GE(std::stoll(copies[0].substr(std::string("settings.json.broken-").size())), before);
    EXPECT_EQ(read_file_raw(folder.file(copies[0])), text);
    struct stat st {};
    ASSERT_EQ(::stat(folder.file(copies[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_EQ(app.toasts.items.size(), 1u);
    EXPECT_EQ(app.toasts.items[0].text, kSettingsResetToast);
    EXPECT_EQ(app.settings.daily_goal, 60);
    EXPECT_TRUE(app.settings.token.empty());
    // The reset settings (with a new device id) were saved after the copy.
    EXPECT_EQ(json_get_string(json_parse_safe(read_file_raw(app.settings_path), 200), "device_id"),
              app.settings.device_id);
  }
}

TEST_F(StartTest, UnreadableSettingsWithoutACopyAreNotSavedOverAtStart) {
  ASSERT_TRUE(file_make_dir(data));
  write_file_raw(in_data("settings.json"), "{broken");
  // With no name free for the copy, the defaults are used in memory while the file on disk keeps
  // its bytes.
  occupy_broken_copy_names(data, "settings.json.broken-");
  App app;
  ASSERT_TRUE(app_start(app, program.path()));
  ASSERT_EQ(app.toasts.items.size(), 1u);
  EXPECT_EQ(app.toasts.items[0].text, kSettingsResetBlockedToast);
  EXPECT_EQ(read_file_raw(in_data("settings.json")), "{broken");
}

// "data.json" is a pipe here, so its read lasts until the test writes into it.
TEST_F(StartTest, ScreensAndSavesWaitWhileTheDataFileIsRead) {
  // Counts the calls to tick, so the test can tell whether the program runs its screens during the
  // load.
  class Ticks : public Screen {
   public:
    explicit Ticks(int* count) : count_(count) {}
    const char* id() const override { return "ticks"; }
    const char* title() const override { return "ticks"; }
    void draw(App&) override {}
    void tick(App&) override { ++*count_; }

   private:
    int* count_;
  };
  ASSERT_TRUE(file_make_dir(data));
  // Large enough (about 60 MB) that reading it lasts well past the first
  // frames below.
  std::string text = R"({"collections": {"decks": [{"id": "d1", "name": "Biology"}], "subjects": [)";
  const std::string pad(200, 'x');
  // Each record takes about 230 bytes, most of them padding, so 250000 give roughly 58 MB. Fewer
  // records could let the load finish before the three frames below, and the checks for a load
  // under way would then fail.
  for (int i = 0; i < 250000; ++i) {
    text += (i ? ",\n" : "\n") + std::string(R"({"id": "s)") + std::to_string(i) + R"(", "name": ")" + pad + R"("})";
  }
  text += R"(]}, "sync_cursor": 3})";
  write_file_raw(in_data("data.json"), text);
  write_file_raw(in_data("settings.json"), R"({"welcome_done": true, "setup_done": true})");
  text.clear();
  // Any write to the file would change this time, so it can be checked without reading the large
  // text back.
  const auto written = fs::last_write_time(in_data("data.json"));
  App app;
  ASSERT_TRUE(app_start(app, program.path()));
  ASSERT_TRUE(app.data_loading);
  EXPECT_EQ(app.screens.size(), 13u);
  int ticks = 0;
  // Added after app_start, which has put the program's own 13 screens in the list by then. The
  // counter is a local that the screen points to.
  app.screens.push_back(std::make_unique<Ticks>(&ticks));

  for (double now : {1.0, 2.5, 4.0}) frame(app, now);
  EXPECT_TRUE(app.data_loading);
  EXPECT_TRUE(app_is_busy(app));
  EXPECT_EQ(ticks, 0);
  // ImGui finds a window by name once it has been begun. A null for ##root after three frames thus
  // means that the main view hasn't been drawn at all, not just that it is hidden.
  EXPECT_NE(ImGui::FindWindowByName("##loading"), nullptr);
  EXPECT_EQ(ImGui::FindWindowByName("##root"), nullptr);
  app_save_data(app);  // nothing is written over the file being read
  app_wait_for_save(app);
  EXPECT_EQ(fs::last_write_time(in_data("data.json")), written);

  double now = 5.0;
  // The frames go on until the load has been taken over. With a sleep of 5 ms in each round, 12000
  // rounds give it at least a minute before the assertion below reports a failure, and the sleeps
  // leave the processor to the reading.
  for (int i = 0; i < 12000 && app.data_loading; ++i) {
    frame(app, now += 0.01);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(app.data_loading);
  // No frame has run since the loop ended, so the screens have to be ticked no later than in the
  // frame that ended the load.
  EXPECT_GT(ticks, 0);
  EXPECT_TRUE(app.toasts.items.empty());
  EXPECT_EQ(json_get_string(*store_get(app.store, "decks", "d1"), "name"), "Biology");
  EXPECT_EQ(app.store.sync_cursor, 3);
  EXPECT_EQ(store_count(app.store, "decks"), 1);  // a loaded file gets no samples
  EXPECT_FALSE(app.data_save_blocked);
  frame(app, now + 0.01);
  EXPECT_NE(ImGui::FindWindowByName("##root"), nullptr);
}

TEST_F(StartTest, FolderHeldByAnotherCopyOpensReadOnlyForTheRun) {
  ASSERT_TRUE(file_make_dir(data));
  write_file_raw(in_data("data.json"),
                 R"({"collections": {"decks": [{"id": "d1", "name": "Biology"}]}, "dirty": [], "format": 1, )"
                 R"("sync_cursor": 0})");
  const std::string before = read_file_raw(in_data("data.json"));
  LockFile other;  // another open of the file: its lock conflicts as another process's would
  ASSERT_TRUE(lock_acquire(other, data, "Vardel Dedur on the laptop"));
  // Unreadable on purpose. A run that holds the lock keeps a copy of such a file aside, as the
  // chat test below shows, so finding no chat.json copy at the end means that this run didn't
  // write one.
  write_file_raw(in_data("chat.json"), "{broken");

  App app;
  ASSERT_TRUE(app_start(app, program.path()));
  app_wait_until_loaded(app);
  EXPECT_TRUE(app.read_only);
  EXPECT_TRUE(assistant_state(app).chat_path.empty());
  EXPECT_EQ(app.lock_warning,
            "Vardel Dedur is also open in Vardel Dedur on the laptop. Close one of them - otherwise changes made in "
            "one can be lost when the other saves.");
  EXPECT_TRUE(app.lock.path.empty());
  EXPECT_FALSE(app.settings.device_id.empty());  // start-up went on
  EXPECT_EQ(json_get_string(*store_get(app.store, "decks", "d1"), "name"), "Biology");

  // Copied first, because the frame moves the text into a toast and leaves lock_warning empty.
  // That way the warning is shown once and not again in each frame.
  const std::string warning = app.lock_warning;
  frame(app, 0.5);
  ASSERT_EQ(app.toasts.items.size(), 1u);
  EXPECT_EQ(app.toasts.items[0].text, warning);
  EXPECT_TRUE(app.toasts.items[0].error);
  EXPECT_TRUE(app.lock_warning.empty());

  // Changes, autosaves and shutdown write nothing into the folder, even once
  // the other copy has gone: this run stays read-only.
  json deck = {{"name", "Chemistry"}};
  store_put(app.store, "decks", deck);
  // The new deck and the changed goal give an autosave something to write. The frames at 2.0, 5.6
  // and 11.0 let time pass both before and after the other lock is released.
  app.settings.daily_goal = 77;
  frame(app, 2.0);
  lock_release(other);
  frame(app, 5.6);
  frame(app, 11.0);
  app_shutdown(app);
  EXPECT_TRUE(app.lock.path.empty());
  EXPECT_EQ(read_file_raw(in_data("data.json")), before);
  // The device id checked above was made for this run and stays in memory: the folder had no
  // settings file and must not get one.
  EXPECT_FALSE(file_exists(in_data("settings.json")));
  EXPECT_FALSE(file_exists(in_data("backups")));
  // Releasing the other lock removed its file, and this run must not have made one of its own.
  EXPECT_FALSE(file_exists(in_data("vizivudader.lock")));
  EXPECT_EQ(read_file_raw(in_data("chat.json")), "{broken");
  EXPECT_TRUE(names_with_prefix(data, "chat.json.").empty());
}

TEST_F(StartTest, TheChatIsLoadedAtStartAndItsRepliesTakenEveryFrame) {
  ASSERT_TRUE(file_make_dir(data));
  write_file_raw(in_data("chat.json"), R"({"agent":false,"messages":[{"content":"Hello","role":"user"}],"note":""})");
  App app;
  ASSERT_TRUE(app_start(app, program.path()));
  app_wait_until_loaded(app);
  AssistantState& st = assistant_state(app);
  EXPECT_EQ(st.chat_path, in_data("chat.json"));
  ASSERT_EQ(st.messages.size(), 1u);
  EXPECT_FALSE(st.agent);

  // The promise plays the part of a request under way. While its future is pending the program
  // counts as busy, and a frame must neither block on it nor add a message; once the value is set,
  // the next frame takes it.
  std::promise<AiReply> reply;
  st.pending = reply.get_future();
  EXPECT_TRUE(app_is_busy(app));
  frame(app, 0.5);
  EXPECT_EQ(st.messages.size(), 1u);
  // The reply has a blank at each end and is stored as "Hi!", so it is trimmed as it is taken. The
  // saved file is searched for the trimmed text as well.
  reply.set_value(AiReply{true, " Hi! ", ""});
  app_open_screen(app, "settings");  // whichever screen shows
  frame(app, 1.0);
  ASSERT_EQ(st.messages.size(), 2u);
  EXPECT_EQ(st.messages[1].content, "Hi!");
  app_shutdown(app);
  EXPECT_NE(read_file_raw(in_data("chat.json")).find(R"({"content":"Hi!","role":"assistant"})"), std::string::npos);

  // A file that can't be read is kept beside the new one.
  write_file_raw(in_data("chat.json"), "{broken");
  // The first App still exists, but its shutdown has released the lock. This start therefore holds
  // the folder and may keep the copy, which a read-only run wouldn't do.
  App again;
  ASSERT_TRUE(app_start(again, program.path()));
  app_wait_until_loaded(again);
  EXPECT_TRUE(assistant_state(again).messages.empty());
  const std::vector<std::string> copies = names_with_prefix(data, "chat.json.broken-");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(read_file_raw(in_data(copies[0])), "{broken");
  app_shutdown(again);
}

TEST_F(StartTest, FreshLockFileThatNoProcessHoldsIsTakenAtOnce) {
  ASSERT_TRUE(file_make_dir(data));
  const std::string lock_path = in_data("vizivudader.lock");
  // The file names another program and the present time, yet no process has it locked. What it
  // says must not count as a holder: the start takes the lock without a warning and writes its own
  // program name in place of the old one.
  write_file_raw(lock_path, json_dump(json{{"program", "Vardel Dedur on the laptop"},
                                           {"at", static_cast<int64_t>(std::time(nullptr))}},
                                      -1));
  App app;
  ASSERT_TRUE(app_start(app, program.path()));
  EXPECT_EQ(app.lock.path, lock_path);
  EXPECT_FALSE(app.read_only);
  EXPECT_TRUE(app.lock_warning.empty());
  EXPECT_EQ(json_get_string(json_parse_safe(read_file_raw(lock_path), 200), "program"),
            "the Vardel Dedur desktop app");
}

// A save that stopped before its rename leaves "data.json.tmp" alone.
TEST_F(StartTest, LoneDataTmpIsMovedInOnlyWhenItIsAWholeDocument) {
  const char* const whole =
      "{\n \"collections\": {\n  \"decks\": [\n   {\n    \"id\": \"d1\",\n    \"name\": \"Biology\"\n   }\n  ]\n"
      " },\n \"dirty\": [],\n \"format\": 1,\n \"sync_cursor\": 4\n}";
  // The first 60 characters end inside the key "name" of the deck, so the text doesn't parse.
  const std::string cut = std::string(whole).substr(0, 60);
  struct Case {
    const char* name;
    std::string bytes;
    bool moved;
  };
  // The object of another kind is valid JSON but has no "collections", so parsing alone isn't
  // enough to be taken for a data file. The first case is the one that may become data.json.
  const Case cases[] = {
      {"whole", whole, true},
      {"cut short", cut, false},
      {"empty", "", false},
      {"an object of another kind", R"({"decks": [{"id": "d1"}]})", false},
      {"an array", "[1, 2]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    setenv("VIZIVUDADER_DATA_DIR", folder.path().c_str(), 1);
    const std::string path = folder.file("data.json");
    write_file_raw(path + ".tmp", c.bytes);
    App app;
    ASSERT_TRUE(app_start(app, program.path()));
    app_wait_until_loaded(app);
    // The temporary file is gone in every case: it has become either data.json or a copy with the
    // broken prefix, so the next start doesn't meet it again.
    EXPECT_FALSE(file_exists(path + ".tmp"));
    const std::vector<std::string> aside = names_with_prefix(folder.path(), "data.json.tmp.broken-");
    if (c.moved) {
      EXPECT_EQ(read_file_raw(path), c.bytes);
      EXPECT_TRUE(aside.empty());
      EXPECT_EQ(app.store.sync_cursor, 4);
      EXPECT_TRUE(app.toasts.items.empty());
      continue;
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_file_raw(folder.file(aside[0])), c.bytes);
    // Start-up puts nothing in the place of the unusable file. data.json first appears with the
    // save at the end of the round.
    EXPECT_FALSE(file_exists(path));
    ASSERT_EQ(app.toasts.items.size(), 1u);
    EXPECT_EQ(app.toasts.items[0].text,
              "Your data file was never finished and couldn't be read; a copy was kept next to it.");
    // A first start: the samples come, and the next save is an ordinary one.
    EXPECT_GT(store_count(app.store, "decks"), 0);
    EXPECT_FALSE(app.data_save_blocked);
    app_save_data(app);
    app_wait_for_save(app);
    EXPECT_TRUE(file_exists(path));
  }
}

// A daily copy cut short by a kill leaves "backups/data-<day>.json.tmp": it is
// never loaded nor taken for a backup, and the next start that holds the lock
// removes it.
TEST_F(StartTest, UnfinishedBackupCopyIsRemovedAtTheNextStart) {
  const std::string cut = R"({"collections": {"decks": [{"id": "d1", "na)";
  // Without a data.json, the cut copy must not be taken for one, so data_file_found has to stay
  // false. With one, the copy must not add anything to what was loaded.
  for (const bool has_data : {true, false}) {
    SCOPED_TRACE(has_data);
    TempDir folder;
    setenv("VIZIVUDADER_DATA_DIR", folder.path().c_str(), 1);
    const std::string backups = folder.file("backups");
    ASSERT_TRUE(file_make_dir(backups));
    const std::string tmp = backups + "/data-" + day_to_text(day_today()) + ".json.tmp";
    write_file_raw(tmp, cut);
    write_file_raw(backups + "/data-2020-01-01.json", "old");
    // Ends like an unfinished copy but doesn't begin with "data-", so the clean-up has to leave
    // it. The finished copy from 2020 has to stay as well.
    write_file_raw(backups + "/notes.json.tmp", "not a copy of ours");
    if (has_data) write_file_raw(folder.file("data.json"), R"({"collections": {}})");
    {
      // Held elsewhere: the holder may be writing it now.
      LockFile other;
      ASSERT_TRUE(lock_acquire(other, folder.path(), "Vardel Dedur on the laptop"));
      App app;
      ASSERT_TRUE(app_start(app, program.path()));
      app_wait_until_loaded(app);
      EXPECT_TRUE(app.read_only);
      EXPECT_EQ(read_file_raw(tmp), cut);
    }
    // The other lock has gone with the block above, so this start holds the folder and may remove
    // the unfinished copy.
    App app;
    ASSERT_TRUE(app_start(app, program.path()));
    app_wait_until_loaded(app);
    EXPECT_FALSE(file_exists(tmp));
    EXPECT_EQ(app.data_file_found, has_data);
    // The id d1 occurs in the cut copy and nowhere else, so finding it would mean that the copy
    // had been read.
    EXPECT_EQ(store_get(app.store, "decks", "d1"), nullptr);
    EXPECT_TRUE(app.toasts.items.empty());
    EXPECT_EQ(read_file_raw(backups + "/data-2020-01-01.json"), "old");
    EXPECT_EQ(read_file_raw(backups + "/notes.json.tmp"), "not a copy of ours");
  }
}

TEST_F(StartTest, LoneSettingsTmpIsMovedInOnlyWhenItParses) {
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole);
    TempDir folder;
    setenv("VIZIVUDADER_DATA_DIR", folder.path().c_str(), 1);
    const std::string path = folder.file("settings.json");
    // The second text lacks its closing brace. It has to be put aside with one toast, and its 7
    // must not be used; the whole one is moved in without a word.
    write_file_raw(path + ".tmp", whole ? R"({"daily_goal": 77})" : R"({"daily_goal": 7)");
    App app;
    ASSERT_TRUE(app_start(app, program.path()));
    EXPECT_EQ(names_with_prefix(folder.path(), "settings.json.tmp.broken-").size(), whole ? 0u : 1u);
    // Compares two truth values: 77 has to be in force when the file was whole, and must not be
    // when it was cut.
    EXPECT_EQ(app.settings.daily_goal == 77, whole);
    EXPECT_EQ(app.toasts.items.size(), whole ? 0u : 1u);
  }
}

TEST_F(StartTest, ShutdownLeavesScreensThenSavesEverythingAndReleasesTheLock) {
  class Recorder : public Screen {
   public:
    Recorder(const char* id, std::vector<std::string>* log) : id_(id), log_(log) {}
    const char* id() const override { return id_; }
    const char* title() const override { return id_; }
    void draw(App&) override {}
    // Leaving a screen changes the store here. Finding both titles in data.json afterwards shows
    // that shutdown leaves the screens first and saves second; the other way round, the notes
    // would be lost.
    void on_leave(App& app) override {
      log_->push_back(id_);
      json note = {{"title", id_}};
      store_put(app.store, "notes", note);  // saved by the same shutdown
    }

   private:
    const char* id_;
    std::vector<std::string>* log_;
  };
  // Declared before the App so that it outlives the screens, which write to it through a pointer.
  std::vector<std::string> log;
  App app;
  ASSERT_TRUE(app_start(app, program.path()));
  // No frame has run, so neither screen has been drawn. Shutdown has to leave both all the same,
  // in the order of the list.
  app.screens.push_back(std::make_unique<Recorder>("first", &log));
  app.screens.push_back(std::make_unique<Recorder>("second", &log));
  // Set directly, with no save asked for, so the 77 read from the file below was written by the
  // shutdown.
  app.settings.daily_goal = 77;

  app_shutdown(app);
  EXPECT_THAT(log, ElementsAre("first", "second"));
  const std::string saved = read_file_raw(in_data("data.json"));
  EXPECT_NE(saved.find("first"), std::string::npos);
  EXPECT_NE(saved.find("second"), std::string::npos);
  EXPECT_EQ(json_get_int(json_parse_safe(read_file_raw(in_data("settings.json")), 200), "daily_goal", 0), 77);
  EXPECT_FALSE(file_exists(in_data("vizivudader.lock")));
  EXPECT_TRUE(app.lock.path.empty());
}

// ---------------------------------------------------------------- fonts

const char* const kTtf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST_F(StartTest, FontsFromTheProgramFolderOrTheBuiltInFont) {
  // One font is copied under all the names, since the test looks at which files are picked up and
  // not at their glyphs. Where the system doesn't have it, the test is skipped and doesn't fail.
  if (!file_exists(kTtf)) GTEST_SKIP() << "no TrueType font to copy";
  struct Case {
    const char* name;
    std::vector<const char*> files;
    int atlas_fonts;
    int regular_sources;  // main file plus merged fallback and icons
    bool own_bold;
  };
  // The regular font has one source for its main file, one for NotoSansArabic-Medium and one for
  // Lucide, which makes 3. The atlas goes from 1 font to 3 when the SemiBold and Bold files are
  // there as well. In the second case the main file is missing, so the built-in font is used and
  // the other files count for nothing.
  const Case cases[] = {
      {"no fonts folder", {}, 1, 1, false},
      {"without the main file the others aren't looked at",
       {"IBMPlexSansArabic-SemiBold.ttf", "IBMPlexSansArabic-Bold.ttf", "NotoSansArabic-Medium.ttf", "Lucide.ttf"},
       1,
       1,
       false},
      {"main file only", {"IBMPlexSansArabic-Medium.ttf"}, 1, 1, false},
      {"main file with fallback and icons",
       {"IBMPlexSansArabic-Medium.ttf", "NotoSansArabic-Medium.ttf", "Lucide.ttf"},
       1,
       3,
       false},
      {"every file",
       {"IBMPlexSansArabic-Medium.ttf", "IBMPlexSansArabic-SemiBold.ttf", "IBMPlexSansArabic-Bold.ttf",
        "NotoSansArabic-Medium.ttf", "NotoSansArabic-Bold.ttf", "Lucide.ttf"},
       3,
       3,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The font atlas goes with the context, so without a fresh one the fonts of the case before
    // would still be counted. The first round replaces the context from SetUp, and TearDown
    // destroys the one from the last round.
    ImGui::DestroyContext();
    new_ui_context();
    TempDir prog;
    TempDir folder;
    setenv("VIZIVUDADER_DATA_DIR", folder.path().c_str(), 1);
    if (!c.files.empty()) {
      ASSERT_TRUE(file_make_dir(prog.file("fonts")));
    }
    for (const char* f : c.files) fs::copy_file(kTtf, prog.file(std::string("fonts/") + f));

    App app;
    ASSERT_TRUE(app_start(app, prog.path()));
    ImGuiIO& io = ImGui::GetIO();
    EXPECT_EQ(io.Fonts->Fonts.Size, c.atlas_fonts);
    ASSERT_NE(io.FontDefault, nullptr);
    EXPECT_EQ(ui_font(0), io.FontDefault);
    EXPECT_EQ(io.FontDefault->Sources.Size, c.regular_sources);
    // The cases that have the main file name it first in their list, so the first entry tells
    // which font to expect. A new case has to keep to that order.
    const bool from_file = !c.files.empty() && std::string(c.files[0]) == "IBMPlexSansArabic-Medium.ttf";
    EXPECT_EQ(std::string(io.FontDefault->GetDebugName()) == "IBMPlexSansArabic-Medium.ttf", from_file);
    // Without files of their own, ui_font(1) and ui_font(2) give the same font as ui_font(0), so
    // text in those weights can still be drawn. With them, neighbouring weights have to differ.
    EXPECT_EQ(ui_font(1) != ui_font(0), c.own_bold);
    EXPECT_EQ(ui_font(2) != ui_font(1), c.own_bold);

    frame(app, 1.0);  // the fonts can be used
  }
}

// ---------------------------------------------------------------- style

TEST_F(StartTest, DarkThemeRule) {
  struct Case {
    int system_theme;
    bool follow;
    bool light_setting;
    bool dark;
  };
  // When the system theme is followed, 1 means dark and 0 means light, whatever the light setting
  // says. With -1, or when it isn't followed, the light setting decides. So {1, true, true} is
  // dark although the light theme is set, and {1, false, true} is light.
  const Case cases[] = {
      {-1, true, true, false}, {-1, true, false, true}, {1, true, true, true},
      {0, true, false, false}, {1, false, true, false}, {0, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.system_theme << c.follow << c.light_setting);
    App app;
    app.platform.system_theme = c.system_theme;
    app.settings.follow_system_theme = c.follow;
    app.settings.light_theme = c.light_setting;
    EXPECT_EQ(app_is_dark(app), c.dark);
  }
}

TEST_F(StartTest, StyleScalesOnceAndLimitsTheTextSize) {
  App app;
  app_apply_style(app);
  // Taken at the default ui_scale of 1. The sizes expected below are twice these, whatever the
  // pass before has left in the style.
  const ImVec2 padding = ImGui::GetStyle().WindowPadding;
  const float spacing = ImGui::GetStyle().ItemSpacing.y;

  struct Case {
    float font_scale;
    float main_scale;
  };
  app.ui_scale = 2.0f;
  // The text size is held between 0.75 and 2: 3.0 comes out as 2.0, 0.5 as 0.75, and 1.3 passes
  // unchanged.
  for (const Case& c : {Case{3.0f, 2.0f}, Case{0.5f, 0.75f}, Case{1.3f, 1.3f}}) {
    SCOPED_TRACE(c.font_scale);
    app.settings.font_scale = c.font_scale;
    app_apply_style(app);  // applied again and again: sizes don't compound
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_EQ(style.FontSizeBase, 16.0f);
    // ui_scale reaches the text through FontScaleDpi and the user's choice through FontScaleMain.
    // The base size stays at 16, so neither factor is counted twice.
    EXPECT_EQ(style.FontScaleDpi, 2.0f);
    EXPECT_FLOAT_EQ(style.FontScaleMain, c.main_scale);
    // All three passes run at scale 2. If each one scaled what the last had left, the third would
    // give 8 times the first padding instead of 2.
    EXPECT_FLOAT_EQ(style.WindowPadding.x, padding.x * 2);
    EXPECT_FLOAT_EQ(style.ItemSpacing.y, spacing * 2);
  }
}

// ---------------------------------------------------------------- first run

TEST_F(StartTest, FirstRunSamplesOnlyForAnEmptyUnsyncedFolder) {
  struct Case {
    const char* name;
    const char* collection;  // a live record here
    bool tombstone;          // ... or only a deleted one
    int64_t cursor;
    const char* token;
    const char* server;
    bool wanted;
    bool data_file = false;  // "data.json" was there at start
  };
  // A live record in decks, banks or notes rules the samples out, and so does a sync cursor other
  // than 0, a token or a data file at start. A record in subjects, a deleted deck or a server
  // address doesn't. Each case sets one thing apart from the empty one, so a failure points to the
  // rule that broke.
  const Case cases[] = {
      {"empty", nullptr, false, 0, "", "", true},
      {"any server address", nullptr, false, 0, "", "https://own.example", true},
      {"a deck", "decks", false, 0, "", "", false},
      {"a bank", "banks", false, 0, "", "", false},
      {"a note", "notes", false, 0, "", "", false},
      {"only a deleted deck", "decks", true, 0, "", "", true},
      {"a record elsewhere", "subjects", false, 0, "", "", true},
      {"synced before", nullptr, false, 5, "", "", false},
      {"signed in", nullptr, false, 0, "tok", "", false},
      {"a data file at start", nullptr, false, 0, "", "", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    App app;
    if (c.collection) {
      // The id is given here so that store_remove can name the same record. Putting r1 in and then
      // removing it leaves a deleted record behind, which isn't the same state as a store that
      // never had one.
      json record = {{"id", "r1"}, {"name", "x"}};
      store_put(app.store, c.collection, record);
      if (c.tombstone) {
      store_remove(app.store, c.collection, "r1");
    }
    }
    app.store.sync_cursor = c.cursor;
    app.settings.token = c.token;
    app.settings.server_url = c.server;
    // app_start isn't called in this test, so what it would have found in the folder is set by
    // hand, like the cursor and the token above.
    app.data_file_found = c.data_file;
    EXPECT_EQ(app_wants_first_run_samples(app), c.wanted);
  }
}

}  // namespace
