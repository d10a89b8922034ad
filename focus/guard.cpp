/*
 * Reduces program names to one normal form and works out in that form which programs to close,
 * which to spare and what name to show. The public functions that take a name normalise it first,
 * so callers may pass full paths or names as typed. guard_block_list gathers entries from the
 * category table and the guard's own apps, and guard_name_matches compares an entry with the one
 * or two names a program goes by. The tables are built on first use and only read afterwards, so
 * no call order is needed.
 */
#include "focus/guard.h"

#include <algorithm>
#include <utility>

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool is_separator(char c) { return c == '-' || c == '.' || c == '_'; }

std::string without_separators(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (!is_separator(c)) out.push_back(c);
  }
  return out;
}

// Compared for equality with a normal form, so entries must be written in that form: one with a
// capital or a blank would never match. Variants such as "wezterm-gui" need entries of their own.
const std::vector<std::string_view>& never_block_names() {
  static const std::vector<std::string_view> names = {
      "vizivudader", "vizivudader-cli", "vizivudader-server", "bash", "sh", "zsh", "fish", "dash", "ksh", "tcsh",
      "nu", "tmux", "screen", "ssh", "sshd", "sudo", "login", "konsole", "gnome-terminal", "gnome-terminal-server",
      "kgx", "kitty", "alacritty", "wezterm", "wezterm-gui", "foot", "xterm", "urxvt", "st", "terminator", "tilix",
      "yakuake", "guake", "terminal", "iterm2", "warp", "windowsterminal", "wt", "openconsole", "cmd", "powershell",
      "pwsh", "conhost", "explorer", "finder", "dock", "windowserver", "loginwindow", "systemuiserver", "systemd",
      "plasmashell", "kwin_x11", "kwin_wayland", "ksmserver", "kded5", "kded6", "gnome-shell", "gnome-session",
      "xorg", "xwayland", "xfwm4", "xfce4-panel", "mutter", "cinnamon", "mate-panel", "sway", "hyprland", "pipewire",
      "wireplumber", "pipewire-pulse", "pulseaudio", "dbus-daemon", "dbus-broker", "termux", "code", "codium"};
  return names;
}

const std::vector<std::pair<std::string_view, std::string_view>>& display_names() {
  static const std::vector<std::pair<std::string_view, std::string_view>> table = {
      {"telegram-desktop", "Telegram"},      {"google-chrome", "Google Chrome"},
      {"msedge", "Microsoft Edge"},          {"steamwebhelper", "Steam"},
      {"robloxplayerbeta", "Roblox"},        {"leagueclient", "League of Legends"},
      {"whatsapp-for-linux", "WhatsApp"},    {"signal-desktop", "Signal"},
      {"element-desktop", "Element"}};
  return table;
}

// Appends the normal form of `name` unless it is empty, never closed or
// already there.
void add_name(std::vector<std::string>& list, std::string_view name) {
  // Normalising before the checks makes "Firefox.exe" and "firefox" one entry, and drops
  // "/usr/bin/bash" even when it comes from the user's own apps.
  std::string n = guard_normalize_name(name);
  if (n.empty() || guard_never_block(n)) return;
  if (std::find(list.begin(), list.end(), n) != list.end()) return;
  list.push_back(std::move(n));
}

// E is the entry's normal form (not empty), P a program name's.
bool normal_forms_match(const std::string& e, const std::string& p) {
  if (p == e) return true;
  // A longer program name matches only when a separator follows the entry: "steam" covers
  // "steam-runtime" but not "steamwebhelper". The reverse fails: the entry "steam-runtime" leaves
  // "steam" alone.
  if (p.size() > e.size() && p.compare(0, e.size(), e) == 0 && is_separator(p[e.size()])) return true;
  // Catches spelling variants: "battle.net" and "battle-net" both become "battlenet". An entry
  // made only of separators ends up empty here and must not match, or it would equal every other
  // such name.
  std::string bare = without_separators(e);
  return !bare.empty() && bare == without_separators(p);
}

}  // namespace

