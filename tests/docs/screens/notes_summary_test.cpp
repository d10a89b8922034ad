// The AI summary of a note against a fake AI service on 127.0.0.1: what is
// sent, the job in the AI activity list, the note made from the reply (with
// the course of the note it summarises), a summary finishing on another
// screen, and a failed request.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ai/prompts.h"
#include "core/json_util.h"
#include "docs/screens/notes_screen.h"

#include "ai/fake_provider.h"

namespace {

// Stands at index 1 of the screens and draws nothing, so a test can make it current and leave the
// Notes screen in the background.
class OtherScreen : public Screen {
 public:
  const char* id() const override { return "documents"; }
  const char* title() const override { return "Books and PDFs"; }
  void draw(App&) override {}
};

// The request's "system" text has to equal this letter for letter.
constexpr const char* kSystem = "You write clear, accurate revision notes.";

class NotesSummary : public ::testing::Test {
 protected:
  FakeProvider ai_;
  Gate gate_;  // the fake answers once it is opened
  App app_;
  // Points into the NotesScreen that app_.screens owns, so it is good for as long as that screen
  // stays in the list.
  NotesState* st_ = nullptr;

  void SetUp() override {
    app_.read_only = true;
    app_.settings.device_id = "dev";
    app_.settings.ai_provider = 1;
    app_.settings.ai_key = "sk-made-up-key";
    app_.settings.ai_base_url = ai_.base();
    // The address of the state is taken before the move. Moving the unique_ptr hands over
    // ownership but leaves the screen where it is, so st_ stays valid.
    auto notes = std::make_unique<NotesScreen>("materials", "Notes", true);
    st_ = &notes->state;
    app_.screens.push_back(std::move(notes));
    app_.screens.push_back(std::make_unique<OtherScreen>());
    app_.current_screen = 0;
    // The job list isn't part of App, so finished jobs of an earlier test would otherwise still be
    // in it.
    ai_jobs_clear_finished();
  }
  // Returns the id the store gave the note, which is what open() takes.
  std::string add_note(const std::string& title, const std::string& body, const std::string& subject) {
    json fields = {{"title", title}, {"body", body}, {"subject_id", subject}};
    return json_get_string(store_put(app_.store, "notes", fields), "id");
  }
  void open(const std::string& id) { notes_open_note(app_, *st_, store_get(app_.store, "notes", id)); }
  // Call it before the summary is started. Each answer then waits for gate_, so gate_.release()
  // has to come before tick_until_done() or the wait runs out.
  void hold_answers() {
    ai_.before_answer([this] { gate_.wait(); });
  }
  // Ticks the screen until the summary is taken; false after 10 s.
  bool tick_until_done() {
    return wait_until([&] {
      // Each try moves the app's clock on by about one frame at 60 a second. The tick is what
      // takes the finished job and clears summary_job.
      app_.app_time += 0.016;
      notes_screen_tick(app_, *st_);
      return st_->summary_job == nullptr;
    });
  }
  // Empties the list as it reads, so each check sees just the toasts since the last one. The
  // prefix lets one comparison cover both the kind and the text.
  std::vector<std::string> take_toasts() {
    std::vector<std::string> out;
    for (const Toast& t : app_.toasts.items) out.push_back((t.error ? "error: " : "") + t.text);
    app_.toasts.items.clear();
    return out;
  }
  // The notes titled so.
  std::vector<const json*> titled(const std::string& title) {
    std::vector<const json*> out;
    for (const json* n : notes_list(app_.store, ""))
      if (json_get_string(*n, "title") == title) out.push_back(n);
    return out;
  }
  static bool summarising_active() {
    for (const AiJobInfo& job : ai_jobs_snapshot())
      if (job.title == "Summarising" && (job.state == AiJobState::waiting || job.state == AiJobState::running))
        return true;
    return false;
  }
};

TEST_F(NotesSummary, SendsTheFirstPieceAndStoresTheReplyWithTheCourseItStartedWith) {
  // 301 paragraphs of 98 bytes: the title and the first 139 are the most
  // paragraphs that fit in 14,000 bytes.
  std::string body;
  for (int i = 0; i < 301; ++i) {
    // 98 characters and the closing zero.
    char paragraph[99];
    std::snprintf(paragraph, sizeof paragraph,
                  "Paragraph %03d: cells grow, copy their DNA and divide; checkpoints stop a damaged cell right there.", i);
    ASSERT_EQ(std::string(paragraph).size(), 98u);
    if (i > 0) body += "\n\n";
    body += paragraph;
  }
  // 301 * 98 bytes of text and 300 * 2 of line feeds make 30,098, more than twice what one piece
  // holds.
  ASSERT_GE(body.size(), 30000u);
  // The title and its blank line are 12 bytes and each paragraph with its separator 100; the last
  // separator is dropped: 12 + 13,900 - 2 = 13,910. A 140th paragraph would make it 14,010.
  const std::string first_piece = ("Cell cycle\n\n" + body).substr(0, 12 + 139 * 100 - 2);
  ASSERT_LE(first_piece.size(), 14000u);
  const std::string note = add_note("Cell cycle", body, "course-bio");
  const std::string other = add_note("Bonds", "Covalent bonds share electrons.", "course-chem");
  open(note);
  // The blanks and line feeds around the reply's text are there to be trimmed: the stored body
  // starts at "#" and ends at the full stop.
  ai_.answer(200, R"({"content": [{"type": "text", "text": "\n  # Cell cycle\n- Interphase, then mitosis.\n\n"}]})");
  hold_answers();

  ASSERT_TRUE(notes_start_summary(app_, *st_));
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"Summarising... it appears as a new note."});
  EXPECT_TRUE(app_.screens[0]->busy(app_));
  // The job and its request run beside the test, so both are waited for before the note is
  // changed.
  ASSERT_TRUE(wait_until([] { return summarising_active(); }));
  ASSERT_TRUE(wait_until([&] { return ai_.requests().size() == 1; }));
  // Another note with another course is opened before the reply comes.
  open(other);
  // A tick with the answer still held must keep the job, although the note it was started from is
  // no longer open.
  notes_screen_tick(app_, *st_);
  EXPECT_NE(st_->summary_job, nullptr);
  gate_.release();
  ASSERT_TRUE(tick_until_done());

