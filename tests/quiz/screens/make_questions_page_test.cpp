// The make-questions page: a pasted text's readiness, the request and its
// cut material against a fake AI service, adding the ticked questions,
// questions from a deck without the AI, the mistakes source, and reading a
// file off the frame.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "cards/notes/cardgen.h"
#include "quiz/qstate.h"

#include "ai/fake_provider.h"
#include "quiz/screens/make_questions_fixture.h"

namespace {

// Opens the make-questions page for a stored bank "b" before each test. The tests then set fields
// of st_ directly, press buttons by their drawn text and draw frames until the work is done, so
// the page's own code carries out every step in between.
class MakePage : public MakeQuestionsScreen {
 protected:
  void SetUp() override {
    MakeQuestionsScreen::SetUp();
    put(app_.store, "banks", "b", {{"name", "Cardiology"}});
    quizui_open_make_questions(st_, "b", kQuizBankPage);
  }
  // The prompt of the one request the fake has seen.
  static std::string prompt_of(FakeProvider& ai, json* body = nullptr) {
    // Any number of requests but one gives a text such as "(2 requests)" and leaves `body`
    // untouched. Searches for expected material then fail, but checks that something is absent
    // would still pass, so each test needs at least one search that must succeed.
    const std::vector<FakeRequest> seen = ai.requests();
    if (seen.size() != 1) return "(" + std::to_string(seen.size()) + " requests)";
    const json b = seen[0].parsed();
    if (body) *body = b;
    return json_get_string(b["messages"][0], "content");
  }
};

TEST_F(MakePage, PastedTextNeedsTwentyBytesAndTheTickedQuestionsAreAdded) {
  FakeProvider ai;
  use_ai(ai.base());
  // The words before the JSON check that the questions are still found when the reply isn't bare
  // JSON.
  ai.answer(200, server_says("Here:\n" + three_questions()));
  st_.make_source_title = "Heart";
  // The whole string is 24 bytes, so this would pass the limit of twenty if the blanks around it
  // were counted.
  st_.make_source_text = "  \n1234567890123456789\t ";  // 19 bytes trimmed
  press("Make questions");
  EXPECT_FALSE(st_.make_reply.valid());
  st_.make_source_text = "  12345678901234567890\n";
  press("Make questions");
  ASSERT_TRUE(st_.make_reply.valid());
  EXPECT_EQ(toasts(), Strings{"Asking the AI... you can keep working meanwhile."});
  // The reply arrives on another thread and is taken in by a drawn frame, so waiting without
  // drawing would never open the dialog.
  ASSERT_TRUE(draw_until([&] { return st_.check_open; }));
  EXPECT_FALSE(st_.make_reply.valid());

  json body;
  const std::string prompt = prompt_of(ai, &body);
  EXPECT_EQ(body["system"], "You write accurate exam questions. Reply with JSON only.");
  EXPECT_EQ(body["max_tokens"], 8000);
  EXPECT_NE(prompt.find("12345678901234567890"), std::string::npos);
  EXPECT_NE(prompt.find("Heart"), std::string::npos);

  ASSERT_EQ(st_.check_batch.questions.size(), 3u);
  EXPECT_EQ(st_.check_ticks, (std::vector<uint8_t>{1, 1, 1}));
  EXPECT_EQ(st_.check_batch.questions[0].source, "Heart");
  EXPECT_TRUE(shown("Check the new questions"));
  // Unticking the middle question must also change the button: press() looks for the exact text,
  // so "Add 2 questions" is found only if the label counts the ticks.
  st_.check_ticks[1] = 0;
  press("Add 2 questions");
  EXPECT_FALSE(st_.check_open);
  EXPECT_EQ(toasts(), Strings{"Added 2 questions"});
  const std::vector<json*> added = questions_of("b");
  ASSERT_EQ(added.size(), 2u);
  Strings stems;
  for (const json* q : added) stems.push_back(json_get_string(*q, "stem"));
  // Sorted so that the check doesn't depend on the order in which the store lists the new
  // questions.
  std::sort(stems.begin(), stems.end());
  EXPECT_EQ(stems, (Strings{"Which chamber pumps blood into the aorta?",
                            "Which valve lies between the left atrium and ventricle?"}));
  // The page returned to is the one given to quizui_open_make_questions in SetUp.
  EXPECT_EQ(st_.page, kQuizBankPage);
  EXPECT_EQ(st_.bank_id, "b");
}

TEST_F(MakePage, TheMaterialIsCutBeforeAPartCharacterAndTheTextKept) {
  FakeProvider ai;
  use_ai(ai.base());
  ai.answer(200, server_says(three_questions()));
  // "é" takes bytes 40,000 and 40,001 (counted from 1): the cut drops it whole.
  const std::string text = std::string(39999, 'a') + "\xC3\xA9" + std::string(60000, 'b');
  st_.make_source_text = text;
  press("Make questions");
  ASSERT_TRUE(draw_until([&] { return !st_.make_reply.valid(); }));
  const std::string prompt = prompt_of(ai);
  EXPECT_NE(prompt.find(std::string(39999, 'a')), std::string::npos);
  // The limit is 40,000 bytes, yet only 39,999 letters may arrive: keeping the first byte of "é"
  // would fill the limit but leave invalid UTF-8, which the next check looks for.
  EXPECT_EQ(prompt.find(std::string(40000, 'a')), std::string::npos);
  EXPECT_EQ(prompt.find("a\xC3"), std::string::npos);
  EXPECT_EQ(prompt.find("bbbb"), std::string::npos);
  EXPECT_EQ(st_.make_source_text, text);
  EXPECT_EQ(quizui_make_material(std::string(39999, 'a') + "\xC3\xA9"), std::string(39999, 'a'));
  // The one bad byte becomes the three bytes of U+FFFD. As this lengthens the text, cutting before
  // the replacement could leave more than the limit.
  EXPECT_EQ(quizui_make_material("ok\xFF"), "ok\xEF\xBF\xBD");  // made valid first
}

// Adds the deck "Capitals" and, by the "::" in its name, a sub-deck, each with the same four
// cards, and selects the deck as the source.
class DeckSource : public MakePage {
 protected:
  void SetUp() override {
    MakePage::SetUp();
    put(app_.store, "decks", "d", {{"name", "Capitals"}});
    put(app_.store, "decks", "s", {{"name", "Capitals::More"}});
    const char* const cards[][2] = {{"Capital of France?", "Paris"}, {"Capital of Italy?", "Rome"},
                                    {"Capital of Spain?", "Madrid"}, {"Capital of Peru?", "Lima"}};
    for (const auto& c : cards) note_add(app_.store, "d", "nt-basic", {{"Front", c[0]}, {"Back", c[1]}}, {}, 1, {});
    for (const auto& c : cards) note_add(app_.store, "s", "nt-basic", {{"Front", c[0]}, {"Back", c[1]}}, {}, 1, {});
    st_.make_source_kind = 2;
  }
};

TEST_F(DeckSource, QuestionsAreMadeWithoutTheAiFromTheDecksOwnCards) {
  app_.settings.server_url = "http://127.0.0.1:1";  // an AI request would fail
  st_.make_deck_id = "d";
  st_.make_request.count = 3;
  press("Make questions");
  ASSERT_TRUE(draw_until([&] { return !quizui_make_busy(st_); }));
  draw();
  EXPECT_TRUE(st_.check_open);
  EXPECT_FALSE(st_.make_reply.valid());
  ASSERT_EQ(st_.check_batch.questions.size(), 3u);
  EXPECT_EQ(st_.check_ticks, (std::vector<uint8_t>{1, 1, 1}));
  for (const Question& q : st_.check_batch.questions) EXPECT_EQ(q.type, "mcq");
  // The AI route shows "Asking the AI..." when it starts, so an empty list also shows that route
  // wasn't taken.
  EXPECT_EQ(toasts(), Strings{});
}

TEST_F(DeckSource, ADeckWhoseCardsAreAllInItsSubDecksGivesTheToast) {
  put(app_.store, "decks", "p", {{"name", "Parent"}});
  put(app_.store, "decks", "c", {{"name", "Parent::Child"}});
  // Four cards with short answers would be enough if the sub-deck's cards counted for the parent.
  for (const char* f : {"One?", "Two?", "Three?", "Four?"})
    note_add(app_.store, "c", "nt-basic", {{"Front", f}, {"Back", std::string("ans ") + f}}, {}, 1, {});
  st_.make_deck_id = "p";
  press("Make questions");
  ASSERT_TRUE(draw_until([&] { return !quizui_make_busy(st_); }));
  EXPECT_EQ(toasts(), Strings{"error: That deck needs at least four cards with short answers."});
  EXPECT_FALSE(st_.check_open);
  // No deck chosen: the button stays disabled.
  st_.make_deck_id.clear();
  // A disabled button still draws its text, so press() finds it and clicks; only the busy check
  // shows that nothing started.
  press("Make questions");
  EXPECT_FALSE(quizui_make_busy(st_));
}

TEST_F(MakePage, MistakesOfEveryQuizAreCountedAndSent) {
  FakeProvider ai;
  use_ai(ai.base());
  ai.answer(200, server_says(three_questions()));
  put(app_.store, "banks", "c", {{"name", "Neurology"}});
  int n = 0;
  // q0 in "b" and q1 in "c" are answered wrong, q2 in "c" right. That gives 2 mistakes over all
  // quizzes and 1 in "c".
  for (const char* bank : {"b", "c", "c"}) {
    const std::string id = "q" + std::to_string(n++);
    put(app_.store, "questions", id,
        {{"bank_id", bank}, {"type", "mcq"}, {"stem", "Stem " + id}, {"options", {"yes", "no"}}, {"answer", 0}});
    quiz_update_qstate(app_.store, id, id == "q2" ? 1.0 : 0.0, 0, app_.today);
  }
  st_.make_source_kind = 3;
  // An empty bank id stands for all quizzes.
  st_.make_bank_id.clear();
  EXPECT_TRUE(shown("2 questions you got wrong in All quizzes."));
  st_.make_bank_id = "c";
  EXPECT_TRUE(shown("1 questions you got wrong in Neurology."));
  st_.make_bank_id.clear();
  press("Make questions");
  ASSERT_TRUE(draw_until([&] { return st_.check_open; }));
  const std::string prompt = prompt_of(ai);
  EXPECT_EQ(prompt.rfind("A student got these questions wrong. Write 10 ", 0), 0u) << prompt.substr(0, 80);
  EXPECT_NE(prompt.find("Stem q0"), std::string::npos);
  EXPECT_NE(prompt.find("Stem q1"), std::string::npos);
  EXPECT_EQ(prompt.find("Stem q2"), std::string::npos);
}

TEST_F(MakePage, ReadItTakesTheFilesTextOffTheFrame) {
  const std::string path = ::testing::TempDir() + "/Lecture 3.txt";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the page reads it.
  std::ofstream(path) << "The heart has four chambers and four valves.";
  st_.make_source_text = "kept";
  st_.make_source_title = "Kept";
  // Pressing the button must empty the path field at once, before the read has finished. The
  // frames after that let the result reach the page.
  auto read = [&](const std::string& typed) {
    st_.make_work->path = typed;
    press("Read it");
    EXPECT_TRUE(st_.make_work->path.empty()) << typed;
    draw_until([&] { return !quizui_make_busy(st_); });
    draw();
  };
  draw();
  ASSERT_TRUE(st_.make_work);
  read("  " + path + "  ");
  EXPECT_EQ(st_.make_source_text, "The heart has four chambers and four valves.");
  EXPECT_EQ(st_.make_source_title, "Lecture 3");
  EXPECT_EQ(toasts(), Strings{});
  // A failed read replaces neither the title nor, unlike a blank path, keeps what was typed in the
  // path field.
  read(path + ".missing");
  EXPECT_EQ(toasts(), Strings{"error: Couldn't read that file."});
  EXPECT_EQ(st_.make_source_title, "Lecture 3");
  // An empty path does nothing.
  st_.make_work->path = "   ";
  press("Read it");
  EXPECT_FALSE(quizui_make_busy(st_));
  EXPECT_EQ(st_.make_work->path, "   ");
  EXPECT_EQ(toasts(), Strings{});
}

TEST_F(MakePage, ANoteIsReadyWithTwentyBytesAndNamesTheSource) {
  put(app_.store, "notes", "n1", {{"title", ""}, {"body", ""}});
  put(app_.store, "notes", "n2", {{"title", "Valves"}, {"body", "Mitral, tricuspid, aortic and pulmonary."}});
  st_.make_source_kind = 1;
  st_.make_note_id = "n1";
  press("Make questions");
  EXPECT_FALSE(st_.make_reply.valid());
  st_.make_note_id = "n2";
  // The body has 40 characters and the title 6, so the count covers both plus two characters
  // between them.
  EXPECT_TRUE(shown("48 characters."));
  EXPECT_EQ(st_.make_source_title, "Valves");
}

}  // namespace

