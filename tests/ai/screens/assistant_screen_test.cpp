// The "Ask the AI" screen drawn headless: the ideas of an empty chat, the
// input box and Send, the agent's change and starter cards with their
// decisions, "Save as note", the "Thinking" line, the material picker, the
// hand-offs of the starters, and the Arabic of all it draws.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "ai/assistant/engine.h"
#include "ai/screens/assistant_screen.h"
#include "app/app.h"
#include "core/json_util.h"
#include "core/store.h"
#include "core/text.h"
#include "support/screen_fixture.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

using Strings = std::vector<std::string>;

// A screen that draws nothing, so the app has other places to go to and come back from. It keeps
// only the pointer it is given, so the id has to outlive it, as the string literals used here do.
class OtherScreen : public Screen {
 public:
  explicit OtherScreen(const char* id) : id_(id) {}
  const char* id() const override { return id_; }
  const char* title() const override { return id_; }
  void draw(App&) override {}

 private:
  const char* id_;
};

// Runs the real screen inside an app with a few empty ones. A test either fills the chat through
// say and answer or works the screen through click and enter, then looks at the texts of the last
// frame and at the state behind st().
class AssistantScreenTest : public ScreenFixture<int> {
 protected:
  AssistantScreen* screen_ = nullptr;

  void SetUp() override {
    ScreenFixture::SetUp();
    rtl_install_hooks();
    ImGui::GetIO().DisplaySize = ImVec2(1300, 1800);
    app_.app_time = 100;
    // Requests go nowhere: a closed port answers at once.
    app_.settings.ai_provider = 2;
    app_.settings.ai_base_url = "http://127.0.0.1:1";
    // Each screen is pushed together with its tag, in the same order, so that an index means the
    // same screen in both lists. A new screen here needs both lines.
    app_.screens.push_back(std::make_unique<OtherScreen>("dashboard"));
    app_.screen_tags.push_back(screen_tag<OtherScreen>());
    auto screen = std::make_unique<AssistantScreen>("assistant", "Ask the AI", true);
    // The raw pointer is taken before the move. It stays good because only the owning pointer
    // moves into the app, not the screen itself.
    screen_ = screen.get();
    app_.screens.push_back(std::move(screen));
    app_.screen_tags.push_back(screen_tag<AssistantScreen>());
    for (const char* id : {"settings", "focus"}) {
      app_.screens.push_back(std::make_unique<OtherScreen>(id));
      app_.screen_tags.push_back(screen_tag<OtherScreen>());
    }
  }
  void TearDown() override {
    // Both switches are set without naming an app, so they are put back here before another test
    // can draw with what this one left.
    ui_set_narrow(false);
    ui_set_touch(false);
    ScreenFixture::TearDown();
  }
  // The state is looked up from the app at each call, so a test sees and changes the same chat
  // that the screen draws.
  AssistantState& st() { return assistant_state(app_); }