  const std::vector<FakeRequest> seen = ai_.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/v1/messages");
  const json sent = seen[0].parsed();
  EXPECT_EQ(json_get_string(sent, "system"), kSystem);
  EXPECT_EQ(json_get_int(sent, "max_tokens", 0), 4000);
  // An array holding one object: the whole request is a single user message.
  const json want_messages = {{{"role", "user"}, {"content", ai_prompt_revision_notes(first_piece, 400)}}};
  EXPECT_EQ(sent["messages"], want_messages);

  EXPECT_EQ(take_toasts(), std::vector<std::string>{"Saved the summary as a new note."});
  const std::vector<const json*> made = titled("Summary: Cell cycle");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(json_get_string(*made[0], "body"), "# Cell cycle\n- Interphase, then mitosis.");
  // "Bonds" with course-chem is open by now, so a course read at the end instead of at the start
  // would show here.
  EXPECT_EQ(json_get_string(*made[0], "subject_id"), "course-bio");
  // The Notes screen is current: the summary is opened.
  EXPECT_EQ(st_->id, json_get_string(*made[0], "id"));
  EXPECT_FALSE(app_.screens[0]->busy(app_));
  EXPECT_FALSE(summarising_active());
}

TEST_F(NotesSummary, FinishingOnAnotherScreenStoresTheNoteWithoutOpeningIt) {
  const std::string note = add_note("Osmosis", "Water moves across a membrane towards more solute.", "");
  open(note);
  ai_.answer(200, R"({"content": [{"type": "text", "text": "Water follows solute."}]})");
  hold_answers();
  ASSERT_TRUE(notes_start_summary(app_, *st_));
  // Switched while the answer is held, so the job is sure to finish with the other screen current.
  app_.current_screen = 1;
  gate_.release();
  ASSERT_TRUE(tick_until_done());

  const std::vector<const json*> made = titled("Summary: Osmosis");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(json_get_string(*made[0], "body"), "Water follows solute.");
  EXPECT_EQ(json_get_string(*made[0], "subject_id"), "");
  EXPECT_EQ(st_->id, note);
  // The list has the note and its summary, though the open note is still the first one.
  EXPECT_EQ(notes_rows(st_->rows, app_.store, "", kNotesEveryCourse, kNotesRecent).size(), 2u);
}

TEST_F(NotesSummary, AFailedRequestOrTooLittleTextMakesNoNote) {
  const std::string note = add_note("Osmosis", "Water moves across a membrane towards more solute.", "");
  open(note);
  // The line feed in the error body comes out as a space, which keeps the toast on one line.
  ai_.answer(500, "Internal\nerror");
  ASSERT_TRUE(notes_start_summary(app_, *st_));
  // Drops the toast about starting, so that the next check sees the failure alone.
  take_toasts();
  ASSERT_TRUE(tick_until_done());
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"error: AI request failed: HTTP 500: Internal error"});
  EXPECT_EQ(store_count(app_.store, "notes"), 1u);
  EXPECT_EQ(st_->id, note);

  // 39 bytes with the title, the line feeds after trimmed: nothing is sent.
  open(add_note("Short", "Mitosis gives two daughter cells\n\n", ""));
  ASSERT_EQ(std::string("Short\n\nMitosis gives two daughter cells").size(), 39u);
  EXPECT_FALSE(notes_start_summary(app_, *st_));
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"error: Write a bit more first - there's nothing to summarise."});
  EXPECT_EQ(st_->summary_job, nullptr);
  // Still the one request that failed above; the short note added none.
  EXPECT_EQ(ai_.requests().size(), 1u);
}

}  // namespace
