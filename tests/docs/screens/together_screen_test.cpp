// Reading together in the documents screen: why a request doesn't start, the
// 40 MiB rule of both shares, the panel's count line, buttons and compare
// rows, the group picker, the shared documents list, marks added with or
// without sharing, what a reply asks of the reader, and every drawn text's
// Arabic entry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/base64.h"
#include "core/files.h"
#include "docs/screens/docs_screen.h"
#include "docs/screens/marks_hooks.h"
#include "docs/screens/together_screen.h"
#include "support/screen_fixture.h"
#include "support/test_support.h"
#include "ui/rtl_hooks.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace fs = std::filesystem;

namespace {

// take_toasts puts "error: " before the text of an error notice, so the expected texts here carry
// that prefix. The last test strips it again before looking for translations.
constexpr const char* kStillWaiting = "error: Still waiting for the server - try again in a moment.";
constexpr const char* kLogIn =
    "error: Reading together goes through your Vardel Dedur server - log in first (Settings > Your account).";
// The notice speaks of 40 MB, while the limit checked below is kTogetherMaxShareBytes, 40 MiB or
// 41,943,040 bytes.
constexpr const char* kTooBig = "error: That file is too big to share (40 MB at most).";
// Nothing listens there: a request that starts fails at once.
constexpr const char* kNoServer = "http://127.0.0.1:9";


// A null note leaves the key out, while an empty string stores an empty note. Both forms must give
// the same label.
json version_entry(int v, const std::string& by, const char* note = nullptr) {
  json e = {{"v", v}, {"by", by}};
  if (note) e["note"] = note;
  return e;
}

TEST(TogetherScreenLines, CountLineTakesTheLargerVersionAndCountsNotes) {
  struct Case {
    int32_t version, versions;
    int notes;
    const char* line;
  };
  const Case cases[] = {
      {1, 3, 2, "Version 1 of 3. 2 notes from the group."},
      {3, 1, 1, "Version 3 of 3. 1 note from the group."},
      {2, 2, 0, "Version 2 of 2. 0 notes from the group."},
  };
  for (const Case& c : cases) {
    // The total is the larger of the two numbers. When the open copy is version 3 and the link
    // still says 1 version, the line reads "3 of 3" and not "3 of 1".
    TogetherState t;
    t.link.version = c.version;
    t.link.versions = c.versions;
    for (int i = 0; i < c.notes; ++i) t.group_marks.push_back({{"id", std::to_string(i)}});
    EXPECT_EQ(together_count_line(t), c.line);
  }
}

TEST(TogetherScreenLines, VersionLabelAddsTheNoteOnlyWhenThereIsOne) {
  EXPECT_EQ(together_version_label(version_entry(2, "Bo", "new chapter")), "Version 2 - Bo: new chapter");
  EXPECT_EQ(together_version_label(version_entry(1, "Ana")), "Version 1 - Ana");
  EXPECT_EQ(together_version_label(version_entry(1, "Ana", "")), "Version 1 - Ana");
  // An entry that isn't an object reads as version 0 with an empty name instead of failing, since
  // entries come from a server's reply.
  EXPECT_EQ(together_version_label(json::array()), "Version 0 - ");
}

class TogetherScreen : public ScreenFixture<DocsScreenState> {
 protected:
  TempDir dir_;

