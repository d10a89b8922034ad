/*
 * Drives the program from a text script: its commands become ImGui input, direct calls into the
 * App, or lines on stderr that tests can read. script_load collects the lines, and each call of
 * script_step, counted as a frame, does one piece of work: a queued input event, a countdown, a
 * check of some condition, or the next line. Commands therefore don't block; they leave events,
 * waits and deadlines in ScriptState for later steps. Text on show is found by asking first and
 * reading the answer after frames have been drawn. The random monkey writes ordinary lines into
 * the same list, so its commands take the same path.
 */
#include "app/shell/script.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>
#include <thread>
#include <utility>

#include <time.h>

#include "ai/client.h"
#include "app/app.h"
#include "app/feature_states.h"
#include "app/shell/screens.h"
#include "app/shell/settings_screen.h"
#include "core/records.h"
#include "core/timeid.h"
#include "core/text.h"
#include "core/files.h"
#include "core/json_util.h"
#include "plan/screens/time_grid.h"
#include "quiz/screens/question_browser.h"
#include "quiz/screens/quiz_run.h"
#include "cards/sched/records.h"
#include "cards/screens/browser.h"
#include "cards/screens/custom_study_page.h"
#include "docs/screens/docs_screen.h"
#include "docs/screens/marks_hooks.h"
#include "docs/screens/notes_screen.h"
#include "docs/screens/reader.h"
#include "exchange/cards/import_dialog.h"
#include "pdf/engine.h"
#include "sound/player.h"
#include "ui/layout.h"
#include "ui/rtl_hooks.h"
#include "ui/rtl_mirror.h"
#include "ui/translate.h"

namespace {

struct KeyName {
  const char* name;
  ImGuiKey key;
};

// Key names of the "key" command.
constexpr KeyName kKeyNames[] = {
    {"Enter", ImGuiKey_Enter},       {"Escape", ImGuiKey_Escape},       {"Tab", ImGuiKey_Tab},
    {"Backspace", ImGuiKey_Backspace}, {"Down", ImGuiKey_DownArrow},    {"Up", ImGuiKey_UpArrow},
    {"Left", ImGuiKey_LeftArrow},    {"Right", ImGuiKey_RightArrow},    {"Delete", ImGuiKey_Delete},
    {"Home", ImGuiKey_Home},         {"End", ImGuiKey_End},             {"PageDown", ImGuiKey_PageDown},
    {"PageUp", ImGuiKey_PageUp},     {"Space", ImGuiKey_Space},         {"Z", ImGuiKey_Z},
    {"A", ImGuiKey_A},               {"V", ImGuiKey_V},                 {"C", ImGuiKey_C},
    {"F", ImGuiKey_F},               {"F1", ImGuiKey_F1},               {"1", ImGuiKey_1},
    {"5", ImGuiKey_5},               {"K", ImGuiKey_K},                 {"N", ImGuiKey_N},
    {"2", ImGuiKey_2},               {"3", ImGuiKey_3},                 {"4", ImGuiKey_4},
    {"E", ImGuiKey_E},               {"I", ImGuiKey_I},                 {"T", ImGuiKey_T},
    {"6", ImGuiKey_6},               {"7", ImGuiKey_7},                 {"8", ImGuiKey_8},
    {"9", ImGuiKey_9},               {"Equal", ImGuiKey_Equal},         {"Minus", ImGuiKey_Minus},
};
// A key needs an entry here before "key" can press it; a name that is not in the table presses
// nothing.
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == 36);

// Texts the monkey types.
const char* const kMonkeyTexts[] = {
    "hello",
    "Anatomy",
    "12:30",
    "tomorrow 5pm 2h !high",
    "القلب يضخ الدم",
    "مرحبا 123 abc",
    "%s%n%d",
    "' OR 1=1 --",
    "<b>x</b>",
    "../../etc/passwd",
    "\xF0\x9F\x98\x80\xF0\x9F\x8E\x93",  // U+1F600 U+1F393
    "a\\b",
    "-1",
    "99999999999",
    "2026-02-30",
    "Lab report @Biology +Practicals fri 5pm 2h #writing",
    "                ",
    "ممممممممممممممممممممممممممممممممممممممممممممممممممممممممممممممممممم",
    "0",
    "1e309",
    "\t",
};
// script_monkey draws an index from 0 to 20 with literal bounds, so this count and that range must
// change together. Reordering the texts changes what a given seed types.
static_assert(sizeof(kMonkeyTexts) / sizeof(kMonkeyTexts[0]) == 21);

// Key names the monkey presses.
const char* const kMonkeyKeys[] = {
    "Enter", "Escape", "Tab",   "Backspace", "Down",  "Up",    "Left",  "Right", "Delete", "Home",
    "End",   "PageDown", "PageUp", "Space",  "CtrlZ", "CtrlA", "CtrlV", "CtrlC", "F1",     "Ctrl1",
    "Ctrl5", "1",      "2",     "3",         "4",     "E",     "I",     "CtrlEnter",
};
// Tied to the literal range 0 to 27 in script_monkey. The names use press_key's form, so the part
// after "Ctrl" must be in kKeyNames.
static_assert(sizeof(kMonkeyKeys) / sizeof(kMonkeyKeys[0]) == 28);

// Window sizes the monkey switches to.
constexpr int kMonkeySizes[][2] = {{412, 892}, {1280, 820}, {340, 480}, {1920, 1080}, {800, 600}, {360, 640}};
// Tied to the literal range 0 to 5 in script_monkey.
static_assert(sizeof(kMonkeySizes) / sizeof(kMonkeySizes[0]) == 6);

// Exact and case-sensitive: "enter" gives ImGuiKey_None, which press_key takes as no key.
ImGuiKey key_lookup(std::string_view name) {
  for (const KeyName& k : kKeyNames)
    if (name == k.name) return k.key;
  return ImGuiKey_None;
}

// Null without an ImGui context, which GetIO requires; the input helpers then do nothing.
ImGuiIO* current_io() { return ImGui::GetCurrentContext() ? &ImGui::GetIO() : nullptr; }

void add_mouse_pos(float x, float y) {
  if (ImGuiIO* io = current_io()) io->AddMousePosEvent(x, y);
}

void add_mouse_button(int button, bool down) {
  // ImGui asserts on a button outside its range, and the number may come from event text.
  if (button < 0 || button >= ImGuiMouseButton_COUNT) return;
  if (ImGuiIO* io = current_io()) io->AddMouseButtonEvent(button, down);
}

// Applies one queued internal event.
void apply_event(const std::string& event) {
  const char* s = event.c_str();
  float x = 0, y = 0;
  int n = 0;
  // Each pattern starts with its own word, so at most one fits. "btn" carries the state of the
  // left button, while "press" and "release" carry a button number: "btn 1" presses the left
  // button, "press 1" the right one.
  if (std::sscanf(s, "pos %f %f", &x, &y) == 2) {
    add_mouse_pos(x, y);
  } else if (std::sscanf(s, "btn %d", &n) == 1) {
    add_mouse_button(0, n != 0);
  } else if (std::sscanf(s, "press %d", &n) == 1) {
    add_mouse_button(n, true);
  } else if (std::sscanf(s, "release %d", &n) == 1) {
    add_mouse_button(n, false);
  } else if (ImGuiIO* io = current_io(); io && std::sscanf(s, "shift %d", &n) == 1) {
    io->AddKeyEvent(ImGuiMod_Shift, n != 0);
  } else if (ImGuiIO* io = current_io(); io && std::sscanf(s, "ctrl %d", &n) == 1) {
    io->AddKeyEvent(ImGuiMod_Ctrl, n != 0);
  }
  // "wait" and anything else: nothing
}

void press_key(std::string_view name) {
  ImGuiIO* io = current_io();
  if (!io) return;
  // Prefixes are taken off in this order only: "CtrlShiftZ" becomes Ctrl, Shift and Z.
  // "ShiftCtrlZ" leaves "CtrlZ" to look up, which is no key name, so only Shift goes down and up.
  bool ctrl = name.substr(0, 4) == "Ctrl";
  if (ctrl) name.remove_prefix(4);
  bool shift = name.substr(0, 5) == "Shift";
  if (shift) name.remove_prefix(5);
  ImGuiKey key = key_lookup(name);
  // Modifiers go down before the key and up after it, so that ImGui sees them held during the
  // press. An unknown key still sends its modifiers, but leaves none of them held.
  if (ctrl) io->AddKeyEvent(ImGuiMod_Ctrl, true);
  if (shift) io->AddKeyEvent(ImGuiMod_Shift, true);
  if (key != ImGuiKey_None) {
    io->AddKeyEvent(key, true);
    io->AddKeyEvent(key, false);
  }
  if (shift) io->AddKeyEvent(ImGuiMod_Shift, false);
  if (ctrl) io->AddKeyEvent(ImGuiMod_Ctrl, false);
}

// Writes the form that apply_event reads back. A float takes at most 47 characters with %f, so two
// of them and the word fit into 128.
std::string format_pos(float x, float y) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "pos %f %f", x, y);
  return buf;
}