  // One frame of the screen in a window tall enough for the whole chat;
  // every text drawn goes to drawn_, as drawn (icons and blanks too).
  void show(float width = 1200) {
    // The tick comes before the frame, so whatever it changes in the state is already in what gets
    // drawn and checked.
    screen_->tick(app_);
    drawn_.clear();
    ImGui::NewFrame();
    rtl_capture_frame_begin();
    // The hook found here is called on from the new one, so capture goes on as before. It must not
    // be the lambda of an earlier frame, or that would call itself without end.
    selection_hook_ = rtl_capture_hook;
    rtl_capture_hook = [](ImDrawList* dl, float size, const ImVec2& pos, float wrap, const ImVec4& clip,
                          const char* begin, const char* end) {
      // A null end means the text runs up to its terminating zero, so the length is measured then.
      drawn_.emplace_back(begin, end ? end : begin + std::strlen(begin));
      if (selection_hook_) selection_hook_(dl, size, pos, wrap, clip, begin, end);
    };
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 1700));
    ImGui::Begin("w", nullptr, kFixed);
    screen_->draw(app_);
    ImGui::End();
    ImGui::Render();
  }
  // Static, because the hook's lambda captures nothing and could not reach the members of one test
  // object.
  static inline Strings drawn_;
  static inline RtlCaptureHook selection_hook_ = nullptr;
  // The helper gets show as its way to draw, so a click also replaces drawn_ with the texts of a
  // newer frame.
  void click(const std::string& text, bool whole = true) { click_drawn_text(text, [&] { show(); }, 0, whole); }
  // Counts whole texts only: a longer text that contains the wanted one adds nothing.
  static int count_of(const std::string& text) {
    int n = 0;
    for (const std::string& t : texts()) n += t == text;
    return n;
  }

  // Puts a message straight into the chat. Nothing is sent, so a test can build any conversation
  // without a request.
  void say(const std::string& role, const std::string& content) { st().messages.push_back({role, content, {}}); }
  // An answer whose action block holds the actions.
  void answer(const std::string& text, const json& actions) {
    // The block follows the text on a new line, fenced and marked as actions. With an empty text
    // the message begins with the line break, which the screen has to cope with.
    say("assistant", text + "\n```actions\n" + actions.dump() + "\n```");
  }
  // Press and release are drawn in separate frames, because ImGui acts on a key going down.
  // Without the release a later press would find the key still held.
  void enter() {
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Enter, true);
    show();
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Enter, false);
    show();
  }
  // The index counts every action of the block, also those that get no card, so it can differ from
  // the position of the card on the screen.
  std::string key(size_t message, size_t index) { return assistant_join_key(st().messages[message], index); }
  // A request that never answers while the test runs.
  void hold_pending() {
    // The promise has to outlive this function: a promise destroyed without a value makes its
    // future ready with an error, and the request would then look finished.
    auto promise = std::make_shared<std::promise<AiReply>>();
    st().pending = promise->get_future();
    promises_.push_back(promise);
  }
  std::vector<std::shared_ptr<std::promise<AiReply>>> promises_;
};

// Ideas that end in a blank are there to be finished by the user. They are compared without that
// blank, since only the visible words matter here.
TEST_F(AssistantScreenTest, IdeasPerMode) {
  const Strings agent = {"What should I study today?",
                         "Plan study blocks for this week before my next exam.",
                         "Make 15 flashcards from my notes on ",
                         "Quiz me on what I got wrong.",
                         "Write 10 exam questions about ",
                         "Explain this simply with an example: "};
  const Strings tutor = {"Explain this concept simply with an example: ",
                         "Quiz me with 5 short questions on my study material, one at a time.",
                         "Summarise my study material into the key points I must remember.",
                         "Give me memory tricks for: "};
  // Both sizes of controls are drawn, so an idea that goes missing in the touch layout fails as
  // well.
  for (bool touch : {false, true}) {
    ui_set_touch(touch);
    st().agent = true;
    show();
    for (const std::string& idea : agent) EXPECT_TRUE(shown(text_trim(idea))) << idea;
    EXPECT_TRUE(shown("Ask anything, or ask it to do something for you. Some ideas:"));
    EXPECT_FALSE(shown("Make me a study plan from my Planner"));
    st().agent = false;
    show();
    for (const std::string& idea : tutor) EXPECT_TRUE(shown(text_trim(idea))) << idea;
    EXPECT_TRUE(shown("Ask anything about what you're studying. Some ideas:"));
    EXPECT_TRUE(shown("Make me a study plan from my Planner"));
    // The two sets must not mix: after the switch to the tutor the first idea of the agent has to
    // be gone.
    EXPECT_FALSE(shown(agent[0]));
  }
}

// The blank at the end of an idea decides what a click does. With it the text goes into the box,
// blank included, so that typing can go on; without it the text is sent at once and the box stays
// empty.
TEST_F(AssistantScreenTest, AnIdeaToFinishFillsTheBoxAnotherIsSent) {
  show();
  click("Make 15 flashcards from my notes on", false);
  EXPECT_EQ(st().input_text, "Make 15 flashcards from my notes on ");
  EXPECT_TRUE(st().messages.empty());
  // The focus went into the box.
  EXPECT_FALSE(screen_->focus_input);
  // The id is hashed from the window and the label, so this also fails if the box is moved into
  // another id scope or a child window.
  EXPECT_EQ(ImGui::GetActiveID(), ImGui::FindWindowByName("w")->GetID("##ask"));

  // While an ImGui text box is active it edits its own copy of the text. It is left first, so that
  // the clearing from outside counts.
  ImGui::ClearActiveID();
  st().input_text.clear();
  click("What should I study today?");
  ASSERT_EQ(st().messages.size(), 1u);
  EXPECT_EQ(st().messages[0].role, "user");
  EXPECT_EQ(st().messages[0].content, "What should I study today?");
  EXPECT_EQ(st().input_text, "");
}