  void SetUp() override {
    ScreenFixture::SetUp();
    rtl_install_hooks();
    // A clock of 100 leaves room on both sides: the tests set times such as 90 in the past and 160
    // in the future.
    app_.app_time = 100;
    app_.data_dir = dir_.file("data");
    st_.library = std::make_shared<DocsLibrary>();
    st_.doc.name = "Lecture.pdf";
    st_.doc_open = true;
    // The path is set but no file is made there, so sharing fails with a read error until
    // sized_file creates one.
    st_.entry.path = dir_.file("Lecture.pdf");
    st_.marks.doc_key = "d0123456789abcdef";
  }
  void TearDown() override {
    // The state goes first, while the base fixture it was drawn with is still up.
    docs_state_destroy(st_);
    ScreenFixture::TearDown();
  }
  // Logged in means both a server address and a token that isn't blank. The default address lets a
  // request start and then fail quickly without any real server.
  void connect(const char* server = kNoServer) {
    app_.settings.server_url = server;
    app_.settings.token = "token";
  }
  void link() {
    // The document is tied to "doc1" in group "g1", at version 1 of 1. A non-empty link is what
    // turns the panel from its share form to its shared form.
    st_.together.link = {"g1", "Biology", "doc1", "Lecture.pdf", 1, 1};
  }
  void groups(json list) {
    st_.together.group_list = std::move(list);
    // The flag tells a group list known to be empty from one not fetched yet. The panel says
    // "You're not in a study group yet" for the first and "Looking for your groups..." for the
    // second.
    st_.together.groups_loaded = true;
  }
  // A file of the size at the open document's path, holes only.
  void sized_file(uint64_t size) {
    write_file_raw(st_.entry.path, "");
    // Growing an empty file with truncate gives it the wanted size without writing 40 MiB of data.
    // A failed ASSERT in a helper like this ends only the helper, and the calling test goes on.
    ASSERT_EQ(::truncate(st_.entry.path.c_str(), static_cast<off_t>(size)), 0);
  }
  // A request that never ends holds the slot.
  void hold_slot(std::promise<ServerReply>& never) {
    // The caller owns the promise and must keep it alive while the slot is held: destroying it
    // would make the future ready with a broken_promise error. Tests therefore empty request_reply
    // before the promise goes out of scope.
    st_.together.request_reply = never.get_future();
    st_.together.request_kind = "marks";
  }
  // Waits for the request's thread, then lets the poll take its reply.
  void finish_request() {
    // wait_for may not be called on a future without a shared state, hence the check. The poll
    // runs either way, and after 20 seconds it runs even if the request hasn't ended.
    if (st_.together.request_reply.valid())
      st_.together.request_reply.wait_for(std::chrono::seconds(20));
    together_poll(st_, app_);
  }
  void panel() {
    frame([&] {
      // The capture begins inside the frame and before the panel draws, so that shown() and
      // texts() look at what this panel drew.
      rtl_capture_frame_begin();
      together_panel(st_, app_);
    });
  }
  void shared_list() {
    frame([&] {
      rtl_capture_frame_begin();
      together_shared_docs_panel(st_, app_);
    });
  }
  size_t docmarks() { return store_list(app_.store, "docmarks").size(); }
};

// Either refusal shows its notice and leaves the slot and the state alone.
TEST_F(TogetherScreen, RequestIsRefusedWhilePendingAndWhenLoggedOut) {
  connect();
  std::promise<ServerReply> never;
  hold_slot(never);
  st_.together.request_context = {{"keep", true}};
  EXPECT_FALSE(together_request(st_, app_, "groups", "groups/list", json::object(), json()));
  EXPECT_EQ(take_toasts(), std::vector<std::string>{kStillWaiting});
  // The kind and the context belong to the request that is still running. If a refused call
  // overwrote them, the running request's reply would be handled as the wrong kind.
  EXPECT_EQ(st_.together.request_kind, "marks");
  EXPECT_EQ(st_.together.request_context, (json{{"keep", true}}));
  // The slot is emptied by hand, because the loop below must meet the login check and not the
  // pending one.
  st_.together.request_reply = {};
  st_.together.request_kind.clear();
  st_.together.request_context = nullptr;

  struct Account {
    const char* server;
    const char* token;
  };
  // A missing server, an empty token and a token of spaces all count as logged out.
  for (const Account& a : {Account{"", "token"}, Account{kNoServer, ""}, Account{kNoServer, "   "}}) {
    app_.settings.server_url = a.server;
    app_.settings.token = a.token;
    link();
    st_.together.group_marks = json::array({{{"id", "m1"}}});
    EXPECT_FALSE(together_request(st_, app_, "marks", "groups/docs/marks", json::object(), json()));
    together_open_shared(st_, app_, {{"id", "g1"}, {"name", "Biology"}}, {{"doc", "doc1"}, {"name", "Lecture"}}, 0);
    // One notice for each of the two calls. Opening a shared document must be refused before it
    // announces the download or touches the link and the marks, which the checks below find
    // unchanged.
    EXPECT_EQ(take_toasts(), (std::vector<std::string>{kLogIn, kLogIn})) << "no \"Getting\" notice";
    EXPECT_FALSE(st_.together.request_reply.valid());
    EXPECT_EQ(st_.together.request_kind, "");
    EXPECT_TRUE(st_.together.request_context.is_null());
    EXPECT_EQ(st_.together.group_marks.size(), 1u);
    EXPECT_EQ(st_.together.link.doc, "doc1");
  }
}

// The poll's own requests wait quietly while logged out: no notice per frame.
TEST_F(TogetherScreen, PollMakesNoNoticeWhileLoggedOut) {
  link();
  // A refresh time this far back makes the marks overdue, so the poll has a reason to ask on each
  // of the three calls. A notice for each would fill the screen at frame rate.
  st_.together.marks_refreshed_at = -1e9;
  for (int i = 0; i < 3; ++i) together_poll(st_, app_);
  EXPECT_TRUE(take_toasts().empty());
  EXPECT_FALSE(st_.together.request_reply.valid());
}

// 40 MiB exactly may go, one byte more may not: for a first share and for a
// new version alike. A file that isn't there can't be read.
TEST_F(TogetherScreen, SharesObeyTheSizeLimit) {
  connect();
  groups(json::array({{{"id", "g1"}, {"name", "Biology"}}}));
  // A first share takes its group from share_group and the name from the group list. The second
  // pass has a link, and both passes must end with the same request context.
  st_.together.share_group = "g1";
  for (const bool new_version : {false, true}) {
    SCOPED_TRACE(new_version ? "new version" : "first share");
    if (new_version) link();
    st_.together.version_note = "two more pages";
    sized_file(kTogetherMaxShareBytes + 1);
    EXPECT_FALSE(together_share_file(st_, app_, new_version));
    EXPECT_EQ(take_toasts(), std::vector<std::string>{kTooBig});
    EXPECT_FALSE(st_.together.request_reply.valid());
    // Sharing a new version takes the note out of the box even when the file is then refused for
    // its size. A first share doesn't use the note and leaves it.
    EXPECT_EQ(st_.together.version_note, new_version ? "" : "two more pages");

    fs::remove(st_.entry.path);
    EXPECT_FALSE(together_share_file(st_, app_, new_version));
    EXPECT_EQ(take_toasts(), std::vector<std::string>{"error: Couldn't read the file."});

    sized_file(kTogetherMaxShareBytes);
    const bool started = together_share_file(st_, app_, new_version);
    const std::vector<std::string> notices = take_toasts();
    // The text after << is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(notices.empty()) << notices.front();
    EXPECT_TRUE(started);
    EXPECT_EQ(st_.together.request_kind, "share");
    EXPECT_EQ(st_.together.request_context, (json{{"group", "g1"}, {"group_name", "Biology"}}));
    finish_request();  // nothing listens: its notice
    take_toasts();
  }
}

TEST_F(TogetherScreen, SharedPanelShowsVersionsNotesAndTheNewerVersion) {
  connect();
  link();
  struct Case {
    int32_t version, versions;
    int notes;
    const char* line;
    bool open_button;
  };
  const Case cases[] = {
      {1, 3, 2, "Version 1 of 3. 2 notes from the group.", true},
      {3, 1, 1, "Version 3 of 3. 1 note from the group.", false},
      {1, 1, 0, "Version 1 of 1. 0 notes from the group.", false},
  };
  for (const Case& c : cases) {
    st_.together.link.version = c.version;
    st_.together.link.versions = c.versions;
    st_.together.group_marks = json::array();
    for (int i = 0; i < c.notes; ++i) st_.together.group_marks.push_back({{"id", std::to_string(i)}});
    panel();
    EXPECT_TRUE(shown(c.line)) << c.line;
    EXPECT_TRUE(shown("Shared in Biology"));
    // The button is offered only when the group has a version above the open one: at 1 of 3 it
    // names version 3, and at 3 with a stale total of 1 it stays away.
    EXPECT_EQ(shown("Open version 3"), c.open_button) << c.line;
    EXPECT_TRUE(shown("Share this file as a new version"));
  }

  // "Refresh" asks for the marks at the next chance.
  st_.together.marks_refreshed_at = 90;
  click_drawn_text("Refresh", [&] { panel(); });
  // The click doesn't send anything itself. It sets the last refresh far into the past, from 90,
  // ten seconds before the clock, so that the next poll finds the marks overdue.
  EXPECT_EQ(st_.together.marks_refreshed_at, -1e9);
}

// One version: no compare box. Two: its list holds only the other one, with
// its note after ": " when it has one.
TEST_F(TogetherScreen, CompareBoxListsTheVersionsThatDiffer) {
  connect();
  link();
  st_.together.link.version = 2;
  st_.together.link.versions = 3;
  // The link says 3 versions, but the list holds only the one that is open. The compare box goes
  // by the list, so there is nothing to offer.
  st_.together.group_versions = json::array({version_entry(2, "Ana", "first")});
  panel();
  EXPECT_FALSE(shown("Compare with a version..."));

  st_.together.group_versions = json::array(
      {version_entry(1, "Ana"), version_entry(2, "Bo", "mine"), version_entry(3, "Cy", "new chapter")});
  click_drawn_text("Compare with a version...", [&] { panel(); });
  // The click opens the box, and the list is drawn in the frame after it, so one more frame is
  // needed before its rows can be checked.
  panel();
  EXPECT_TRUE(shown("Version 1 - Ana"));
  EXPECT_TRUE(shown("Version 3 - Cy: new chapter"));
  EXPECT_FALSE(shown("Version 2 - Bo: mine"));
}

TEST_F(TogetherScreen, UnsharedPanelByWhatIsKnownOfTheGroups) {
  // Logged out: only the invitation.
  panel();
  EXPECT_TRUE(shown("Share this document with a study group to read it together: everyone's highlights and notes, "
                    "replies, and new versions. It goes through your Vardel Dedur server (Settings > Your account)."));
  EXPECT_FALSE(shown("Looking for your groups..."));

  connect();
  // Drawing the panel while logged in starts the request for the group list by itself. It fails
  // against the address where nothing listens, and finish_request clears it away before a list is
  // set by hand.
  panel();
  EXPECT_TRUE(shown("Looking for your groups..."));
  EXPECT_TRUE(take_toasts().empty()) << "the list is asked for without a notice";
  finish_request();
  take_toasts();

  groups(json::array());
  panel();
  EXPECT_TRUE(shown("You're not in a study group yet - make or join one in Quizzes > Groups."));
  EXPECT_FALSE(shown("Share with the group"));

  // A picked group that has left the list: the picker shows no name, and
  // the button still works.
  groups(json::array({{{"id", "g1"}, {"name", "Biology"}}, {{"id", "g2"}, {"name", "Chemistry"}}}));
  // The picked id matches none of the two groups. The panel must cope with that without taking the
  // first group instead, or the file could go to a group nobody chose.
  st_.together.share_group = "gone";
  panel();
  EXPECT_TRUE(shown("Share with the group"));
  EXPECT_FALSE(shown("Biology"));
  click_drawn_text("Share with the group", [&] { panel(); });
  // The read error shows that the click got as far as loading the file, which this test never
  // makes.
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"error: Couldn't read the file."});

  st_.together.share_group = "g2";
  panel();
  EXPECT_TRUE(shown("Chemistry"));
}

