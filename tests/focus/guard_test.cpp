// The guard's program lists: normal forms, the match rule, the list of names
// to close in both modes, the names shown and the programs never closed.
#include "focus/guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Lets a test build its expected list from the table itself, so a changed category doesn't need
// its names repeated here.
const GuardCategory& category(const std::string& id) {
  const auto& all = guard_categories();
  auto it = std::find_if(all.begin(), all.end(), [&](const GuardCategory& c) { return c.id == id; });
  EXPECT_NE(it, all.end()) << id;
  return *it;
}

// The order matters beyond display: the block list follows it whatever order the settings use.
TEST(GuardTest, CategoriesInTabOrderWithTheirSizes) {
  const auto& all = guard_categories();
  // Fatal, because the loop below indexes four entries.
  ASSERT_EQ(all.size(), 4u);
  struct Row {
    const char* id;
    const char* title;
    size_t count;
  };
  const Row rows[] = {{"browsers", "Web browsers", 23},
                      {"social", "Social media & chat", 34},
                      {"games", "Games", 24},
                      {"video", "Video & music", 22}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(all[i].id, rows[i].id);
    EXPECT_EQ(all[i].title, rows[i].title);
    EXPECT_EQ(all[i].names.size(), rows[i].count) << rows[i].id;
    // Every table name is already in normal form and none is protected.
    for (const std::string& n : all[i].names) {
      // Normalizing must leave a table name unchanged, since the block list tests expect these
      // names as they stand.
      EXPECT_EQ(guard_normalize_name(n), n);
      EXPECT_FALSE(guard_never_block(n)) << n;
    }
  }
}