const std::vector<GuardCategory>& guard_categories() {
  static const std::vector<GuardCategory> categories = {
      {"browsers",
       "Web browsers",
       {"firefox", "firefox-esr", "librewolf", "waterfox", "floorp", "zen", "chrome", "google-chrome", "chromium",
        "chromium-browser", "brave", "brave-browser", "opera", "vivaldi", "vivaldi-bin", "msedge", "microsoft-edge",
        "safari", "epiphany", "falkon", "thorium", "arc", "yandex_browser"}},
      {"social",
       "Social media & chat",
       {"discord", "discordcanary", "discordptb", "vesktop", "webcord", "telegram", "telegram-desktop",
        "telegramdesktop", "whatsapp", "whatsapp-for-linux", "whatsdesk", "signal", "signal-desktop", "slack",
        "element", "element-desktop", "messenger", "caprine", "instagram", "facebook", "twitter", "tiktok",
        "snapchat", "viber", "skype", "wechat", "line", "beeper", "ferdium", "franz", "rambox", "threads", "reddit",
        "tweetdeck"}},
      {"games",
       "Games",
       {"steam", "steamwebhelper", "lutris", "heroic", "epicgameslauncher", "battle.net", "minecraft-launcher",
        "minecraftlauncher", "roblox", "robloxplayerbeta", "robloxplayer", "leagueclient", "riotclientservices",
        "valorant", "eadesktop", "origin", "ubisoftconnect", "galaxyclient", "itch", "bottles", "prismlauncher",
        "chess", "solitaire", "candycrush"}},
      {"video",
       "Video & music",
       {"spotify", "vlc", "mpv", "netflix", "stremio", "plex", "plexamp", "kodi", "celluloid", "totem", "smplayer",
        "popcorn-time", "music", "tv", "youtube", "shortwave", "tidal", "deezer", "applemusic", "primevideo",
        "disneyplus", "twitch"}},
  };
  return categories;
}

std::string guard_normalize_name(std::string_view name) {
  size_t begin = 0;
  size_t end = name.size();
  while (begin < end && is_space(name[begin])) ++begin;
  while (end > begin && is_space(name[end - 1])) --end;
  std::string text(name.substr(begin, end - begin));
  // Lower case has to come before the ".exe" test: "C:\Games\Steam.EXE" turns into
  // "c:\games\steam.exe", then "c:\games\steam", then "steam".
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (text.size() > 4 && text.compare(text.size() - 4, 4, ".exe") == 0) text.resize(text.size() - 4);
  size_t slash = text.find_last_of("/\\");
  if (slash != std::string::npos) text.erase(0, slash + 1);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // The unsigned copy is needed because a signed char never reaches 0x80, and UTF-8 names would
    // lose those bytes. Inner blanks go: "Google Chrome" gives "googlechrome", which still matches
    // "google-chrome" once separators are ignored.
    auto b = static_cast<unsigned char>(c);
    bool keep = b >= 0x80 || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || is_separator(c);
    if (keep) out.push_back(c);
  }
  return out;
}

bool guard_never_block(std::string_view name) {
  const std::string n = guard_normalize_name(name);
  const auto& names = never_block_names();
  return std::find(names.begin(), names.end(), n) != names.end();
}

bool guard_name_matches(std::string_view entry, std::string_view name, std::string_view second) {
  const std::string e = guard_normalize_name(entry);
  // An empty entry must stop here: as an empty prefix it would match any program name that starts
  // with a separator.
  if (e.empty()) return false;
  for (std::string_view candidate : {name, second}) {
    const std::string p = guard_normalize_name(candidate);
    if (!p.empty() && normal_forms_match(e, p)) return true;
  }
  return false;
}

std::vector<std::string> guard_block_list(const FocusGuard& guard) {
  std::vector<std::string> list;
  const auto& categories = guard_categories();
  // The profile's chosen categories play no part in this mode: the whole table is listed, then the
  // allowed programs are taken out. Any other mode text takes the path below.
  if (guard.mode == "allow") {
    for (const GuardCategory& category : categories) {
      for (const std::string& name : category.names) add_name(list, name);
    }
    for (const std::string& app : guard.apps) add_name(list, app);
    // Tested both ways, because a short entry also reaches longer names. Allowing
    // "telegram-desktop" has to remove "telegram" too, which would otherwise still match the
    // allowed program.
    std::erase_if(list, [&](const std::string& e) {
      return std::any_of(guard.allowed.begin(), guard.allowed.end(), [&](const std::string& a) {
        return guard_name_matches(a, e, {}) || guard_name_matches(e, a, {});
      });
    });
    return list;
  }
  for (const GuardCategory& category : categories) {
    if (std::find(guard.categories.begin(), guard.categories.end(), category.id) == guard.categories.end()) continue;
    for (const std::string& name : category.names) add_name(list, name);
  }
  for (const std::string& app : guard.apps) add_name(list, app);
  return list;
}

std::string guard_display_name(std::string_view name) {
  std::string n = guard_normalize_name(name);
  // Looked up before the separators are replaced, since keys such as "google-chrome" contain them.
  // Without a table entry "popcorn-time" becomes "Popcorn time", while the dot in "battle.net"
  // stays.
  for (const auto& [key, shown] : display_names()) {
    if (n == key) return std::string(shown);
  }
  for (char& c : n) {
    if (c == '-' || c == '_') c = ' ';
  }
  if (!n.empty() && n[0] >= 'a' && n[0] <= 'z') n[0] = static_cast<char>(n[0] - 'a' + 'A');
  return n;
}