TEST_F(TogetherScreen, SharedDocumentsListRowsComeFromEachGroupsDocs) {
  shared_list();
  EXPECT_TRUE(texts().empty()) << "logged out: nothing";

  connect();
  shared_list();
  EXPECT_TRUE(shown("Documents shared in your groups"));

  // One group has no "docs" key and the other has a string there. Both count as groups with
  // nothing shared.
  groups(json::array({{{"id", "g1"}, {"name", "Biology"}}, {{"id", "g2"}, {"name", "Chemistry"}, {"docs", "x"}}}));
  shared_list();
  EXPECT_TRUE(shown("Nothing shared yet. Open a document and share it from its Notes panel."));
  EXPECT_TRUE(shown("Look again"));

  groups(json::array(
      {{{"id", "g1"}, {"name", "Biology"}},
       {{"id", "g2"},
        {"name", "Chemistry"},
        {"docs", json::array({{{"doc", "d1"}, {"name", "Acids.pdf"}, {"owner", "Bo"}, {"versions", 2}, {"marks", 5}},
                              {{"doc", "d2"}, {"name", "Bases.pdf"}, {"owner", "Cy"}}})}}}));
  shared_list();
  // Either spelling of the heading passes, so the check doesn't depend on whether it is drawn in
  // capitals.
  EXPECT_TRUE(shown("Shared in your groups") || shown("SHARED IN YOUR GROUPS"));
  EXPECT_TRUE(shown("Acids.pdf"));
  EXPECT_TRUE(shown("Chemistry - Bo, v2, 5 notes"));
  // The second document lacks its "versions" and "marks" counts, and both are shown as 0.
  EXPECT_TRUE(shown("Chemistry - Cy, v0, 0 notes"));
  EXPECT_TRUE(shown("Refresh"));
  EXPECT_FALSE(shown("Look again"));
}