TEST_F(AssistantScreenTest, SendIsDisabledOnBlanksAndSendsTheTrimmedText) {
  st().input_text = "   \n  ";
  show();
  // A blank text must get through neither way, by the button nor by Enter, and has to stay in the
  // box as it was typed.
  click("Send");
  // The activation takes effect in the next frame, which is why a frame is drawn before the key is
  // pressed.
  ImGui::ActivateItemByID(ImGui::FindWindowByName("w")->GetID("##ask"));
  show();
  enter();
  EXPECT_TRUE(st().messages.empty());
  EXPECT_EQ(st().input_text, "   \n  ");

  ImGui::ClearActiveID();
  st().input_text = "  What is osmosis?  ";
  click("Send");
  ASSERT_EQ(st().messages.size(), 1u);
  EXPECT_EQ(st().messages[0].content, "What is osmosis?");
  EXPECT_EQ(st().input_text, "");

  // Enter in the box sends as well; the focus stays there. Each request
  // really goes out (to a closed port): it is let finish, so that no thread
  // of it is left running when the test program ends.
  ASSERT_TRUE(st().pending.valid());
  st().pending.wait();
  // The finished reply is dropped before any tick can read it. Otherwise it would be added to the
  // chat, and the count of two messages below would not hold.
  st().pending = {};
  ImGui::ClearActiveID();
  st().input_text = "And diffusion?";
  show();
  ImGui::ActivateItemByID(ImGui::FindWindowByName("w")->GetID("##ask"));
  show();
  enter();
  ASSERT_EQ(st().messages.size(), 2u);
  EXPECT_EQ(st().messages[1].content, "And diffusion?");
  EXPECT_EQ(st().input_text, "");
  ASSERT_TRUE(st().pending.valid());
  st().pending.wait();
}

// A change that cannot be applied still counts in the heading, which says three, but the button
// offers only the rest. The user's message is number 0, so the keys of the cards belong to message
// 1.
TEST_F(AssistantScreenTest, ThreeChangesOneWithAProblem) {
  say("user", "Plan my week");
  answer("Here is a plan.", json::array({{{"do", "add_task"}, {"title", "Read chapter 3"}},
                                         {{"do", "add_task"}, {"title", "   "}},  // no title: a problem
                                         {{"do", "add_task"}, {"title", "Revise cells"}}}));
  show();
  // The second frame is needed because the cards take their height from the content measured in
  // the first.
  show();
  EXPECT_TRUE(shown("3 changes to your plan"));
  EXPECT_TRUE(shown("Apply the rest"));
  EXPECT_FALSE(shown("Apply changes"));
  EXPECT_TRUE(shown("Here is a plan."));
  click("Not now");
  // Turning the changes down records a decision for actions 0 and 2 only. Action 1 has the problem
  // and gets none, so two marks are counted below.
  EXPECT_EQ(st().actions, (std::map<std::string, std::string>{{key(1, 0), "skipped"}, {key(1, 2), "skipped"}}));
  show();
  EXPECT_FALSE(shown("Not now"));
  EXPECT_FALSE(shown("Apply the rest"));
  EXPECT_EQ(count_of("Skipped"), 2);
}

// The look-up sits between the two tasks on purpose. It has no card, so the heading says 2, yet it
// keeps its place in the block.
TEST_F(AssistantScreenTest, ChangesAppliedInOrderAreDoneAndSaved) {
  say("user", "Add tasks");
  answer("", json::array({{{"do", "add_task"}, {"title", "Read chapter 3"}},
                          {{"do", "search"}, {"query", "cells"}},  // a look-up: not shown
                          {{"do", "add_task"}, {"title", "Revise cells"}}}));
  show();
  EXPECT_TRUE(shown("2 changes to your plan"));
  click("Apply changes");
  EXPECT_EQ(st().actions.size(), 2u);
  // The keys are therefore 0 and 2, not 0 and 1. Only the start of the value is checked, since the
  // text after it depends on the change.
  for (size_t j : {0u, 2u}) EXPECT_TRUE(st().actions[key(1, j)].starts_with("done: ")) << j;
  EXPECT_EQ(store_count(app_.store, "tasks"), 2);
  show();
  EXPECT_FALSE(shown("Apply changes"));
}

