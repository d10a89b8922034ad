// UI-automation script mode: drives the UI from a text file, one command per frame,
// and generates random ("monkey") command batches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <imgui.h>

#include "cards/sched/session.h"

struct App;
struct GLFWwindow;

struct ScriptState {
  std::vector<std::string> lines;   // the script's commands
  size_t position = 0;              // index of the next line
  int32_t wait = 0;                 // frames to wait before the next line
  int32_t card_wait = 0;            // "review_wait N": frames left to wait for a card on the review page
  double ai_wait_until = 0;         // "ai_wait": steady seconds until which to wait for the AI jobs to finish
  double quiz_wait_until = 0;       // "quiz_wait": steady seconds until which to wait for a hand-in
  double server_wait_until = 0;     // "server_wait": steady seconds until which to wait for the Quizzes screen's server
  int32_t server_idle_frames = 0;   // frames in a row with no request of the Quizzes screen's running
  double browser_wait_until = 0;    // "browser_wait": steady seconds until which to wait for the card and question searches
  // "idle N": the program runs as without a script (waiting for events)
  // until this steady time; the frames drawn and the CPU used are counted.
  double idle_until = 0;
  int32_t idle_frames = 0;
  double idle_cpu_start = 0;
  // "wait_text N TEXT": waits until the text is on show, for N seconds at most.
  std::string wait_text;
  double wait_text_until = 0;
  std::deque<std::string> events;   // queued internal events ("pos X Y", "btn N", "press N", "release N", "wait")
  size_t batch_start = 0;           // lines inserted by the last "monkey" command
  size_t batch_end = 0;
  // "answer N": a review session over all decks, one answer a frame.
  ReviewSession review;
  bool review_started = false;
  int32_t answers_left = 0;
  int32_t answers_given = 0;
  std::vector<double> frame_times;  // seconds, one a step while timing
  bool timing = false;              // set by "timing", "answer" and "restore": frame times are kept from then on
  std::string click_text;           // "clicktext": the text looked for
  ImVec2 click_offset;              // "clicknear": from the text's middle
  bool click_ctrl = false;          // "ctrlclicktext": with Ctrl held
  bool click_right = false;         // "rclicktext": the right button
  // "dragtext FROM => TO": the text to drop on, while FROM is looked for;
  // then the drag starts from drag_from once TO is found.
  std::string drag_to_text;
  bool drag_to_found = false;
  ImVec2 drag_from;
};

struct FrameGaps {
  size_t count = 0;
  double max_ms = 0;
  double p99_ms = 0;
};

// The gaps between consecutive frame times (seconds).
FrameGaps script_frame_gaps(const std::vector<double>& times);

// Reads the script file; false when it can't be opened.
bool script_load(ScriptState& state, const std::string& path);

// One step per frame loop iteration; false when the run is to end.
// The window may be null (window operations are then skipped).
bool script_step(ScriptState& state, App& app, GLFWwindow* window);

// Writes the current framebuffer as a binary PPM; a file that can't be opened is skipped.
void script_screenshot_ppm(const std::string& path, int width, int height);

// Writes a PPM from rows read bottom-up (the framebuffer's order), top row first.
// `pixels` holds width * height * 3 bytes of RGB. False when the file can't be written.
bool script_write_ppm(const std::string& path, int width, int height, const unsigned char* pixels);

// True while an "idle" command lets the program run as without a script;
// counts the frame and, when the time is over, prints "IDLE frames=<n>
// cpu_ms=<process CPU time meanwhile>".
bool script_idle(ScriptState& state);

// Moves the system cursor to the newest mouse position in the UI input queue.
void script_sync_cursor(GLFWwindow* window);

// Generates `count` random commands from `seed` and inserts them to run next.
void script_monkey(ScriptState& state, App& app, GLFWwindow* window, int count, uint32_t seed);