// Not shared, or "Just for me": the mark goes to "docmarks" and its editor
// opens when it has no note. Shared but refused: nothing is kept anywhere.
TEST_F(TogetherScreen, MarkAddedLocallyOrNotAtAll) {
  const std::vector<MarkRect> rects = {{0.1f, 0.2f, 0.5f, 0.25f}};
  marks_add_and_share(st_, app_, 2, rects, "cell wall", "");
  ASSERT_EQ(docmarks(), 1u);
  // The pointer leads into the store, so it is used up before the next mark is added.
  const json* first = store_list(app_.store, "docmarks").front();
  EXPECT_EQ(json_get_string(*first, "doc"), st_.marks.doc_key);
  EXPECT_EQ(json_get_string(*first, "doc_name"), "Lecture.pdf");
  EXPECT_TRUE(st_.marks.note_open);
  EXPECT_EQ(st_.marks.note_mark_id, json_get_string(*first, "id"));

  st_.marks.note_open = false;
  st_.marks.note_mark_id.clear();
  // A mark that already has a note doesn't need the editor, so it stays closed and no mark id is
  // set.
  marks_add_and_share(st_, app_, 2, rects, "membrane", "see p. 4");
  EXPECT_EQ(docmarks(), 2u);
  EXPECT_FALSE(st_.marks.note_open);
  EXPECT_EQ(st_.marks.note_mark_id, "");

  connect();
  link();
  // "Just for me" wins over the link: the mark is stored locally, and neither a request nor a
  // pending group copy is made.
  st_.marks.just_for_me = true;
  marks_add_and_share(st_, app_, 0, rects, "private", "");
  EXPECT_EQ(docmarks(), 3u);
  EXPECT_TRUE(st_.marks.note_open);
  EXPECT_FALSE(st_.together.request_reply.valid());
  EXPECT_TRUE(st_.together.group_marks.empty());

  st_.marks.just_for_me = false;
  st_.marks.note_open = false;
  app_.settings.token.clear();
  marks_add_and_share(st_, app_, 0, rects, "for the group", "");
  EXPECT_EQ(take_toasts(), std::vector<std::string>{kLogIn});
  // The count stays at 3. A refused shared mark doesn't fall back to the local store, so a mark
  // meant for the group never turns into a private one unnoticed.
  EXPECT_EQ(docmarks(), 3u);
  EXPECT_TRUE(st_.together.group_marks.empty());
  EXPECT_FALSE(st_.marks.note_open);
}