// Runs the actions directly, without drawing, under keys the test makes up. The hand-offs are
// replaced by lambdas that note what they were asked for.
TEST_F(AssistantScreenTest, StartersRunThroughTheHandOffs) {
  std::vector<int> minutes;
  std::vector<std::string> reviews;
  app_.handoffs.focus_start_for_block = [&](App&, const std::string&, const std::string& task,
                                            const std::string& block, int m) {
    // Joined, the two are empty only if both are: a session started this way belongs to no task
    // and no block.
    EXPECT_EQ(task + block, "");
    minutes.push_back(m);
  };
  app_.handoffs.start_review = [&](App&, std::string_view deck) { reviews.emplace_back(deck); };
  // Captured by reference, so setting it to true further down changes what the same hand-off
  // answers.
  bool quiz_has_questions = false;
  app_.handoffs.start_quiz = [&](App&, std::string_view, std::string_view mode) {
    EXPECT_EQ(mode, "practice");
    return quiz_has_questions;
  };
  // The minutes are brought into range: 2 becomes 5, 500 becomes 240, and a missing value gives
  // 25. The second entry also shows that the name is matched whatever its case.
  const json starters = json::array({{{"do", "start_focus"}, {"minutes", 2}},
                                     {{"do", "Start_Focus"}, {"minutes", 500}},
                                     {{"do", "start_focus"}},
                                     {{"do", "start_review"}},
                                     {{"do", "start_quiz"}}});
  for (size_t j = 0; j < starters.size(); ++j) {
    assistant_run_action(app_, starters[j], "k" + std::to_string(j));
    if (j < 3) EXPECT_TRUE(app_current_screen_is(app_, "focus")) << j;
  }
  EXPECT_EQ(minutes, (std::vector<int>{5, 240, 25}));
  EXPECT_EQ(reviews, Strings{""});
  // There is no entry for k4: a quiz that could not start is reported by a notice and stays
  // undecided, so it can be tried again.
  EXPECT_EQ(st().actions, (std::map<std::string, std::string>{{"k0", "done: focus session started"},
                                                              {"k1", "done: focus session started"},
                                                              {"k2", "done: focus session started"},
                                                              {"k3", "done: studying the cards"}}));
  EXPECT_EQ(take_toasts(), Strings{"error: No questions for that right now."});
  quiz_has_questions = true;
  // The same action under the same key, now with questions to ask, gets its decision.
  assistant_run_action(app_, starters[4], "k4");
  EXPECT_EQ(st().actions["k4"], "done: quiz started");
}

TEST_F(AssistantScreenTest, StarterCardsShowTheirDecision) {
  say("user", "Help");
  answer("Let's go.", json::array({{{"do", "Start_Focus"}, {"minutes", 30}}, {{"do", "start_review"}}}));
  show();
  show();  // the cards fit their content from the second frame
  EXPECT_EQ(count_of("Start"), 2);
  // A decision may be the bare word. The card then shows the mark and its blank with nothing after
  // them, and must not read past the end of the value.
  st().actions[key(1, 0)] = "done";  // a stored decision without its text
  st().actions[key(1, 1)] = "done: studying the cards";
  show();
  EXPECT_FALSE(shown("Start"));
  // The marks as drawn: the first with nothing after its blank.
  Strings marks;
  // Uses drawn_ because the marks are compared with their icon and their blank, exactly as they
  // were drawn.
  for (const std::string& t : drawn_)
    if (t.starts_with(icon(Icon::done))) marks.push_back(t);
  EXPECT_EQ(marks, (Strings{std::string(icon(Icon::done)) + " ", std::string(icon(Icon::done)) + " studying the cards"}));
  // Starters are not changes to the plan, so a message with nothing but starters must not get that
  // heading.
  EXPECT_FALSE(shown("0 changes to your plan"));
}