// One answer of the "answer" command, as a review screen gives it.
void answer_next_card(ScriptState& state, App& app) {
  // A fixed cycle, so that runs can be compared: answers 1 to 6 get 2, 2, 1, 2, 3, 0, and the
  // seventh starts again with 2.
  static constexpr int kGrades[] = {2, 2, 1, 2, 3, 0};
  const SchedClock clock = sched_clock_now();
  // The session is started once and kept in state. A later "answer" goes on with it, and with the
  // grade cycle, instead of starting anew.
  if (!state.review_started) {
    queue_start_session(state.review, app.store, StudyRequest{}, clock);
    state.review_started = true;
  }
  const std::string card = queue_next_card(state.review, app.store, clock);
  // With the queue empty the rest of the request is dropped; otherwise script_step would come back
  // here in each frame and never reach the next line.
  if (card.empty()) {
    std::fprintf(stderr, "answer: no card to show after %d answers\n", state.answers_given);
    state.answers_left = 0;
    return;
  }
  queue_answer(state.review, app.store, card, kGrades[state.answers_given % 6], clock, 4000, 0,
               app.settings.device_id);
  // answers_given runs on across commands and picks the grade; answers_left counts down and holds
  // script_step at this work until it is 0.
  ++state.answers_given;
  --state.answers_left;
}

// CPU time summed over all threads of the process, so only the difference of two calls says
// anything, and it can exceed the wall time between them.
double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A click of a button at (x, y).
void queue_click(ScriptState& state, float x, float y, int button = 0) {
  // The position goes to ImGui at once, while the button events are queued and applied one per
  // step. The two waits give the widget under the pointer time to become hovered before the press.
  add_mouse_pos(x, y);
  const char* press = button == 0 ? "press 0" : "press 1";
  const char* release = button == 0 ? "release 0" : "release 1";
  for (const char* e : {"wait", "wait", press, "wait", release}) state.events.emplace_back(e);
  // Counted only when the events are used up, since script_step takes events first: a click holds
  // the script for five event steps and three waiting steps.
  state.wait = 3;
}

// A double click at (x, y).
void queue_dclick(ScriptState& state, float x, float y) {
  add_mouse_pos(x, y);
  // Both presses fall within a few frames and at one position, as ImGui's double-click test needs.
  // The second release comes a frame later, so the second press is seen as held.
  for (const char* e : {"wait", "press 0", "release 0", "press 0", "wait", "release 0"}) state.events.emplace_back(e);
  state.wait = 3;
}

// A click at (x, y) with a modifier ("shift" or "ctrl") held.
void queue_mod_click(ScriptState& state, float x, float y, const std::string& mod) {
  add_mouse_pos(x, y);
  // The modifier is down some frames before the press and goes up only after the release. The
  // events are built from its name: "ctrl" gives "ctrl 1" and "ctrl 0", the form apply_event
  // parses.
  for (const std::string& e :
       std::vector<std::string>{"wait", mod + " 1", "wait", "press 0", "wait", "release 0", "wait", mod + " 0"})
    state.events.push_back(e);
  state.wait = 3;
}

// A press at (x, y), twelve moves to (x2, y2) and the release there.
void queue_drag(ScriptState& state, float x, float y, float x2, float y2) {
  add_mouse_pos(x, y);
  for (const char* e : {"wait", "wait", "btn 1", "wait"}) state.events.emplace_back(e);
  // One move per step, so that ImGui sees a pointer travelling with the button down. From (0, 0)
  // to (120, 60) the first move goes to (10, 5) and the twelfth to the target.
  for (int i = 1; i <= 12; ++i) state.events.push_back(format_pos(x + (x2 - x) * i / 12, y + (y2 - y) * i / 12));
  // The pointer rests on the target for a step before the release, so a drop target there can
  // notice it.
  state.events.emplace_back("wait");
  state.events.emplace_back("btn 0");
  state.wait = 3;
}

// Ends "clicktext": a click where the text was drawn (mirrored back to the
// screen in a right-to-left layout).
void click_found_text(ScriptState& state) {
  ImVec2 at;
  // Nothing was drawn that matches. All that the command left behind is cleared, or the next text
  // click would inherit its Ctrl, its right button or its half-done drag; the script then goes on.
  if (!rtl_found_text(&at)) {
    std::fprintf(stderr, "CLICKTEXT_MISSING %s\n", state.click_text.c_str());
    std::fflush(stderr);
    state.drag_to_text.clear();
    state.drag_to_found = false;
    state.click_ctrl = false;
    state.click_right = false;
    state.click_text.clear();
    return;
  }
  // The offset is added before mirroring, so a positive DX points toward the text's end in both
  // layouts. With a display 1000 wide, a text at 300 and DX 20, the click lands at 320, or at 680
  // when mirrored.
  at.x += state.click_offset.x;
  at.y += state.click_offset.y;
  if (rtl_is_mirroring()) at.x = ImGui::GetIO().DisplaySize.x - at.x;
  // While click_text is set, script_step keeps returning here, so clearing it ends the search.
  state.click_text.clear();
  if (!state.drag_to_text.empty()) {
    // "dragtext": FROM found; TO is looked for next.
    state.drag_from = at;
    // The exchange empties drag_to_text, so the next visit takes the branch below and not this one
    // again. TO becomes the text to find, after two frames in which it can be drawn and recorded.
    state.click_text = std::exchange(state.drag_to_text, {});
    state.drag_to_found = true;
    state.click_offset = ImVec2(0, 0);
    rtl_find_text(state.click_text);
    state.wait = 2;
    return;
  }
  if (state.drag_to_found) {
    state.drag_to_found = false;
    queue_drag(state, state.drag_from.x, state.drag_from.y, at.x, at.y);
    return;
  }
  // Ctrl and right button are cleared as they are read, so they apply to this one click.
  if (std::exchange(state.click_ctrl, false))
    queue_mod_click(state, at.x, at.y, "ctrl");
  else
    queue_click(state, at.x, at.y, std::exchange(state.click_right, false) ? 1 : 0);
}

void print_frame_gaps(const ScriptState& state) {
  if (state.frame_times.empty()) return;
  // An empty list means that timing was never turned on; then no FRAMES line is printed. One
  // recorded time still prints a line, for no gaps.
  const FrameGaps g = script_frame_gaps(state.frame_times);
  std::fprintf(stderr, "FRAMES n=%zu max_gap_ms=%.1f p99_gap_ms=%.1f\n", g.count, g.max_ms, g.p99_ms);
  std::fflush(stderr);
}