// Shared with "Just for me" off: posted, with its pending copy at once.
TEST_F(TogetherScreen, SharedMarkShowsPendingAtOnce) {
  connect();
  link();
  marks_add_and_share(st_, app_, 1, {{0.1f, 0.2f, 0.5f, 0.25f}}, "for the group", "");
  EXPECT_EQ(st_.together.request_kind, "mark");
  EXPECT_EQ(st_.together.request_context, (json{{"open", true}}));
  ASSERT_EQ(st_.together.group_marks.size(), 1u);
  // Until the server answers, the copy has the fixed id "pending" in place of a real one, so the
  // mark is visible at once. Nothing goes to "docmarks", or it would show twice.
  EXPECT_EQ(json_get_string(st_.together.group_marks[0], "id"), "pending");
  EXPECT_EQ(json_get_string(st_.together.group_marks[0], "author"), "you");
  EXPECT_EQ(docmarks(), 0u);
  finish_request();
  EXPECT_TRUE(st_.together.group_marks.empty()) << "the failed post drops its pending copy";
}

// After a failed group list the panel waits as the poll does; asking from
// the shared documents list goes at once.
TEST_F(TogetherScreen, GroupListWaitsAfterFailuresUntilAskedByHand) {
  connect();
  // With the clock at 100, the next automatic try is due at 160, so drawing the panel must not
  // start a request.
  st_.together.groups_retry_at = app_.app_time + 60;
  st_.together.groups_retry_wait = 60;
  panel();
  EXPECT_FALSE(st_.together.request_reply.valid());
  click_drawn_text("Documents shared in your groups", [&] { shared_list(); });
  EXPECT_EQ(st_.together.request_kind, "groups");
  // Asking by hand also sets the wait back to 0, so earlier failures don't stretch the delay after
  // this request.
  EXPECT_EQ(st_.together.groups_retry_wait, 0);
  finish_request();
}