TEST_F(AssistantScreenTest, SaveAsNoteTitles) {
  // No question comes before this answer, so the note gets the general title. The empty block of
  // actions is cut from the body.
  say("assistant", "First answer\n```actions\n[]\n```");
  show();
  click("Save as note");
  say("user", "What is\tosmosis, and why does it matter so much for cells?");
  say("assistant", "Water moving.");
  std::vector<json*> notes = store_list(app_.store, "notes");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(json_get_string(*notes[0], "title"), "AI: answer");
  EXPECT_EQ(json_get_string(*notes[0], "body"), "First answer");
  EXPECT_EQ(take_toasts(), Strings{"Saved to Notes"});
  // Message 2 takes its title from the question before it. The tab becomes a blank, and the text
  // is cut after 40 characters, here just behind "matter" and its blank, before the dots are
  // added.
  EXPECT_EQ(assistant_note_title(st(), 2), "AI: What is osmosis, and why does it matter ...");
}

// The dots follow the clock at three steps a second: 12.0 gives step 36 and 12.7 gives step 38.
// The test sets the time itself, so the result does not depend on how fast the frames are drawn.
TEST_F(AssistantScreenTest, ThinkingThenReadingWhatItFound) {
  say("user", "What did I get wrong?");
  hold_pending();
  app_.app_time = 12.0;  // 36 steps: no dots
  show();
  EXPECT_TRUE(shown("Thinking"));
  app_.app_time = 12.7;  // 38 steps: two dots
  show();
  EXPECT_TRUE(shown("Thinking.."));
  EXPECT_TRUE(screen_->busy(app_));
  EXPECT_FALSE(shown("Quiz me on what I got wrong")) << "no quick prompts while it answers";
  // With a look-up as the last message the wording changes while the request still runs. The time
  // is the same, so there are again two dots.
  say("lookup", "Results: ...");
  show();
  EXPECT_TRUE(shown("Reading what it found.."));
}

TEST_F(AssistantScreenTest, QuickPromptsAndTheMaterialPicker) {
  // A subject with an empty name is in the store while the picker is drawn, so the screen has to
  // get along with one.
  json empty = {{"id", "a"}, {"name", ""}};
  store_put(app_.store, "subjects", empty);
  json note = {{"title", "Cells"}, {"body", "b"}, {"subject_id", ""}};
  // The note is put in without an id, so the id is read from the record the store hands back.
  const std::string id = json_get_string(store_put(app_.store, "notes", note), "id");
  st().note = id;
  show();
  EXPECT_TRUE(shown("Quiz me on what I got wrong"));
  EXPECT_TRUE(shown("Make cards from my notes"));
  EXPECT_TRUE(shown("Cells"));
  // The chat still points to the note after it is gone. The next frame has to notice that, clear
  // the choice and say that nothing is attached.
  store_remove(app_.store, "notes", id);
  show();
  EXPECT_EQ(st().note, "");
  EXPECT_TRUE(shown("No note attached"));
}

TEST_F(AssistantScreenTest, QuestionsHandedOverAndANoteAttached) {
  app_.assistant_handoff.pending_question = "Explain osmosis";
  // Opening the screen takes the waiting question, empties it and sends it. Left in place, it
  // would be sent again at the next opening.
  app_open_screen(app_, "assistant");
  EXPECT_EQ(app_.assistant_handoff.pending_question, "");
  ASSERT_EQ(st().messages.size(), 1u);
  EXPECT_EQ(st().messages[0].content, "Explain osmosis");

  app_open_screen(app_, "dashboard");
  // No frame is drawn after this. The store has no note n1, so drawing would clear the choice, as
  // the test of the picker shows.
  assistant_set_material_and_show(*screen_, app_, "n1");
  EXPECT_EQ(st().note, "n1");
  EXPECT_TRUE(app_current_screen_is(app_, "assistant"));
}