namespace {

TEST_F(MakePage, EveryTextHasAnArabicEntry) {
  put(app_.store, "notes", "n2", {{"title", "Valves"}, {"body", "Mitral, tricuspid, aortic and pulmonary."}});
  put(app_.store, "decks", "d", {{"name", "Capitals"}});
  st_.make_note_id = "n2";
  st_.make_deck_id = "d";
  tr_set_language("ar");
  tr_watch_misses(true);
  for (int32_t kind = 0; kind < 4; ++kind) {
    st_.make_source_kind = kind;
    draw();
    draw();
  }
  // With nothing chosen, the note and deck sources are drawn again for the texts of that state.
  st_.make_note_id.clear();
  st_.make_deck_id.clear();
  // The promise is never fulfilled, so the reply stays valid but not ready and the page keeps
  // drawing its waiting state.
  std::promise<AiReply> waiting;
  st_.make_reply = waiting.get_future().share();  // "Writing questions..."
  for (int32_t kind = 1; kind < 3; ++kind) {
    st_.make_source_kind = kind;
    draw();
  }
  st_.make_reply = {};
  EXPECT_EQ(arabic_misses_except("Debug|Valves|Capitals|Cardiology|.*##.*"), Strings{});
  // These toasts don't come up in the frames above, so they are looked up directly. A text without
  // an entry comes back unchanged, which is what the comparison catches.
  for (const char* toast : {"Asking the AI... you can keep working meanwhile.", "Couldn't read that file.",
                            "That deck needs at least four cards with short answers.",
                            "AI request failed: Couldn't reach the AI.", "The AI didn't return any usable questions.",
                            "The AI didn't return any questions.", "The AI reply had no usable questions.",
                            "Added 2 questions", "Added 2 questions (1 were too like ones you have)"})
    EXPECT_NE(tr_string(toast), toast) << toast;
}

}  // namespace