// The folder part goes, up to the last slash of either kind, then case, outer blanks and a final
// ".exe". Inner blanks and characters such as ! and @ are dropped, while dots, hyphens and
// underscores stay. A name that is only ".exe" is kept, and a path ending in a slash leaves
// nothing.
TEST(GuardTest, NormalForms) {
  struct Row {
    const char* in;
    const char* out;
  };
  const Row rows[] = {
      {"  C:\\Program Files\\Steam\\Steam.EXE \t", "steam"},
      {"Google Chrome", "googlechrome"},
      {"/usr/bin/firefox-esr", "firefox-esr"},
      {".exe", ".exe"},
      {"a.exe", "a"},
      {"Yandex_Browser", "yandex_browser"},
      {"bat!tle@.net", "battle.net"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},  // bytes from 0x80 kept
      {"dir/", ""},
      {"   ", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(guard_normalize_name(r.in), r.out) << r.in;
}

// An entry matches a name that equals it, or one that continues it after a dot, hyphen or
// underscore. It also matches when the two are equal once separators are removed. Continuing with
// a letter isn't enough, so steam spares steamwebhelper, and the rule doesn't run backwards:
// telegram-desktop doesn't match telegram.
TEST(GuardTest, MatchRule) {
  struct Row {
    const char* entry;
    const char* name;
    // Another name for the same program, which may be a path. It can match when the first is empty
    // or is only a host such as electron.
    const char* second;
    bool match;
  };
  const Row rows[] = {
      {"discord", "Discord.exe", "", true},
      {"firefox", "firefox-bin", "", true},
      {"firefox", "firefox.real", "", true},
      {"firefox", "firefox_x", "", true},
      {"firefox", "firefoxdeveloperedition", "", false},
      {"telegram-desktop", "Telegram.Desktop", "", true},
      {"telegram-desktop", "telegram", "", false},
      {"steam", "steamwebhelper", "", false},
      {"", "anything", "", false},
      {"  ", "", "", false},
      {"discord", "", "", false},
      {"---", "...", "", false},  // nothing left once the separators go
      {"discord", "", "/opt/Discord/Discord", true},
      {"discord", "electron", "Discord.exe", true},
      {"discord", "electron", "node", false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(guard_name_matches(r.entry, r.name, r.second), r.match)
        << r.entry << " / " << r.name << " / " << r.second;
  }
}

// Repeating a category adds its names once. Of the four apps only Discord.exe adds an entry, in
// normal form; the blank one normalizes to nothing.
TEST(GuardTest, BlockModeTakesCategoriesOnceThenApps) {
  FocusGuard g;
  g.mode = "block";
  g.categories = {"games", "games"};
  g.apps = {"Discord.exe", "code", "steam", "  "};
  Names want = category("games").names;
  want.push_back("discord");
  EXPECT_EQ(guard_block_list(g), want);

  // An unknown category id is ignored rather than treated as an error.
  g.categories = {"nope"};
  g.apps.clear();
  EXPECT_TRUE(guard_block_list(g).empty());

  // Categories follow the table's order, not the settings'.
  g.categories = {"video", "browsers"};
  Names both = category("browsers").names;
  const Names& video = category("video").names;
  both.insert(both.end(), video.begin(), video.end());
  EXPECT_EQ(guard_block_list(g), both);
}

// Allow mode starts from the names of all categories and takes out those related to an allowed
// one.
TEST(GuardTest, AllowModeClosesEverythingButTheAllowed) {
  Names every;
  for (const GuardCategory& c : guard_categories()) every.insert(every.end(), c.names.begin(), c.names.end());
  // Keeps the table's order, because the lists are compared element by element.
  auto without = [&](const Names& gone) {
    Names out;
    for (const std::string& n : every) {
      if (std::find(gone.begin(), gone.end(), n) == gone.end()) out.push_back(n);
    }
    return out;
  };

  FocusGuard g;
  g.mode = "allow";
  g.categories = {};  // ignored in allow mode
  g.allowed = {"firefox"};
  Names list = guard_block_list(g);
  EXPECT_EQ(list, without({"firefox", "firefox-esr"}));
  // 103 names in the table less the two Firefox ones. The total also shows that no name is dropped
  // as a repeat between categories.
  EXPECT_EQ(list.size(), 23u + 34 + 24 + 22 - 2);

  g.allowed = {"firefox-esr"};
  // Allowing the longer name spares the shorter one too, so the same two go in either direction.
  EXPECT_EQ(guard_block_list(g), without({"firefox", "firefox-esr"}));

  // Both directions: telegram extends to the allowed name, the others equal
  // it without separators. Apps join after the categories.
  g.allowed = {"Telegram.Desktop"};
  // The user's own apps are closed in this mode as well; the categories setting is the part it
  // ignores.
  g.apps = {"anki", "obsidian"};
  Names want = without({"telegram", "telegram-desktop", "telegramdesktop"});
  want.push_back("anki");
  want.push_back("obsidian");
  EXPECT_EQ(guard_block_list(g), want);
}

// The general rule capitalises the first letter and turns hyphens and underscores into blanks,
// leaving dots alone. "Google Chrome" and "WhatsApp" don't follow from it, as it would give
// "Google chrome", so some names have a fixed form.
TEST(GuardTest, DisplayNames) {
  struct Row {
    const char* in;
    const char* out;
  };
  const Row rows[] = {
      {"discord", "Discord"},
      {"firefox-esr", "Firefox esr"},
      {"battle.net", "Battle.net"},
      {"yandex_browser", "Yandex browser"},
      {"C:\\Apps\\WhatsApp-For-Linux.exe", "WhatsApp"},
      {"google-chrome", "Google Chrome"},
      {"", ""},
      {"7zip", "7zip"},
  };
  for (const Row& r : rows) EXPECT_EQ(guard_display_name(r.in), r.out) << r.in;
}

// Input is normalized first, so paths, case and ".exe" don't matter. After that the name must be
// equal: bash is protected but bash-completion is not, unlike in the match rule.
TEST(GuardTest, NeverBlock) {
  EXPECT_TRUE(guard_never_block("PowerShell.exe"));
  EXPECT_TRUE(guard_never_block("/bin/bash"));
  EXPECT_TRUE(guard_never_block(" Vizivudader "));
  EXPECT_TRUE(guard_never_block("kwin_wayland"));
  EXPECT_FALSE(guard_never_block("bash-completion"));
  EXPECT_FALSE(guard_never_block(""));
}

}  // namespace