// A downloaded shared file that opens in the background is tied to its
// group copy and shows its marks panel once it is the open document.
TEST_F(TogetherScreen, OpenReplyOpensTheSavedFileWithItsPanel) {
  connect();
  st_.doc_open = false;
  std::promise<ServerReply> reply;
  // The promise is filled before the poll sees its future, so the reply is ready at once and no
  // server is needed. The group's id and name aren't in the reply and come from request_context.
  reply.set_value({true,
                   {{"data", base64_encode("<p>cells</p>")},
                    {"name", "Cells.html"},
                    {"version", 2},
                    {"doc", "doc9"},
                    {"versions", json::array({version_entry(1, "Ana"), version_entry(2, "Bo")})}},
                   ""});
  st_.together.request_reply = reply.get_future();
  st_.together.request_kind = "open";
  st_.together.request_context = {{"group", "g1"}, {"group_name", "Biology"}};
  together_poll(st_, app_);
  // The first poll saves the file and starts a background job. This loop lets the job finish,
  // giving up after 2000 rounds of at least 2 ms, about four seconds.
  for (int i = 0; i < 2000 && st_.opening_job.valid(); ++i) {
    docs_poll_opening(app_, st_);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(st_.doc_open);
  EXPECT_EQ(st_.panel, 0);
  // Opening takes two polls: the panel is still 0 when the job ends, and only a poll that finds
  // the file open ties it to the group and switches to panel 4. together_opening is emptied then,
  // so this happens once.
  together_poll(st_, app_);
  EXPECT_EQ(st_.panel, 4);
  EXPECT_EQ(st_.together.link.doc, "doc9");
  EXPECT_EQ(st_.together.link.version, 2);
  EXPECT_EQ(st_.together.link.versions, 2);
  EXPECT_NE(st_.entry.path.find("groupdocs"), std::string::npos) << st_.entry.path;
  EXPECT_EQ(st_.together_opening, "");
}

// A compared version opens beside the document; nothing is written.
TEST_F(TogetherScreen, CompareReplyOpensTheVersionBeside) {
  connect();
  link();
  st_.together.link.version = 3;
  st_.doc.pages.resize(1);
  st_.doc.pages[0].text = "one\ntwo\n";
  std::promise<ServerReply> reply;
  reply.set_value({true, {{"data", base64_encode("one\nthree\n")}, {"name", "Lecture.txt"}, {"version", 1}}, ""});
  st_.together.request_reply = reply.get_future();
  st_.together.request_kind = "open";
  st_.together.request_context = {{"group", "g1"}, {"group_name", "Biology"}, {"compare", true}};
  // The reply is tied to the document it was asked for, so the path must match the one that is
  // open.
  st_.together.request_doc = st_.entry.path;
  together_poll(st_, app_);
  EXPECT_EQ(st_.compare_label, "version 1");
  // Version 1 is set against the open version 3, so the other side is the older one and the
  // differences read in that direction.
  EXPECT_TRUE(st_.compare_other_is_older);
  EXPECT_FALSE(fs::exists(dir_.file("data/groupdocs")));
}

TEST_F(TogetherScreen, EveryTextHasAnArabicEntry) {
  tr_set_language("ar");
  tr_watch_misses(true);
  panel();  // logged out
  connect();
  panel();  // looking for the groups
  groups(json::array());
  panel();
  shared_list();
  groups(json::array({{{"id", "g1"},
                       {"name", "Biology"},
                       {"docs", json::array({{{"doc", "d1"}, {"name", "Acids.pdf"}, {"owner", "Bo"}}})}}}));
  st_.together.share_group = "g1";
  panel();
  shared_list();
  link();
  st_.together.link.versions = 2;
  st_.together.group_versions = json::array({version_entry(1, "Ana"), version_entry(2, "Bo", "more")});
  click_drawn_text("Compare with a version...", [&] { panel(); }, 0, false);
  // Hovering brings up the button's tooltip, whose text needs an entry as well.
  hover_drawn_text("Share this file as a new version", [&] { panel(); }, false);
  sized_file(kTogetherMaxShareBytes + 1);
  together_share_file(st_, app_, false);
  fs::remove(st_.entry.path);
  together_share_file(st_, app_, false);
  app_.settings.token.clear();
  together_request(st_, app_, "groups", "groups/list", json::object(), json());
  std::promise<ServerReply> never;
  hold_slot(never);
  together_request(st_, app_, "groups", "groups/list", json::object(), json());
  // These notices depend on replies that this test never receives, so they are shown by hand.
  // Names inside them, such as "Biology", are filled in to check that a text with a name in it
  // finds its entry.
  app_show_toast(app_.toasts, "Getting Acids.pdf...", false, 0);
  for (const char* notice : {"Shared with Biology - everyone there can read it and add notes.",
                             "Shared version 2 with Biology", "The file didn't come through.",
                             "Couldn't save the file here.", "The server didn't answer.", "The server said no."})
    app_show_toast(app_.toasts, notice, true, 0);
  // Notices are put through ui_text to be looked up like any drawn text. The seven characters of
  // "error: " are cut off first, because they aren't part of the notice.
  for (const std::string& t : take_toasts())
    frame([&] { ui_text(t.starts_with("error: ") ? t.c_str() + 7 : t.c_str()); });
  // The slot is emptied before the promise it waits on is destroyed at the end of the test, so
  // that clearing up the state doesn't meet a broken promise.
  st_.together.request_reply = {};
  // The group's and the files' own names, and the UI library's hidden window.
  EXPECT_EQ(tr_misses_except({"Biology", "Acids.pdf", "Bo", "Ana", "more", "Debug"}), std::vector<std::string>{});
}

}  // namespace