// Runs one command line; false for "quit".
bool run_command(ScriptState& state, App& app, GLFWwindow* window, const std::string& line) {
  // Only the first space splits: "type hello world" is the command "type" with "hello world". A
  // line without a space is all command and leaves the argument empty.
  size_t space = line.find(' ');
  std::string cmd = line.substr(0, space);
  std::string arg = space == std::string::npos ? std::string() : line.substr(space + 1);
  const char* a = arg.c_str();
  float x = 0, y = 0, x2 = 0, y2 = 0, s = 0;
  int w = 0, h = 0;

  if (cmd == "frames") {
    int n = 0;
    // A missing or unreadable number becomes 0, so the script goes on at the next step.
    if (std::sscanf(a, "%d", &n) != 1) n = 0;
    state.wait = n;
  } else if (cmd == "pinch") {
    // Three numbers, x, y and scale, start or update the pinch; any other argument ends it. It
    // stays active across commands until then.
    if (std::sscanf(a, "%f %f %f", &x, &y, &s) == 3) {
      app.platform.pinch_scale = s;
      app.platform.pinch_x = x;
      app.platform.pinch_y = y;
      app.platform.pinch_active = true;
    } else {
      app.platform.pinch_active = false;
    }
    state.wait = 2;
  } else if (cmd == "size") {
    // glfwSetWindowSize only asks for the size; the wait gives the program frames in which to take
    // it up.
    if (std::sscanf(a, "%d %d", &w, &h) == 2 && window) glfwSetWindowSize(window, w, h);
    state.wait = 3;
  } else if (cmd == "open") {
    app_open_screen(app, arg);
    state.wait = 3;
  } else if (cmd == "shot") {
    if (window) {
      // The framebuffer size and not the window size: glReadPixels counts pixels, and on a
      // high-density display there are more of them than window units.
      glfwGetFramebufferSize(window, &w, &h);
      script_screenshot_ppm(arg, w, h);
    }
  } else if (cmd == "move") {
    if (std::sscanf(a, "%f %f", &x, &y) == 2) {
      add_mouse_pos(x, y);
      state.wait = 2;
    }
  } else if (cmd == "click" || cmd == "rclick") {
    if (std::sscanf(a, "%f %f", &x, &y) == 2) queue_click(state, x, y, cmd == "click" ? 0 : 1);
  } else if (cmd == "clicktext" || cmd == "clicknear" || cmd == "ctrlclicktext" || cmd == "rclicktext") {
    // A click on the middle of a text on show (its English or its drawn
    // form), found over the next two frames; "CLICKTEXT_MISSING" when none.
    // "clicknear DX DY TEXT" clicks that far from it (DX toward the text's
    // end, so mirrored in a right-to-left layout).
    int used = 0;
    state.click_offset = ImVec2(0, 0);
    // %n stores how many characters were read, and sscanf doesn't count it in its result. For "10
    // -5 Save" used is 6, and the erase leaves "Save" as the text.
    if (cmd == "clicknear" && std::sscanf(a, "%f %f %n", &x, &y, &used) >= 2) {
      state.click_offset = ImVec2(x, y);
      arg.erase(0, static_cast<size_t>(used));
    }
    // The search is asked for here, answered while the next two frames are drawn, and picked up by
    // click_found_text once the wait is over.
    if (!arg.empty()) {
      rtl_find_text(arg);
      state.click_text = arg;
      state.click_ctrl = cmd == "ctrlclicktext";
      state.click_right = cmd == "rclicktext";
      state.wait = 2;
    }
  } else if (cmd == "when_kind") {
    // Runs the lines up to "end_when" only when the Quizzes screen's run
    // shows a question of this kind, as a student reads before answering.
    QuizScreenState& st = app_find_screen<QuizzesScreen>(app).state;
    // Stays empty when run_index is past the last item; such a run matches no named kind, and the
    // block is skipped.
    std::string kind;
    if (st.run_index < st.run_session.items.size())
      kind = quiz_item_question(st.run_session, quizui_run_store(app, st), st.run_index).type;
    // Stops on the "end_when" line, which then runs as a command that does nothing. Blocks don't
    // nest: the first "end_when" ends the skip, and without one the rest of the script is skipped.
    if (kind != arg) {
      while (state.position < state.lines.size() && state.lines[state.position] != "end_when") ++state.position;
    }
  } else if (cmd == "end_when") {
  } else if (cmd == "shiftclick" || cmd == "ctrlclick") {
    // A click with Shift or Ctrl held.
    if (std::sscanf(a, "%f %f", &x, &y) == 2) queue_mod_click(state, x, y, cmd == "shiftclick" ? "shift" : "ctrl");
  } else if (cmd == "down" || cmd == "up") {
    if (std::sscanf(a, "%f %f", &x, &y) == 2) {
      add_mouse_pos(x, y);
      // The button stays down after "down" until an "up", so a script can put other commands
      // between the two.
      add_mouse_button(0, cmd == "down");
      state.wait = 2;
    }
  } else if (cmd == "drag") {
    if (std::sscanf(a, "%f %f %f %f", &x, &y, &x2, &y2) == 4) queue_drag(state, x, y, x2, y2);
  } else if (cmd == "dragtext") {
    // "dragtext FROM => TO": a drag from the middle of one text on show to
    // the middle of another.
    const size_t arrow = arg.find(" => ");
    // The arrow with its spaces is four characters, and both sides must hold text: "A => B" passes
    // with the arrow at 1 and 5 below the length 6. Any other form is ignored.
    if (arrow != std::string::npos && arrow > 0 && arrow + 4 < arg.size()) {
      state.click_offset = ImVec2(0, 0);
      state.click_text = arg.substr(0, arrow);
      state.drag_to_text = arg.substr(arrow + 4);
      rtl_find_text(state.click_text);
      state.wait = 2;
    }
  } else if (cmd == "type") {
    if (ImGuiIO* io = current_io()) io->AddInputCharactersUTF8(a);
    // ImGui may spread queued input over frames, so the wait grows with the text: "hello" waits 7
    // frames. Bytes are counted, so an Arabic letter adds two.
    state.wait = static_cast<int32_t>(arg.size()) + 2;
  } else if (cmd == "key") {
    press_key(arg);
    state.wait = 2;
  } else if (cmd == "wheel") {
    if (std::sscanf(a, "%f", &s) == 1) {
      // Vertical only; a positive number scrolls up.
      if (ImGuiIO* io = current_io()) io->AddMouseWheelEvent(0.0f, s);
      state.wait = 2;
    }
  } else if (cmd == "dclick") {
    if (std::sscanf(a, "%f %f", &x, &y) == 2) queue_dclick(state, x, y);
  } else if (cmd == "monkey") {
    int count = 0;
    unsigned seed = 1;
    // Numbers that are not given keep their defaults: "monkey" alone adds no lines, and "monkey
    // 50" uses seed 1.
    std::sscanf(a, "%d %u", &count, &seed);
    script_monkey(state, app, window, count, seed);
  } else if (cmd == "drop") {
    cardimport_dialog_drop_files(app, std::vector<std::string>{arg});
  } else if (cmd == "restore") {
    // The Restore popup's Open with a typed path; frame gaps count from here.
    const BackupRestoreResult started = settings_start_restore(app, arg);
    if (!started.ok) {
      app_show_toast(app.toasts, started.message, true, app.app_time);
      std::fprintf(stderr, "restore: %s\n", started.message.c_str());
    }
    // Set even when the restore was refused, so that "quit" has frame times to report either way.
    state.timing = true;
  } else if (cmd == "review_wait") {
    // Up to N frames, until the Cards screen's review page shows a card.
    int n = 0;
    if (std::sscanf(a, "%d", &n) != 1) n = 0;
    // Counted down by script_step, one per frame, and ended early once a card is up.
    state.card_wait = n;
  } else if (cmd == "answer") {
    int n = 0;
    // Only stores the number; script_step then gives one answer per frame, so each answer shows up
    // as a frame gap of its own.
    if (std::sscanf(a, "%d", &n) == 1 && n > 0) state.answers_left = n;
    // Frame gaps count from here: the step that starts the session and gives
    // the first answer is the first one measured.
    state.timing = true;
  } else if (cmd == "screen") {
    // With no screens registered, or an index past the end, the name is printed as empty.
    const bool has = app.current_screen < app.screens.size();
    std::fprintf(stderr, "SCREEN %s\n", has ? app.screens[app.current_screen]->id() : "");
    std::fflush(stderr);
  } else if (cmd == "clipped") {
    // "clipped PLACE" names where the walk stands: "CLIPPED PLACE: <text>".
    rtl_watch_cut_texts(true);
    // Without an argument there is no prefix, and the text follows "CLIPPED " directly.
    const std::string place = *a ? std::string(a) + ": " : std::string();
    for (const std::string& text : rtl_take_cut_texts())
      std::fprintf(stderr, "CLIPPED %s%s\n", place.c_str(), text.c_str());
    std::fflush(stderr);
  } else if (cmd == "untranslated") {
    // The first one starts watching (every text on show is looked up afresh
    // from the next frame on).
    tr_watch_misses(true);
    for (const std::string& text : tr_take_misses()) std::fprintf(stderr, "UNTRANSLATED %s\n", text.c_str());
    std::fflush(stderr);
  } else if (cmd == "timing") {
    // Frame gaps count from here (printed at "quit").
    state.timing = true;
  } else if (cmd == "cards") {
    // Where the Cards screen's review stands, for tests that read stderr.
    const CardsScreenState& st = app_find_screen<CardsScreen>(app).state;
    std::fprintf(stderr, "CARDS page=%d card=%s answer_shown=%d done=%d answered=%d again=%d undo=%zu\n", st.page,
                 st.current_card.c_str(), st.answer_shown ? 1 : 0, st.session_done ? 1 : 0, st.session.answered,
                 st.session.again_count, st.session.undo.size());
    if (st.session_done)
      std::fprintf(stderr, "CARDS_END %s\n",
                   cards_session_studied_text(st.session.answered,
                                              cards_session_minutes(time_now_ms(), st.session_started_at))
                       .c_str());
    std::fflush(stderr);
  } else if (cmd == "decks") {
    // Where the Cards screen's deck pages stand, for tests that read stderr.
    const CardsScreenState& st = app_find_screen<CardsScreen>(app).state;
    // An empty id is not looked up, and an id without a record gives null; both print an empty
    // deck name.
    const json* deck = st.deck_id.empty() ? nullptr : store_get(app.store, "decks", st.deck_id);
    std::fprintf(stderr, "DECKS page=%d deck=%s filter=%s new_deck=%d rename=%d tools_tab=%d search=%s\n", st.page,
                 deck ? json_get_string(*deck, "name").c_str() : "", st.deck_filter.c_str(), st.new_deck_open ? 1 : 0,
                 st.rename_open ? 1 : 0, st.tools_tab, st.br_query.c_str());
    std::fflush(stderr);
  } else if (cmd == "card_import") {
    // Where the Cards screen's import page and add-cards editor stand, for
    // tests that read stderr.
    const CardsScreenState& st = app_find_screen<CardsScreen>(app).state;
    const json* deck = st.ne_deck_id.empty() ? nullptr : store_get(app.store, "decks", st.ne_deck_id);
    std::fprintf(stderr, "CARD_IMPORT page=%d kind=%d source=%d shown=%d editor_deck=%s error=%s text=%s\n", st.page,
                 st.import_kind, st.import_source, st.import_result_shown ? 1 : 0,
                 deck ? json_get_string(*deck, "name").c_str() : "", st.import_error.c_str(),
                 text_one_line(st.import_text, 80).c_str());
    std::fflush(stderr);
  } else if (cmd == "quizzes") {
    // Where the Quizzes screen stands, for tests that read stderr.
    const QuizScreenState& st = app_find_screen<QuizzesScreen>(app).state;
    const json* bank = st.bank_id.empty() ? nullptr : store_get(app.store, "banks", st.bank_id);
    std::string folded;
    // The comma goes in front of each id but the first, so two ids give "a,b" and none gives an
    // empty string. The other joined lists in these commands are built in the same way.
    for (const std::string& id : st.collapsed_banks) folded += (folded.empty() ? "" : ",") + id;
    std::fprintf(stderr, "QUIZZES page=%d bank=%s filter=%s new_quiz=%d rename=%d start_bank=%s folded=%s\n", st.page,
                 bank ? json_get_string(*bank, "name").c_str() : "", st.bank_filter.c_str(), st.new_quiz_open ? 1 : 0,
                 st.rename_open ? 1 : 0, st.start_bank.c_str(), folded.c_str());
    // From here on the page on show decides which further lines follow the QUIZZES line, so a test
    // has to bring up the page before it can read its figures.
    if (st.page == kQuizBankPage) {
      const QuizBankCounts c = quizui_counts_of(st, st.bank_id);
      std::string recent;
      for (const json* a : st.recent_attempts) recent += (recent.empty() ? "" : ",") + json_get_string(*a, "id");
      std::fprintf(stderr, "QUIZ_BANK questions=%d due=%d wrong=%d best=%d recent=%s\n", c.questions, c.due, c.wrong,
                   c.best_pct, recent.c_str());
    }
    if (st.page == kQuizGroups) {
      // now_ms is the wall clock, to compare two programs' moments.
      std::string names;
      // The replies held in the state are JSON values that need not be arrays, for instance before
      // anything has been loaded; they then count as 0 entries.
      if (st.groups.is_array()) {
        for (const json& g : st.groups) names += (names.empty() ? "" : ",") + json_get_string(g, "name");
      }
      std::fprintf(stderr,
                   "QUIZ_GROUPS groups=%zu names=%s share_bank=%s pending_score=%d board=%zu board_title=%s "
                   "chat=%s chat_owner=%s messages=%zu now_ms=%lld\n",
                   st.groups.is_array() ? st.groups.size() : 0, names.c_str(), st.share_bank_id.c_str(),
                   st.pending_share.is_object() ? 1 : 0, st.board_rows.is_array() ? st.board_rows.size() : 0,
                   st.board_title.c_str(), st.chat.group_name.c_str(), st.chat.owner.c_str(),
                   st.chat.messages.is_array() ? st.chat.messages.size() : 0,
                   static_cast<long long>(time_now_ms()));
      if (st.board_rows.is_array()) {
        for (const json& r : st.board_rows)
          std::fprintf(stderr, "QUIZ_BOARD_ROW user=%s\n", json_get_string(r, "user").c_str());
      }
    }
    if (st.page == kQuizExams) {
      const json& res = st.exam_results;
      const json* attempts = res.is_object() ? json_find_member(res, "attempts") : nullptr;
      const json* questions = res.is_object() ? json_find_member(res, "questions") : nullptr;
      std::fprintf(stderr, "QUIZ_EXAMS mine=%zu results=%s attempts=%zu questions=%zu form=%d taken=%s\n",
                   st.exams_mine.is_array() ? st.exams_mine.size() : 0,
                   res.is_object() ? json_get_string(res, "code").c_str() : "",
                   attempts && attempts->is_array() ? attempts->size() : 0,
                   questions && questions->is_array() ? questions->size() : 0, st.exam_form_open ? 1 : 0,
                   st.exam_taken.is_object() ? json_get_string(st.exam_taken, "code").c_str() : "");
    }
    // The results page serves two cases: an exam handed in to a server, whose score comes from the
    // reply, and a run marked here, whose score comes from run_result. The flag makes sure that
    // one line is printed and not both.
    if (st.page == kQuizResults && st.run_server_exam) {
      const json& x = st.exam_reply;
      // Without a reply the figures fall back to 0; replied tells that apart from a real score of
      // 0.
      std::fprintf(stderr, "QUIZ_HANDED_IN code=%s replied=%d pct=%g correct=%d total=%d\n", st.run_exam_code.c_str(),
                   x.is_object() ? 1 : 0, json_get_double(x, "pct", 0), json_get_int(x, "correct", 0),
                   json_get_int(x, "total", 0));
    }
    if (st.page == kQuizResults && !st.run_server_exam) {
      std::fprintf(stderr, "QUIZ_RESULT correct=%d questions=%d mistakes=%zu review=%d summary=%s\n",
                   st.run_result.correct, st.run_result.questions, st.run_result.mistakes.size(), st.review_index,
                   quizui_results_summary(app.store, st.run_session, st.run_result).c_str());
    }
    if (st.page == kQuizStatistics) {
      std::fprintf(stderr, "QUIZ_STATS bank=%s days=%d answers=%d valid=%d\n", st.stats_bank_id.c_str(), st.stats_days,
                   st.stats.answers, st.stats_valid ? 1 : 0);
    }
    if (st.page == kQuizBrowser) {
      std::fprintf(stderr, "QUIZ_BROWSE shown=%zu selected=%zu search=%s kind=%d status=%d topic=%s move_to=%s\n",
                   st.browse_ids.size(), st.browse_selected.size(), st.browse_search.c_str(), st.browse_kind,
                   st.browse_status, st.browse_topic.c_str(), st.browse_move_target.c_str());
    }
    if (st.page == kQuizImport) {
      std::fprintf(stderr, "QUIZ_IMPORT into=%s path=%s name=%s bytes=%zu done=%d error=%s result=%s\n",
                   st.import_bank_id.c_str(), st.import_path.c_str(), st.import_name.c_str(), st.import_content.size(),
                   st.import_done ? 1 : 0, st.import_error.c_str(),
                   st.import_done ? quizfile_import_summary(st.import_result).c_str() : "");
    }
    if (st.page == kQuizExport) {
      std::fprintf(stderr, "QUIZ_EXPORT format=%d bank=%s selected=%zu title=%s key=%d explanations=%d shuffle=%d\n",
                   st.export_format, st.export_bank_id.c_str(), st.export_question_ids.size(),
                   st.export_print.title.c_str(), st.export_print.answer_key ? 1 : 0,
                   st.export_print.explanations ? 1 : 0, st.export_print.shuffle ? 1 : 0);
    }
    if (st.page == kQuizMakeQuestions) {
      std::fprintf(stderr, "QUIZ_MAKE source=%d into=%s title=%s text_bytes=%zu deck=%s asking=%d\n",
                   st.make_source_kind, st.make_bank_id.c_str(), st.make_source_title.c_str(),
                   st.make_source_text.size(), st.make_deck_id.c_str(), st.make_reply.valid() ? 1 : 0);
    }
    // Depends on check_open and not on a page, so it can accompany any of the page lines.
    if (st.check_open) {
      size_t ticked = 0;
      // Only the value 1 counts as ticked; other values are left out of the sum.
      for (const uint8_t t : st.check_ticks) ticked += t == 1 ? 1 : 0;
      std::fprintf(stderr, "QUIZ_CHECK questions=%zu ticked=%zu into=%s\n", st.check_batch.questions.size(), ticked,
                   st.make_bank_id.c_str());
    }
    if (st.page == kQuizRun) {
      const std::vector<QuizItem>& items = st.run_session.items;
      const size_t answered = quizui_run_answered(st);
      std::fprintf(stderr,
                   "QUIZ_RUN index=%zu items=%zu checked=%d answered=%zu exam=%d finished=%d self_marking=%d "
                   "time_up=%d message=%s\n",
                   st.run_index, items.size(), st.run_checked ? 1 : 0, answered, st.run_session.options.exam ? 1 : 0,
                   st.run_session.finished ? 1 : 0, st.run_self_marking ? 1 : 0, st.run_time_up ? 1 : 0,
                   st.run_message.c_str());
    }
    std::fflush(stderr);
  } else if (cmd == "reader") {
    // Where the Books and PDFs screen's reader stands, for tests that read
    // stderr. pictures: the engine holds a picture of the current page;
    // marks: search rectangles are known for it; book_pictures: pictures of
    // the text view made into textures.
    const DocsScreenState& st = app_find_screen<DocumentsScreen>(app).state;
    const PdfEngine& engine = pdf_engine();
    // The closing colon matters: for document 3 and page 1 the prefix "3:1:" doesn't match a key
    // of page 12, which starts with "3:12:".
    const std::string prefix = std::to_string(st.pdf_doc) + ":" + std::to_string(st.page) + ":";
    bool picture = false;
    for (const auto& [key, cached] : engine.textures)
      if (st.pdf_doc != 0 && key.starts_with(prefix) && cached.texture.id != 0) picture = true;
    // The key includes the search words, so rectangles kept for an earlier search don't count as
    // marks of this one.
    const auto rects = engine.text_rects.find(pdf_text_key(st.pdf_doc, st.page, st.search_words));
    const bool marks = st.pdf_doc != 0 && rects != engine.text_rects.end() && !rects->second.empty();
    int book_pictures = 0;
    for (const auto& [name, entry] : st.pictures) book_pictures += entry.texture.id != 0 ? 1 : 0;
    // Recognised by the start of the window's name, as ImGui names may carry an id after the
    // title. A popup that was asked for but not drawn yet has no Window, hence the null test.
    bool password = false;
    for (const ImGuiPopupData& popup : ImGui::GetCurrentContext()->OpenPopupStack)
      if (popup.Window && std::string_view(popup.Window->Name).starts_with("This PDF has a password"))
        password = true;
    // The page number is checked at both ends before it is used as an index; with no such page,
    // sheet and code print 0.
    const DocPage* shown = st.doc_open && st.page >= 0 && static_cast<size_t>(st.page) < st.doc.pages.size()
                               ? &st.doc.pages[static_cast<size_t>(st.page)]
                               : nullptr;
    std::fprintf(stderr,
                 "READER open=%d pdf=%d pictures=%d page=%d count=%d zoom=%s as_text=%d hits=%zu marks=%d "
                 "password=%d book_pictures=%d kind=%s sheet=%d code=%d opening=%d tool=%d compare=%zu name=%s\n",
                 st.doc_open ? 1 : 0, st.pdf_doc != 0 ? 1 : 0, picture ? 1 : 0, st.page, reader_page_count(st),
                 reader_zoom_label(st).c_str(), st.pdf_as_text ? 1 : 0, st.search_hits.size(), marks ? 1 : 0,
                 password ? 1 : 0, book_pictures, st.doc.kind.c_str(),
                 shown && !shown->rows.empty() ? 1 : 0, shown && shown->code ? 1 : 0, st.opening_job.valid() ? 1 : 0,
                 st.tool_page, st.compare_rows.size(), st.doc.name.c_str());
    std::fflush(stderr);
  } else if (cmd == "together") {
    // Reading together and the marks of the open document, for tests that
    // read stderr: the link, the group's marks (pending copies among them)
    // and versions, then one line per entry of the combined list.
    DocsScreenState& st = app_find_screen<DocumentsScreen>(app).state;
    const TogetherState& t = st.together;
    // Counts the entries whose id is "pending", the copies that have no id of their own yet.
    int pending = 0;
    if (t.group_marks.is_array())
      for (const json& m : t.group_marks) pending += json_get_string(m, "id") == "pending" ? 1 : 0;
    const std::vector<json>& shown = together_group_marks(st, app);
    // group_marks is the size of the group's own list, while marks is the size of the combined
    // list that is printed entry by entry below.
    std::fprintf(stderr,
                 "TOGETHER doc=%s group=%s version=%d versions=%d group_marks=%zu pending=%d versions_known=%zu "
                 "user=%s groups=%zu marks=%zu panel=%d tool=%d\n",
                 t.link.doc.c_str(), t.link.group_name.c_str(), t.link.version, t.link.versions,
                 t.group_marks.is_array() ? t.group_marks.size() : 0, pending,
                 t.group_versions.is_array() ? t.group_versions.size() : 0, t.server_user.c_str(),
                 t.group_list.is_array() ? t.group_list.size() : 0, shown.size(), st.panel, st.marks.tool);
    for (const json& m : shown)
      std::fprintf(stderr, "TOGETHER_MARK id=%s page=%d shared=%d author=%s replies=%d note=%s quote=%s\n",
                   json_get_string(m, "id").c_str(), json_get_int(m, "page", 0), json_get_bool(m, "shared", false) ? 1 : 0,
                   json_get_string(m, "author").c_str(), together_reply_count(t, json_get_string(m, "id")),
                   text_one_line(json_get_string(m, "note"), 200).c_str(),
                   text_one_line(json_get_string(m, "quote"), 400).c_str());
    std::fflush(stderr);
  } else if (cmd == "library") {
    // The Books and PDFs library home as last drawn, for tests that read
    // stderr: the library's entries, the cards the filter lets through, a
    // folder being added, and the search of every document.
    const DocsScreenState& st = app_find_screen<DocumentsScreen>(app).state;
    size_t entries = 0;
    if (st.library) {
      // The library is shared under this lock; it is held just long enough to read the size, not
      // while printing.
      std::lock_guard<std::mutex> guard(st.library->lock);
      entries = st.library->lib.entries.size();
    }
    // There may be no index at all, which counts as not indexing.
    const bool indexing = st.all_index && st.all_index->progress().busy;
    std::fprintf(stderr, "LIBRARY entries=%zu shown=%zu adding=%d all_hits=%zu all_results=%d indexing=%d\n",
                 entries, st.home_shown.size(), st.folder_job.valid() ? 1 : 0, st.search_all_hits.size(),
                 docs_search_all_shows_results(st) ? 1 : 0, indexing ? 1 : 0);
    std::fflush(stderr);
  } else if (cmd == "notes") {
    // The Notes screen's open note (its editor's title) and its list's rows
    // in order, for tests that read stderr; the course filter is "*" for
    // every course and "-" for notes without one.
    NotesState& st = app_find_screen<NotesScreen>(app).state;
    std::string rows;
    // Takes the rows from notes_rows with the screen's own search, filter and sort, so the output
    // has the order a student sees.
    for (const json* note : notes_rows(st.rows, app.store, st.search, st.course_filter, st.sort)) {
      if (!rows.empty()) rows += '|';
      rows += notes_field(*note, "title");
    }
    const std::string filter = st.course_filter == kNotesEveryCourse ? "*"
                               : st.course_filter.empty()           ? "-"
                                                                    : st.course_filter;
    std::fprintf(stderr, "NOTES id=%s reading=%d dirty=%d sort=%d filter=%s subject=%s open=%s rows=%s\n",
                 st.id.empty() ? "-" : st.id.c_str(), st.reading ? 1 : 0, st.dirty ? 1 : 0, st.sort,
                 filter.c_str(), st.subject_id.empty() ? "-" : st.subject_id.c_str(),
                 st.id.empty() ? "-" : st.title.c_str(), rows.c_str());
    std::fflush(stderr);
  } else if (cmd == "planner") {
    // Where the Planner screen stands, for tests that read stderr.
    const PlannerScreenState& st = app_find_screen<PlannerScreen>(app).state;
    std::fprintf(stderr, "PLANNER tab=%d course=%s task=%s week=%d analytics_days=%d\n", st.current_tab,
                 st.selected_course.empty() ? "due" : st.selected_course.c_str(),
                 st.selected_task.empty() ? "-" : st.selected_task.c_str(), st.shown_week_start, st.analytics_days);
    std::fflush(stderr);
  } else if (cmd == "stats") {
    // The Stats screen's figures as last drawn, for tests that read stderr.
    const StudyStatsCache& c = app_find_screen<StatsScreen>(app).cache;
    long long week = 0;
    for (int32_t m : c.minutes) week += m;
    // best is at least the current streak, even where best_streak lags behind it. Adding 0.5
    // before the cut rounds the retention: 86.5 becomes 87. A negative value means that there is
    // no figure and prints -1.
    std::fprintf(stderr, "STATS streak=%d best=%d week=%lld rows=%zu retention=%ld\n", c.streak,
                 std::max(c.streak, c.best_streak), week, c.rows.size(),
                 c.retention_pct >= 0 ? static_cast<long>(c.retention_pct + 0.5) : -1L);
    std::fflush(stderr);
  } else if (cmd == "focus") {
    // The focus timer as the clock shows it, for tests that read stderr.
    const FocusScreen& screen = app_find_screen<FocusScreen>(app);
    const FocusState& st = screen.state;
    // The stopwatch counts up and the timer counts down, so a different field is shown for each.
    // The figure is rounded up and held at 0 or more: 59.2 seconds print as 60.
    const double shown = st.stopwatch ? st.elapsed : st.remaining;
    std::fprintf(stderr, "FOCUS phase=%d running=%d remaining=%lld pomos=%d tab=%d\n", st.phase, st.running ? 1 : 0,
                 static_cast<long long>(std::max(0.0, std::ceil(shown))), st.pomos, screen.ui.tab);
    std::fflush(stderr);
  } else if (cmd == "guard") {
    // The guard's friction request as the dialog sees it, for tests that read stderr.
    FocusScreen& screen = app_find_screen<FocusScreen>(app);
    const FocusFriction& f = screen.ui.friction;
    // Worked out afresh with the current settings and App time, so two "guard" commands can differ
    // without any input between them.
    const bool allowed = focus_friction_allowed(f, focus_profile_read(app.settings.focus_prefs), app.app_time);
    std::fprintf(stderr, "GUARD pending=%d stop=%d app=%s allowed=%d permits=%d\n", f.pending ? 1 : 0,
                 f.stop ? 1 : 0, f.app.c_str(), allowed ? 1 : 0, screen.state.permits);
    std::fflush(stderr);
  } else if (cmd == "listen") {
    // The Listen screen and its overviews, for tests that read stderr.
    ListenScreen& screen = app_find_screen<ListenScreen>(app);
    ListenState& st = screen.state;
    std::string job;
    if (st.job) {
      // The job is shared with other code under its mutex; the id is copied out, so the lock is
      // gone before the printing. Without a job the field is empty.
      std::lock_guard<std::mutex> guard(st.job->mutex);
      job = st.job->overview_id;
    }
    std::fprintf(stderr, "LISTEN page=%d shown=%s player=%s job=%s waiting=%zu badge=%d\n", st.page,
                 st.shown.c_str(), st.player_overview.c_str(), job.c_str(), st.waiting.size(), screen.badge(app));
    // One line per live audio record in the Store, whichever page or overview is on show.
    store_for_each_live(app.store, "audio", [](const json& r) {
      std::fprintf(stderr, "LISTEN_AUDIO id=%s status=%s voiced=%d/%d error=%s\n", json_get_string(r, "id").c_str(),
                   json_get_string(r, "status").c_str(), json_get_int(r, "voiced_groups", 0),
                   json_get_int(r, "voiced_of", 0), json_get_string(r, "error").c_str());
    });
    std::fprintf(stderr, "LISTEN_PLAYER position=%d duration=%d speed=%.2f line=%d resume=%d asking=%d\n",
                 sound_position_ms(), sound_duration_ms(), sound_speed(), st.last_line, st.resume_position,
                 st.ask_open ? 1 : 0);
    std::fflush(stderr);
  } else if (cmd == "today") {
    // What the Today screen shows at the App's clock, for tests that read stderr.
    TodayScreen& screen = app_find_screen<TodayScreen>(app);
    const TodayView view = today_view(app, screen.cache);
    // item is an index into the cached timeline, and a negative one means that there is no card;
    // today_view runs first because both come from the same cache.
    const std::string card_id = view.item >= 0 ? screen.cache.timeline[view.item].id : std::string();
    // Adds up two sources: the later rows of the timeline, with the card's id passed along, and
    // the due tasks from the Store.
    const size_t later = today_later_rows(screen.cache.timeline, view.now, card_id).size() +
                         records_due_tasks(app.store, app.today).size();
    const TodayWaiting& w = screen.cache.waiting;
    const TodayWeek week = today_week(app.store, app.today, app.settings.week_start, app.settings.daily_goal);
    std::fprintf(stderr, "TODAY greeting=%s%s card=%s item=%s later=%zu waiting=%d,%d,%lld week_minutes=%lld\n",
                 today_greeting_word(view.now), today_greeting_name(app.settings.account_name, true).c_str(),
                 view.item < 0 ? "none" : (view.item_is_now ? "now" : "next"), card_id.empty() ? "-" : card_id.c_str(),
                 later, w.quiz_due, w.mistakes, static_cast<long long>(w.topics), static_cast<long long>(week.total));
    std::fflush(stderr);
  } else if (cmd == "calendar") {
    // Where the Calendar screen stands, for tests that read stderr.
    const CalendarScreenState& st = app_find_screen<CalendarScreen>(app).state;
    // An editor that was only asked for counts as open too, so the answer is right in the frames
    // before its popup exists.
    bool editor_open = st.editor.open_request;
    for (const ImGuiPopupData& popup : ImGui::GetCurrentContext()->OpenPopupStack) {
      const char* name = popup.Window ? popup.Window->Name : "";
      // The title must end after "Event" or go on with an ImGui id: "Event" and "Event##edit"
      // match, "Events" doesn't.
      if (std::strncmp(name, "Event", 5) == 0 && (name[5] == 0 || name[5] == '#')) editor_open = true;
    }
    const CalendarEvent& ev = st.editor.edited;
    // first and last are both part of the range, hence the + 1 in the days printed: a range from
    // 10 to 16 has 7 days.
    const CalendarRange shown = calendar_shown_range(st, st.compact);
    std::fprintf(stderr,
                 "CALENDAR view=%d anchor=%d narrow=%d selected=%s selected_day=%d selected_start=%d "
                 "selected_end=%d editor_open=%d editor_id=%s editor_day=%d editor_start=%d editor_end=%d "
                 "editor_rrule=%s picked_day=%d tray_open=%d days=%d first_day=%d\n",
                 st.view, st.anchor, ui_is_narrow() ? 1 : 0, st.has_selected ? st.selected.id.c_str() : "-",
                 st.selected.day, st.selected.start, st.selected.end, editor_open ? 1 : 0,
                 st.editor.editing_id.empty() ? "-" : st.editor.editing_id.c_str(), ev.day, ev.start, ev.end,
                 ev.rrule.empty() ? "-" : ev.rrule.c_str(), st.picked_day, st.tray_open ? 1 : 0,
                 shown.last - shown.first + 1, shown.first);
    std::fflush(stderr);
  } else if (cmd == "grid_click" || cmd == "grid_dclick" || cmd == "grid_drag") {
    // Points of the Calendar's time grid: a column (0 = its first day) and a
    // minute of the day, where the grid was drawn in the last frame.
    const CalendarScreenState& st = app_find_screen<CalendarScreen>(app).state;
    int k = 0, m = 0, k2 = 0, m2 = 0;
    const int n = std::sscanf(a, "%d %d %d %d", &k, &m, &k2, &m2);
    // column_width is positive only once the grid has been laid out, and without it no point can
    // be worked out. Four numbers are accepted for a drag only; a line that doesn't fit is
    // reported whole as GRID_MISSING.
    if (st.grid && st.grid->column_width > 0 && (n == 2 || (n == 4 && cmd == "grid_drag"))) {
      const CalendarGridCache& g = *st.grid;
      const float width = ImGui::GetIO().DisplaySize.x;
      auto at = [&](int column, int minute) {
        // Aims at the middle of the column. With the grid's left edge at 100 and columns 80 wide,
        // column 2 gives 300; with hours 40 high, minute 90 lies 60 below the grid's top.
        ImVec2 p(g.grid_left + (static_cast<float>(column) + 0.5f) * g.column_width,
                 g.grid_top + static_cast<float>(minute) * g.hour_height / 60);
        // The grid's geometry is unmirrored, while mouse input is in screen positions.
        if (rtl_is_mirroring()) p.x = width - p.x;
        return p;
      };
      const ImVec2 p = at(k, m);
      if (cmd == "grid_drag") {
        const ImVec2 q = at(k2, m2);
        queue_drag(state, p.x, p.y, q.x, q.y);
      } else if (cmd == "grid_click") {
        queue_click(state, p.x, p.y);
      } else {
        queue_dclick(state, p.x, p.y);
      }
    } else {
      std::fprintf(stderr, "GRID_MISSING %s\n", line.c_str());
      std::fflush(stderr);
    }
  } else if (cmd == "custom_study") {
    // "custom_study open [deck id]" opens the page as the deck menus do;
    // alone it prints the page's search, its count line and the session.
    CardsScreenState& st = app_find_screen<CardsScreen>(app).state;
    if (arg.starts_with("open")) {
      app_open_screen(app, "flashcards");
      // "open " is five characters, and what follows is the deck id; "open" alone passes an empty
      // id.
      cards_open_custom_study(st, arg.size() > 5 ? std::string_view(arg).substr(5) : std::string_view());
    } else {
      char line[64];
      cards_custom_study_count_line(st.cs_match_count, line, sizeof line);
      std::fprintf(stderr, "CUSTOM_STUDY page=%d deck=%s limit=%d order=%d reschedule=%d query=%s\n", st.page,
                   st.cs_deck_id.c_str(), st.cs_limit, st.cs_order, st.cs_reschedule ? 1 : 0, st.cs_query.c_str());
      std::fprintf(stderr, "CUSTOM_STUDY_COUNT %s\n", line);
      for (const CustomStudyFilter& f : st.cs_filters)
        std::fprintf(stderr, "CUSTOM_STUDY_SAVED %s|%d|%s|%d|%s\n", f.name.c_str(), f.limit, f.order.c_str(),
                     f.reschedule ? 1 : 0, f.query.c_str());
      std::string ids;
      for (const std::string& id : st.session.review_ids) ids += (ids.empty() ? "" : ",") + id;
      std::fprintf(stderr, "CUSTOM_STUDY_SESSION order=%s reschedule=%d cards=%s query=%s\n",
                   st.session.request.order.c_str(), st.session.request.reschedule ? 1 : 0, ids.c_str(),
                   st.session.request.query.c_str());
    }
    std::fflush(stderr);
  } else if (cmd == "browse") {
    // The card browser with a search, as the deck list's Browse opens it.
    app_open_screen(app, "flashcards");
    cards_browse(app_find_screen<CardsScreen>(app).state, arg);
    state.wait = 3;
  } else if (cmd == "browser") {
    // The browser's list and selection, for tests that read stderr.
    const CardsScreenState& st = app_find_screen<CardsScreen>(app).state;
    std::string ids, selected;
    for (const std::string& id : st.br_ids) ids += (ids.empty() ? "" : ",") + id;
    for (const std::string& id : st.br_selected) selected += (selected.empty() ? "" : ",") + id;
    std::fprintf(stderr, "BROWSER page=%d query=%s sort=%d desc=%d ids=%s selected=%s open=%s\n", st.page,
                 st.br_query.c_str(), st.br_sort_column, st.br_sort_desc ? 1 : 0, ids.c_str(), selected.c_str(),
                 st.br_open_id.c_str());
    std::fflush(stderr);
  } else if (cmd == "ai_ask") {
    // An AI request with the typed question on a worker of its own, as a
    // feature sends one; the reply is dropped.
    std::thread([config = ai_config_from_settings(app.settings), question = arg] {
      ai_job_start(config, "", {AiMessage{"user", question, {}}}, 1024);
    }).detach();
  } else if (cmd == "idle") {
    int n = 0;
    if (std::sscanf(a, "%d", &n) == 1 && n > 0) {
      // A deadline on the AI clock, which script_idle tests. The frame count and the CPU reading
      // start fresh, so the report covers this period alone.
      state.idle_until = ai_clock_seconds() + n;
      state.idle_frames = 0;
      state.idle_cpu_start = process_cpu_seconds();
    }
  } else if (cmd == "wait_text") {
    int used = 0;
    // Needs seconds and then a text: "5 Saved" sets used to 2, looks for "Saved" and gives up
    // after 5 seconds. With no text the command does nothing.
    if (std::sscanf(a, "%f %n", &s, &used) >= 1 && used > 0 && arg.size() > static_cast<size_t>(used)) {
      state.wait_text = arg.substr(static_cast<size_t>(used));
      state.wait_text_until = ai_clock_seconds() + s;
      rtl_find_text(state.wait_text);
    }
  } else if (cmd == "quiz_wait") {
    // Until the Quizzes screen leaves its run page (a hand-in), at most N
    // seconds.
    int n = 0;
    // Passing the deadline ends the wait in silence; a script that cares prints "quizzes" next and
    // reads the page.
    if (std::sscanf(a, "%d", &n) == 1) state.quiz_wait_until = ai_clock_seconds() + n;
  } else if (cmd == "server_wait") {
    // Until the server requests of the Quizzes screen and of reading
    // together are over (none running for
    // a few frames, as a reply may lead to the next request), at most N
    // seconds; "SERVER_WAIT_TIMEOUT" when they aren't.
    int n = 0;
    if (std::sscanf(a, "%d", &n) == 1) {
      state.server_wait_until = ai_clock_seconds() + n;
      // Quiet frames from an earlier wait must not count toward this one.
      state.server_idle_frames = 0;
    }
  } else if (cmd == "browser_wait") {
    // Until the card browser's newest search has landed and the question
    // browser shows the list of its filters and the Store (both search on a
    // worker), at most N seconds.
    int n = 0;
    if (std::sscanf(a, "%d", &n) == 1) state.browser_wait_until = ai_clock_seconds() + n;
  } else if (cmd == "ai_wait") {
    // Until the AI job list holds a job and none waits or runs (a request
    // just asked for may not be listed yet), at most 5 seconds.
    state.ai_wait_until = ai_clock_seconds() + 5;
  } else if (cmd == "ai_jobs") {
    // The AI job list, for tests that read stderr.
    for (const AiJobInfo& job : ai_jobs_snapshot())
      std::fprintf(stderr, "AI_JOB id=%d state=%d stop=%d title=%s detail=%s\n", job.id, static_cast<int>(job.state),
                   job.stop ? 1 : 0, job.title.c_str(), job.detail.c_str());
    std::fflush(stderr);
  } else if (cmd == "toasts") {
    // What the student is being told, for tests that read stderr.
    for (const Toast& t : app.toasts.items) {
      // The number is the time the toast has left on the App's clock.
      std::fprintf(stderr, "TOAST %s %.1f: %s\n", t.error ? "error" : "info", t.expires - app.app_time,
                   t.text.c_str());
    }
    std::fflush(stderr);
  } else if (cmd == "window") {
    // "window X Y" moves the window there; "window" alone prints its place
    // and size and whether it fills a monitor, for tests that read stderr.
    int wx = 0, wy = 0;
    if (std::sscanf(a, "%d %d", &wx, &wy) == 2) {
      if (window) glfwSetWindowPos(window, wx, wy);
      state.wait = 3;
    } else {
      // Without a window the place and the size print as zeros.
      if (window) {
        glfwGetWindowPos(window, &wx, &wy);
        glfwGetWindowSize(window, &w, &h);
      }
      std::fprintf(stderr, "WINDOW %d %d %d %d full=%d\n", wx, wy, w, h,
                   window && glfwGetWindowMonitor(window) ? 1 : 0);
      std::fflush(stderr);
    }
  } else if (cmd == "quit") {
    // The only command that ends the run; an unknown command falls through to true and is skipped
    // without a message.
    return false;
  }
  return true;
}

