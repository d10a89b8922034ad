/*
 * Exercises the helpers inside the test process: which running programs the guard would close, and
 * how pid files, the companion's status, focus permits and the idle limit read when their input is
 * odd or damaged. The file tests write raw text into a Folder and then call the function under
 * test, so the text on disk is the real input. proc and pids turn process lists into short
 * literals and plain pid vectors for comparison. The helper program path and the idle-limit
 * variable belong to the whole process, so the tests that set them reset them at their end.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/json_util.h"
#include "core/timeid.h"
#include "focus/helpers/helper_proc.h"
#include "focus/helpers/helpers.h"

namespace fs = std::filesystem;

namespace {

// Owns one temporary directory from construction to destruction. Keep it as a single local object:
// a copy would delete the directory while the other still uses it.
struct Folder {
  std::string path;
  Folder() {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string of its own.
    std::string tmpl = (fs::temp_directory_path() / "vd-helpers-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~Folder() {
    // With an error_code, a failed removal is not thrown; an exception leaving a destructor would
    // end the whole test program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string at(const std::string& name) const { return helper_data_path(path, name); }
};

ProcessEntry proc(int32_t pid, const std::string& name, const std::string& image) {
  ProcessEntry p;
  p.pid = pid;
  p.name = name;
  p.image = image;
  return p;
}

// Keeps the order of the list, so the comparisons also fix the order in which matches come back.
std::vector<int32_t> pids(const std::vector<ProcessEntry>& list) {
  std::vector<int32_t> out;
  for (const ProcessEntry& p : list) out.push_back(p.pid);
  return out;
}

}  // namespace

TEST(GuardFindBlocked, ClosesOnlyWhatTheListMatchesWithoutALivePermit) {
  const int64_t now = 1'700'000'000'000;
  const std::vector<ProcessEntry> procs = {
      proc(101, "discord", "/usr/bin/discord"),
      proc(102, "steam", "/usr/games/steam"),
      proc(103, "bash", "/usr/bin/bash"),
      proc(104, "gnome-shell", "/usr/bin/gnome-shell"),
      proc(105, "vizivudader-x", "/opt/x/vizivudader-x"),
      proc(106, "helper", "/opt/VizivuDader/helper"),
      proc(os_current_pid(), "discord", "/usr/bin/discord"),
      proc(107, "notepad", "/usr/bin/notepad"),
  };
  // Every name but notepad is listed, yet 103 to 106 are expected to survive: being on the list is
  // not enough to be closed. The entry with this process's own pid is called discord and must be
  // spared too.
  const std::vector<std::string> list = {"discord", "steam", "bash", "gnome-shell", "vizivudader-x", "helper"};
  struct Case {
    const char* what;
    json permits;
    std::vector<int32_t> closed;
  };
  // A permit holds only while its time is later than now: now + 60000 spares 101 and leaves 102,
  // while a time equal to now has already run out. Permits of the wrong shape count as none, so
  // damaged data can't unblock a program.
  const std::vector<Case> cases = {
      {"no permits", json::object(), {101, 102}},
      {"permits not an object", json::array(), {101, 102}},
      {"\"apps\" not an object", json{{"apps", json::array({"discord"})}}, {101, 102}},
      {"live permit for the name", json{{"apps", {{"discord", now + 60000}}}}, {102}},
      {"expired permit", json{{"apps", {{"discord", now - 1}}}}, {101, 102}},
      {"permit ending now", json{{"apps", {{"discord", now}}}}, {101, 102}},
      {"permit that is not a number", json{{"apps", {{"discord", "tomorrow"}}}}, {101, 102}},
      {"permit for another program", json{{"apps", {{"slack", now + 60000}}}}, {101, 102}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pids(guard_find_blocked(procs, list, c.permits, now)), c.closed) << c.what;
  }
  EXPECT_TRUE(guard_find_blocked(procs, {}, json::object(), now).empty());
}

TEST(GuardFindBlocked, APermitForAListEntryCoversWhatTheEntryMatches) {
  const int64_t now = 1'700'000'000'000;
  // Whatever the entry matches, a permit keyed by the entry itself spares it.
  const std::vector<ProcessEntry> procs = {proc(201, "discord", "/usr/bin/discord"),
                                           proc(202, "steam", "/usr/games/steam")};
  const std::vector<std::string> list = {"discord", "steam"};
  json permits = {{"apps", {{"steam", now + 1000}}}};
  EXPECT_EQ(pids(guard_find_blocked(procs, list, permits, now)), std::vector<int32_t>({201}));
  // The image alone may carry the name.
  const std::vector<ProcessEntry> by_image = {proc(203, "", "/usr/bin/discord")};
  EXPECT_EQ(pids(guard_find_blocked(by_image, {"discord"}, json::object(), now)), std::vector<int32_t>({203}));
}

TEST(PidFile, ReadsTheLeadingDigitsOfTheTrimmedText) {
  Folder f;
  struct Case {
    const char* text;
    int32_t pid;
  };
  // Zero stands for no usable pid. "17abc" stops at the letter and gives 17, and the last case is
  // trimmed and then stops at the space, giving 7. 99999999999 is above the int32_t maximum of
  // 2147483647 and must give 0, not a wrapped number that could belong to another process.
  const std::vector<Case> cases = {
      {"1234", 1234},  {" 42\n", 42},    {"17abc", 17},       {"abc", 0},
      {"", 0},         {"-5", 0},        {"99999999999", 0},  {"\t\r\n 7 8", 7},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(file_write_atomic(f.at("x.pid"), c.text));
    EXPECT_EQ(pid_file_read(f.at("x.pid")), c.pid) << '"' << c.text << '"';
  }
  EXPECT_EQ(pid_file_read(f.at("missing.pid")), 0);
  EXPECT_EQ(pid_file_read(f.path), 0);  // a folder
}

TEST(PidFile, OnlyALiveHelperOfThisFolderCounts) {
  Folder f;
  // A path that doesn't exist, so no running process can pass for the program.
  helper_program_set("/nonexistent/vizivudader");
  EXPECT_FALSE(companion_running(f.path));  // no file
  // This pid is certain to be alive, so a false result can't come from a dead process.
  ASSERT_TRUE(file_write_atomic(f.at("companion.pid"), std::to_string(os_current_pid())));
  ASSERT_TRUE(file_write_atomic(f.at("siteguard.pid"), std::to_string(os_current_pid())));
  EXPECT_FALSE(companion_running(f.path));  // our own pid
  EXPECT_FALSE(siteguard_running(f.path));
  // Pid 1 is alive but not this program started as a helper.
  ASSERT_TRUE(file_write_atomic(f.at("companion.pid"), "1"));
  EXPECT_FALSE(companion_running(f.path));
  helper_program_set("");
}

TEST(CompanionStatus, BrokenOrMissingFilesReadAsEmpty) {
  Folder f;
  EXPECT_EQ(companion_status_read(f.path), json::object());
  EXPECT_EQ(companion_events_since(f.path, 0), 0);
  // In turn: valid JSON of the wrong kind, text cut off midway, a bare string, and an object whose
  // "events" is not a list. The status must still be an object, since callers look up keys in it.
  for (const char* text : {"[1,2]", "{\"events\":", "\"x\"", "{\"events\":{\"at\":5}}"}) {
    ASSERT_TRUE(file_write_atomic(f.at("companion.json"), text));
    EXPECT_TRUE(companion_status_read(f.path).is_object()) << text;
    EXPECT_EQ(companion_events_since(f.path, 0), 0) << text;
  }
}

TEST(CompanionStatus, CountsEventObjectsAtOrAfterTheTime) {
  Folder f;
  ASSERT_TRUE(file_write_atomic(
      f.at("companion.json"),
      R"({"blocked":9,"events":[{"app":"a","at":100},{"app":"b","at":200},{"app":"c","at":"300"},)"
      R"(5,{"app":"d"},{"app":"e","at":300.0},{"app":"f","at":400}]})"));
  EXPECT_EQ(companion_status_read(f.path)["blocked"], 9);
  struct Case {
    int64_t since;
    int32_t count;
  };
  // "c" has a text time and "d" none: both read as 0.
  for (const Case& c : std::vector<Case>{{0, 6}, {1, 4}, {200, 3}, {201, 2}, {400, 1}, {401, 0}}) {
    EXPECT_EQ(companion_events_since(f.path, c.since), c.count) << c.since;
  }
}

TEST(FocusPermit, GrantAddsTheNormalNameAndKeepsTheRest) {
  Folder f;
  ASSERT_TRUE(file_write_atomic(f.at("focus_permits.json"),
                                R"({"apps":{"slack":5,"steam":"x"},"note":{"keep":true}})"));
  // The grant reads the clock somewhere between these two readings, so five minutes, 300000 ms, is
  // checked as a range and not as an exact time.
  const int64_t before = time_now_ms();
  focus_permit_grant(f.path, "  Discord \n", 5);
  const int64_t after = time_now_ms();
  std::string text;
  ASSERT_EQ(file_read(f.at("focus_permits.json"), text), FileRead::ok);
  json j = json_parse_safe(text);
  EXPECT_EQ(j["note"], json({{"keep", true}}));
  EXPECT_EQ(j["apps"]["slack"], 5);
  // Even an entry with an unusable value is left alone; a grant changes only its own key.
  EXPECT_EQ(j["apps"]["steam"], "x");
  ASSERT_TRUE(j["apps"]["discord"].is_number_integer());
  const int64_t until = j["apps"]["discord"].get<int64_t>();
  EXPECT_GE(until, before + 300000);
  EXPECT_LE(until, after + 300000);
  EXPECT_EQ(text.find('\n'), std::string::npos);  // compact

  // A later grant replaces the time; "apps" of the wrong kind is started again.
  focus_permit_grant(f.path, "DISCORD", 0);
  ASSERT_EQ(file_read(f.at("focus_permits.json"), text), FileRead::ok);
  // Zero minutes ends the permit at the moment it is granted, and the guard treats a time equal to
  // now as over.
  EXPECT_LE(json_parse_safe(text)["apps"]["discord"].get<int64_t>(), time_now_ms());
  for (const char* broken : {R"({"apps":[1],"other":2})", "not json", "[]"}) {
    ASSERT_TRUE(file_write_atomic(f.at("focus_permits.json"), broken));
    focus_permit_grant(f.path, "steam", 1);
    ASSERT_EQ(file_read(f.at("focus_permits.json"), text), FileRead::ok);
    j = json_parse_safe(text);
    ASSERT_TRUE(j["apps"].is_object()) << broken;
    EXPECT_EQ(j["apps"].size(), 1u) << broken;
    EXPECT_TRUE(j["apps"]["steam"].is_number_integer()) << broken;
    // Only the first text is an object with something to keep; the other two are replaced as a
    // whole.
    if (std::string(broken).find("other") != std::string::npos) EXPECT_EQ(j["other"], 2);
  }
}

TEST(HelperIdleLimit, ReadsTheVariableWithAFloorOf200) {
  struct Case {
    const char* value;  // nullptr: unset
    int64_t limit;
  };
  // The default applies only when the variable is unset or empty. Text without leading digits
  // gives the floor of 200 instead, and "1500ms" is read up to its letters. The 0 in the last case
  // is a filler that is not compared.
  const std::vector<Case> cases = {{nullptr, 90000}, {"", 90000},  {"50", 200},     {"200", 200},
                                   {"201", 201},     {"-5", 200},  {"abc", 200},    {"1500ms", 1500},
                                   {" 3000 ", 3000}, {"99999999999999999999999", 0}};
  for (const Case& c : cases) {
    if (c.value) {
      ::setenv("VIZIVUDADER_COMPANION_IDLE_MS", c.value, 1);
    } else {
      ::unsetenv("VIZIVUDADER_COMPANION_IDLE_MS");
    }
    const int64_t got = helper_idle_limit_ms(90000);
    // Only the last case is this long. Its exact result is left open; being above 2^50 shows that
    // it did not wrap to a negative or small number.
    if (c.value && std::string(c.value).size() > 15) {
      EXPECT_GT(got, int64_t{1} << 50) << c.value;  // huge, and no overflow
    } else {
      EXPECT_EQ(got, c.limit) << (c.value ? c.value : "unset");
    }
  }
  ::unsetenv("VIZIVUDADER_COMPANION_IDLE_MS");
}