// Every text the screen draws has its Arabic entry: both modes, the ideas,
// wide and narrow, touch and not, every kind of bubble, the cards and their
// decisions, the "Thinking" lines and the notices.
TEST_F(AssistantScreenTest, EveryTextHasAnArabicEntry) {
  json bio = {{"id", "bio"}, {"name", "Biology"}};
  store_put(app_.store, "subjects", bio);
  json note = {{"title", "Cells"}, {"body", "b"}, {"subject_id", ""}};
  store_put(app_.store, "notes", note);
  tr_set_language("ar");
  // The misses are collected from here on, over all the frames below, and looked at once near the
  // end.
  tr_watch_misses(true);
  for (bool narrow : {false, true}) {
    for (bool touch : {false, true}) {
      ui_set_narrow(narrow);
      ui_set_touch(touch);
      for (bool agent : {true, false}) {
        st().agent = agent;
        // Together with the loops around it this makes 40 frames. Provider 4 lies above the
        // highest value the settings allow, so the screen is also drawn with a number it has no
        // name for.
        for (int provider : {0, 1, 2, 3, 4}) {
          app_.settings.ai_provider = provider;
          show();
        }
      }
    }
  }
  ui_set_narrow(false);
  ui_set_touch(false);
  st().agent = true;
  click("Tutor");
  click("Agent");
  say("user", "Plan my week");
  // One action of each kind: a change, a change with a problem, three starters and a look-up. The
  // decisions below use these positions, so a new action belongs at the end.
  answer("Here.", json::array({{{"do", "add_task"}, {"title", "Read"}, {"course", "Biology"}},
                               {{"do", "add_task"}, {"title", ""}},
                               {{"do", "start_quiz"}},
                               {{"do", "start_review"}},
                               {{"do", "start_focus"}},
                               {{"do", "search"}, {"query", "x"}}}));
  say("lookup", "Results");
  // This line is the program's own and needs an entry; the next one carries the words of a service
  // and is among the exceptions.
  say("error", "Stopped.");
  say("error", "The AI service said no.");
  say("assistant", "");
  // The review and the session are decided while the quiz is not, so one frame holds both the
  // marks and a Start button. The later steps go through the remaining combinations.
  st().actions[key(1, 3)] = "done: studying the cards";
  st().actions[key(1, 4)] = "done: focus session started";
  show();
  show();
  click("Looked through your notes, cards and questions", false);
  st().actions[key(1, 2)] = "done: quiz started";
  show();
  st().actions[key(1, 0)] = "skipped";
  st().actions[key(1, 3)] = "skipped";
  show();
  hold_pending();
  show();
  say("lookup", "More");
  show();
  // Notices are not part of what the screen draws, so their texts are drawn here by hand to be
  // looked up as well.
  for (const char* t : {"Saved to Notes", "No questions for that right now."})
    frame([&] { ui_text(t); });
  // Names, messages and other data are not translated and are excepted by pattern. Whatever else
  // is left over is a missing entry, and the comparison with an empty list prints it.
  EXPECT_EQ(arabic_misses_except("Debug|Biology|Cells|Plan my week|Here\\.|Results|More|"
                                 "The AI service said no\\.|claude.*|.*-.*-.*|B|Read|Course: .*|"
                                 "add_task|start_.*"),  // the last two: the descriptions' stand-ins
            Strings{});
  // The descriptions' sentences, as the agent's changes are described.
  for (const char* summary :
       {"Add the task \"Read\"", "Save a note \"Cells\" in Materials", "Add 1 flashcard to the deck \"AI cards\"",
        "Add 9 flashcards to the deck \"Cells\"", "Add 2 questions to the quiz \"AI questions\"",
        "Add 3 dates to the Calendar", "Plan 1 study block in the Calendar", "Move 4 study blocks in the Calendar",
        "Start a 25-minute focus session", "Start a 30-minute focus session for Biology",
        "Dedur the flashcards due", "Dedur the flashcards due in \"Cells\"", "Quiz you on your mistakes",
        "Review the questions due in \"Cells\"", "Start a practice quiz", "Unknown action \"fly\"",
        "None of those study blocks are in your plan.", "Vardel Dedur can't do that.",
        // and the notices of changes applied
        "Added the task \"Read\"", "Saved the note \"From the AI\"", "Added 1 card to AI cards",
        "Added 12 cards to Cells", "Added 5 questions to AI questions", "Planned 3 study blocks", "Moved 1 study block",
        "No blocks were moved", "That isn't a change Vardel Dedur can make."})
    EXPECT_NE(tr_string(summary), summary) << summary;
}

}  // namespace