// Uniform integer in [lo, hi]: the lowest bits of the generator's output that can
// hold hi - lo, drawn again while above it.
int draw(std::mt19937& gen, int lo, int hi) {
  // The subtraction is done in 64 bits, since hi - lo can exceed an int: for the lowest and the
  // highest int it is 0xFFFFFFFF.
  uint32_t range = static_cast<uint32_t>(static_cast<int64_t>(hi) - lo);
  if (range == 0xFFFFFFFFu) return static_cast<int>(static_cast<int64_t>(lo) + gen());
  // For 0 to 99 the mask becomes 127, and a draw from 100 to 127 is thrown away. A modulo would
  // favour the low numbers. The result depends only on the generator's output, which the C++
  // standard fixes, so a seed gives the same numbers with any standard library.
  uint32_t mask = 0;
  while (mask < range) mask = (mask << 1) | 1u;
  // With lo equal to hi the mask is 0 and the first draw fits, but it still uses up one output, so
  // later draws don't shift.
  uint32_t v = 0;
  do {
    v = static_cast<uint32_t>(gen()) & mask;
  } while (v > range);
  return static_cast<int>(static_cast<int64_t>(lo) + v);
}

// Commands that may run while "data.json" is still being read.
bool leaves_app_alone(std::string_view line) {
  const std::string_view cmd = line.substr(0, line.find(' '));
  // These three don't read or change the App's records, so they can run while another part of the
  // program is filling them. A command added here must keep to that.
  return cmd == "shot" || cmd == "frames" || cmd == "untranslated";
}

}  // namespace

bool script_load(ScriptState& state, const std::string& path) {
  std::string text;
  // False only when the file can't be read. An empty file loads no lines, and script_step then
  // ends the run at once.
  if (!file_read_all(path, text)) return false;
  std::string_view rest(text);
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);  // a byte-order mark
  while (!rest.empty()) {
    // A last line without a newline gives npos, which min turns into the rest's length. For "ab"
    // end is 2, and the next line removes 2 and not 3 characters, which would go past the end.
    const size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    // Only a "#" in the first column starts a comment. Spaces at either end of a line are kept, so
    // "type" can send them.
    if (line.empty() || line[0] == '#') continue;
    state.lines.emplace_back(line);
  }
  return true;
}

bool script_idle(ScriptState& state) {
  // 0 means that no idle period is running. A caller that gets true counts the call as one idle
  // frame.
  if (state.idle_until <= 0) return false;
  if (ai_clock_seconds() < state.idle_until) {
    ++state.idle_frames;
    return true;
  }
  // Reached once per period, on the first call past the deadline; clearing idle_until below keeps
  // the report from being printed again.
  std::fprintf(stderr, "IDLE frames=%d cpu_ms=%.0f\n", state.idle_frames,
               (process_cpu_seconds() - state.idle_cpu_start) * 1000);
  std::fflush(stderr);
  state.idle_until = 0;
  return false;
}

bool script_step(ScriptState& state, App& app, GLFWwindow* window) {
  bool keep_going = true;
  // One branch runs per call, and their order is a rule: queued input goes before the wait that
  // was set along with it, that wait before the text lookup it gives time to, and all of it before
  // the next line. Moving a branch changes when commands count as done.
  if (!state.events.empty()) {
    std::string event = std::move(state.events.front());
    state.events.pop_front();
    apply_event(event);
  } else if (state.answers_left > 0) {
    answer_next_card(state, app);
  } else if (state.wait > 0) {
    --state.wait;
  } else if (!state.click_text.empty()) {
    click_found_text(state);
  } else if (!state.wait_text.empty()) {
    // The text is looked for in each frame drawn until it shows; where it
    // showed is printed in window pixels (mirrored back in Arabic).
    if (ImVec2 at; rtl_found_text(&at)) {
      // The search reports unmirrored positions; flipped here, the printed point can be used as it
      // stands by "click".
      if (rtl_is_mirroring()) at.x = ImGui::GetIO().DisplaySize.x - at.x;
      std::fprintf(stderr, "WAIT_TEXT_AT %.0f %.0f %s\n", at.x, at.y, state.wait_text.c_str());
      std::fflush(stderr);
      state.wait_text.clear();
    } else if (ai_clock_seconds() > state.wait_text_until) {
      std::fprintf(stderr, "WAIT_TEXT_MISSING %s\n", state.wait_text.c_str());
      std::fflush(stderr);
      state.wait_text.clear();
    } else {
      // A search covers what is drawn after it was asked for, so it has to be renewed in each
      // frame until the text shows or the time is up.
      rtl_find_text(state.wait_text);
    }
  } else if (state.quiz_wait_until > 0) {
    // Any page other than the run page ends the wait, not just the results.
    const bool left = app_find_screen<QuizzesScreen>(app).state.page != kQuizRun;
    if (left || ai_clock_seconds() > state.quiz_wait_until) state.quiz_wait_until = 0;
  } else if (state.server_wait_until > 0) {
    const bool busy = app_find_screen<QuizzesScreen>(app).state.request.valid() ||
                      together_pending(app_find_screen<DocumentsScreen>(app).state.together);
    // One busy frame sets the count back to 0; only five quiet frames in a row end the wait. A
    // follow-up request sent within them is therefore waited for as well.
    state.server_idle_frames = busy ? 0 : state.server_idle_frames + 1;
    if (state.server_idle_frames >= 5) {
      state.server_wait_until = 0;
    } else if (ai_clock_seconds() > state.server_wait_until) {
      std::fprintf(stderr, "SERVER_WAIT_TIMEOUT\n");
      std::fflush(stderr);
      state.server_wait_until = 0;
    }
  } else if (state.browser_wait_until > 0) {
    const bool cards_idle = !cards_browser_searching(app_find_screen<CardsScreen>(app).state);
    const QuizScreenState& quiz = app_find_screen<QuizzesScreen>(app).state;
    // The question browser counts only while its page is open; on other pages the card browser
    // alone decides.
    const bool questions_idle = quiz.page != kQuizBrowser || quizui_browse_settled(app.store, quiz);
    if ((cards_idle && questions_idle) || ai_clock_seconds() > state.browser_wait_until) state.browser_wait_until = 0;
  } else if (state.ai_wait_until > 0) {
    // An empty list doesn't count as settled, so a request that isn't listed yet is still waited
    // for.
    const bool settled = !ai_jobs_snapshot().empty() && ai_jobs_count_active() == 0;
    if (settled || ai_clock_seconds() > state.ai_wait_until) state.ai_wait_until = 0;
  } else if (state.card_wait > 0) {
    const CardsScreenState& st = app_find_screen<CardsScreen>(app).state;
    const bool shown = st.page == kCardsReview && !st.current_card.empty();
    // The count reaches 0 both when a card shows and when the frames run out; shown tells the two
    // apart for the message.
    state.card_wait = shown ? 0 : state.card_wait - 1;
    if (!shown && state.card_wait == 0) {
      std::fprintf(stderr, "review_wait: no card on the review page\n");
      std::fflush(stderr);
    }
  } else if (state.position >= state.lines.size()) {
    // Running out of lines ends the script in the same way as "quit", with the frame report.
    keep_going = false;
  } else if (app.data_loading && !leaves_app_alone(state.lines[state.position])) {
    // The next command waits until "data.json" is read.
  } else {
    std::string line = state.lines[state.position];
    // Advanced before the command runs: "when_kind" skips from the line after itself, and "monkey"
    // inserts its lines there.
    ++state.position;
    // position already points past the line, so the numbering starts at 1. With batch_start 4 and
    // batch_end 7, the lines at 4, 5 and 6 print as MONKEY 1, 2 and 3.
    if (state.position > state.batch_start && state.position <= state.batch_end) {
      std::fprintf(stderr, "MONKEY %zu: %s\n", state.position - state.batch_start, line.c_str());
      std::fflush(stderr);
    }
    keep_going = run_command(state, app, window, line);
  }
  if (state.timing) {
    // Taken on every step while timing is on, waits included, so the differences are the times
    // between frames. The steady clock doesn't jump when the system time is set.
    state.frame_times.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
  }
  if (!keep_going) print_frame_gaps(state);
  // Runs last, so that it sees the mouse position which this step has just queued.
  script_sync_cursor(window);
  return keep_going;
}

FrameGaps script_frame_gaps(const std::vector<double>& times) {
  FrameGaps out;
  // A gap needs two times; with fewer, the result keeps its default values.
  if (times.size() < 2) return out;
  std::vector<double> gaps;
  gaps.reserve(times.size() - 1);
  // The times are in seconds and the gaps in milliseconds. Sorting them next makes the largest the
  // last one and lets the rank below be an index.
  for (size_t i = 1; i < times.size(); ++i) gaps.push_back((times[i] - times[i - 1]) * 1000.0);
  std::sort(gaps.begin(), gaps.end());
  out.count = gaps.size();
  out.max_ms = gaps.back();
  // The nearest rank: the smallest gap with 99% of the gaps at or below it.
  const size_t rank = (gaps.size() * 99 + 99) / 100;
  // Ranks start at 1. With 200 gaps the rank is (19800 + 99) / 100 = 198, so index 197; with a
  // single gap it is 1, so index 0 and never below.
  out.p99_ms = gaps[rank - 1];
  return out;
}

bool script_write_ppm(const std::string& path, int width, int height, const unsigned char* pixels) {
  // pixels must hold width * height * 3 bytes with no padding between the rows, the bottom row
  // first.
  if (width < 0 || height < 0) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  const size_t row = static_cast<size_t>(width) * 3;
  bool ok = true;
  // OpenGL delivers the bottom row first and a PPM starts at the top, so the rows are written from
  // last to first. The loop stops at the first short write.
  for (int y = height - 1; y >= 0 && ok; --y)
    ok = std::fwrite(pixels + static_cast<size_t>(y) * row, 1, row, f) == row;
  // fclose stands on the left so that it runs even after a failed write. Its own result counts
  // too, since buffered data may reach the disk only then.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

void script_screenshot_ppm(const std::string& path, int width, int height) {
  // A minimised window can report 0 by 0; no file is written then.
  if (width <= 0 || height <= 0) return;
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
  // The default alignment of 4 pads each row: at a width of 5, a row of 15 bytes would take 16,
  // and glReadPixels would write past the end of the vector.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  script_write_ppm(path, width, height, pixels.data());
}

void script_sync_cursor(GLFWwindow* window) {
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (!window || !g) return;
  // Searched from the newest event back, as only the last queued mouse position says where the
  // pointer ends up. The system cursor is moved there, so that it agrees with the scripted one.
  for (int i = g->InputEventsQueue.Size - 1; i >= 0; --i) {
    const ImGuiInputEvent& e = g->InputEventsQueue[i];
    if (e.Type != ImGuiInputEventType_MousePos) continue;
    ImVec2 pos(e.MousePos.PosX, e.MousePos.PosY);
    // ImGui marks "no mouse" with an invalid position; the cursor then stays put, and older events
    // aren't tried either.
    if (ImGui::IsMousePosValid(&pos)) glfwSetCursorPos(window, pos.x, pos.y);
    return;
  }
}

void script_monkey(ScriptState& state, App& app, GLFWwindow* window, int count, uint32_t seed) {
  // A negative count would turn into a huge size in the reserve below.
  if (count < 0) count = 0;
  // The batch depends only on the seed, the count, the window's size and the registered screens;
  // with these unchanged, a run can be repeated.
  std::mt19937 gen(seed);

  std::vector<std::string> ids;
  for (const auto& screen : app.screens) ids.emplace_back(screen->id());

  int width = 1280, height = 820;
  if (window) {
    // The size limits the random positions, so that clicks land inside the window; without a
    // usable one, 1280 by 820 is assumed.
    int w = 0, h = 0;
    glfwGetWindowSize(window, &w, &h);
    if (w > 0 && h > 0) width = w, height = h;  // a minimised window reports 0
  }

  std::vector<std::string> batch;
  batch.reserve(static_cast<size_t>(count));
  char buf[256];
  for (int i = 0; i < count; ++i) {
    // r picks the command by share: 40 of 100 are clicks (30 left, 6 right, 4 double), 10 drags,
    // 10 texts, 15 keys, 7 wheel turns, 6 screen changes, 2 window sizes and 10 pauses.
    int r = draw(gen, 0, 99);
    if (r < 40) {
      const char* fmt = r < 30 ? "click %d %d" : r < 36 ? "rclick %d %d" : "dclick %d %d";
      // Each draw gets a statement of its own. As arguments of one call they could be evaluated in
      // any order, and a seed would give different scripts with different compilers.
      int x = draw(gen, 0, width - 1);
      int y = draw(gen, 0, height - 1);
      std::snprintf(buf, sizeof buf, fmt, x, y);
    } else if (r < 50) {
      int x1 = draw(gen, 0, width - 1);
      int y1 = draw(gen, 0, height - 1);
      int x2 = draw(gen, 0, width - 1);
      int y2 = draw(gen, 0, height - 1);
      std::snprintf(buf, sizeof buf, "drag %d %d %d %d", x1, y1, x2, y2);
    } else if (r < 60) {
      std::snprintf(buf, sizeof buf, "type %s", kMonkeyTexts[draw(gen, 0, 20)]);
    } else if (r < 75) {
      std::snprintf(buf, sizeof buf, "key %s", kMonkeyKeys[draw(gen, 0, 27)]);
    } else if (r < 82) {
      std::snprintf(buf, sizeof buf, "wheel %d", draw(gen, -6, 6));
    } else if (r < 90 && (r >= 88 || ids.empty())) {
      // Takes 88 and 89, and also 82 to 87 when there are no screens to open, so the branch below
      // never draws from an empty list.
      const int* size = kMonkeySizes[draw(gen, 0, 5)];
      // The lines run in order, so positions drawn after this one must fit the new size.
      width = size[0];
      height = size[1];
      std::snprintf(buf, sizeof buf, "size %d %d", width, height);
    } else if (r < 88) {
      std::snprintf(buf, sizeof buf, "open %s", ids[draw(gen, 0, static_cast<int>(ids.size()) - 1)].c_str());
    } else {
      std::snprintf(buf, sizeof buf, "frames %d", draw(gen, 1, 8));
    }
    batch.emplace_back(buf);
  }

  // position already points past the "monkey" line, so the batch runs next and the rest of the
  // script follows it.
  state.lines.insert(state.lines.begin() + static_cast<std::ptrdiff_t>(state.position), batch.begin(),
                     batch.end());
  // Marks the lines script_step prints with a number before running them, so that the output shows
  // the last command given. Only one range is kept: a further "monkey" replaces it.
  state.batch_start = state.position;
  state.batch_end = state.position + batch.size();
}
