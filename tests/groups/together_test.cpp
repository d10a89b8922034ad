// Reading together's model: the replies of every kind (hostile ones too),
// the share notices, the group-list wait after failures, replies that come
// back after another document was opened, "reader/groups.json", where shared
// documents are saved, the mark messages, the combined list and its cache,
// and one request through the stand-in server.
#include "groups/together.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "core/base64.h"
#include "core/files.h"
#include "net/standin_accounts.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// No files are made at these paths; they serve as keys. The fixture treats kOpen as the document
// now shown, and kOther is for replies to requests made for another one.
const std::string kOpen = "/home/sam/Uni/Open.pdf";
const std::string kOther = "/home/sam/Uni/Other.pdf";

std::vector<std::string> texts(const TogetherOutcome& out) {
  std::vector<std::string> v;
  for (const TogetherNotice& n : out.notices) v.push_back(std::string(n.error ? "error: " : "info: ") + n.text);
  return v;
}

std::vector<std::string> ids(const json& list) {
  std::vector<std::string> v;
  for (const json& m : list) v.push_back(json_get_string(m, "id"));
  return v;
}

// Every file under the folder, relative to it.
std::vector<std::string> files_under(const std::string& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_directory()) out.push_back(fs::relative(e.path(), root).string());
  }
  return out;
}

// Each test gets its own folder and state. The helpers hand a made-up reply straight to
// together_apply, so these tests need no server and no running request. The effects are then read
// from s, from the returned outcome and from the folder.
struct Together : ::testing::Test {
  TempDir dir;
  TogetherState s;

  void SetUp() override {
    // In order: group, group_name, doc, name, version, versions. The link is set in memory alone,
    // so reader/groups.json has no entry for kOpen until a test writes one.
    s.link = {"g1", "Anatomy", "doc1", "Open.pdf", 1, 1};
  }

  // The document on screen is fixed to kOpen, and request_doc is the one the request was made for.
  // Passing kOther therefore plays a reply that arrives after the user went on to a different
  // document.
  TogetherOutcome apply(const std::string& kind, const json& data, const json& context = nullptr,
                        const std::string& request_doc = kOpen, double now = 100) {
    ServerReply r;
    r.ok = true;
    r.data = data;
    TogetherOutcome out;
    together_apply(s, now, kind, context, request_doc, r, dir.path(), kOpen, "Open.pdf", out);
    return out;
  }

  // ok keeps its default here and only the error is set, which together_apply has to take as a
  // failure. The context is null.
  TogetherOutcome fail(const std::string& kind, const std::string& error, double now = 100,
                       const std::string& request_doc = kOpen) {
    ServerReply r;
    r.error = error;
    TogetherOutcome out;
    together_apply(s, now, kind, nullptr, request_doc, r, dir.path(), kOpen, "Open.pdf", out);
    return out;
  }

  std::string links_text() { return read_file_raw(dir.file("reader/groups.json")); }
};

TEST_F(Together, RepliesOfEachKindChangeTheirState) {
  // marks: the lists, the count of versions, the note editor asked for.
  s.open_mark_key = "s:m2";
  uint64_t generation = s.group_generation;
  TogetherOutcome out = apply("marks", json::parse(R"({"marks":[{"id":"m1","page":1},{"id":"m2","reply_to":"m1"}],
                                                  "versions":[{"v":1},{"v":2},{"v":3}]})"));
  EXPECT_EQ(ids(s.group_marks), (std::vector<std::string>{"m1", "m2"}));
  EXPECT_EQ(s.group_versions.size(), 3u);
  EXPECT_EQ(s.link.versions, 3);
  EXPECT_EQ(out.open_note, "s:m2");
  EXPECT_TRUE(s.open_mark_key.empty());
  // The cached combined list goes by this number, so it has to grow when the group's marks change.
  EXPECT_GT(s.group_generation, generation);
  EXPECT_TRUE(out.notices.empty());

  // groups: the list, the user's name, and the picker's first group.
  apply("groups", json::parse(R"({"groups":[{"id":"g1","name":"Anatomy"},{"id":"g2","name":"Chem"}],"you":"Ana"})"));
  EXPECT_EQ(ids(s.group_list), (std::vector<std::string>{"g1", "g2"}));
  EXPECT_EQ(s.server_user, "Ana");
  EXPECT_TRUE(s.groups_loaded);
  // No group had been picked, so the first of the list is taken. The next reply shows the other
  // rule: a group already picked is kept, even though g2 is missing from that list.
  EXPECT_EQ(s.share_group, "g1");
  s.share_group = "g2";
  apply("groups", json::parse(R"({"groups":[{"id":"g1"}]})"));
  EXPECT_EQ(s.share_group, "g2");

  // mark: the marks are asked for again; the editor opens only when asked and an id came.
  struct MarkCase {
    json context;
    const char* data;
    const char* key;
  };
  // "open" has to be the JSON value true; the text "yes" doesn't count. The key gets the "s:"
  // prefix that group marks have in the combined list.
  for (const MarkCase& c : std::vector<MarkCase>{{{{"open", true}}, R"({"id":"m9"})", "s:m9"},
                                                 {{{"open", false}}, R"({"id":"m9"})", ""},
                                                 {{{"open", true}}, R"({})", ""},
                                                 {{{"open", "yes"}}, R"({"id":"m9"})", ""},
                                                 {nullptr, R"({"id":"m9"})", ""}}) {
    s.open_mark_key.clear();
    s.marks_refreshed_at = 50;
    apply("mark", json::parse(c.data), c.context);
    EXPECT_EQ(s.open_mark_key, c.key) << c.data << " " << c.context.dump();
    // A time this far back makes the marks due at the next together_due, without waiting for the
    // 30 seconds.
    EXPECT_EQ(s.marks_refreshed_at, -1e9);
  }
}

TEST_F(Together, FailuresTellTheServerAndDropPendingCopies) {
  struct Case {
    const char* kind;
    const char* error;
    std::vector<std::string> notices;
  };
  // A failed refresh of the marks is silent, as it is asked for again by itself, while a failed
  // action is told. When the error is empty, a general sentence takes its place.
  for (const Case& c : std::vector<Case>{
           {"marks", "Couldn't reach the server: refused", {}},
           {"mark", "", {"error: The server said no."}},
           {"mark", "Only its author can change a mark.", {"error: Only its author can change a mark."}},
           {"share", "", {"error: The server said no."}},
           {"open", "Server replied HTTP 500", {"error: Server replied HTTP 500"}},
       }) {
    // Pending copies are marks shown before the server has answered. When a request fails, both of
    // them must go, wherever they stand in the list, and m1 must stay.
    s.group_marks = json::parse(R"([{"id":"pending","author":"you"},{"id":"m1"},{"id":"pending"}])");
    const TogetherLink before = s.link;
    EXPECT_EQ(texts(fail(c.kind, c.error)), c.notices) << c.kind;
    EXPECT_EQ(ids(s.group_marks), (std::vector<std::string>{"m1"})) << c.kind;
    EXPECT_EQ(s.link.doc, before.doc);
  }
}

// Replies that aren't what the server should send: nothing throws, the lists
// stay lists of objects and the combined list can be built from them.
TEST_F(Together, HostileRepliesReadWithDefaults) {
  json nan_rects = json::parse(R"({"marks":[{"id":"n","page":0}]})");
  // JSON text has no way to write NaN, so these numbers are put in after the parse.
  nan_rects["marks"][0]["rects"] = json::array({json::array({std::nan(""), std::nan(""), 0.5, 0.5})});
  const std::vector<json> datas = {
      nullptr,
      json::array({1, 2}),
      "text",
      json::parse(R"({"marks":5,"versions":"v","groups":{},"you":7,"id":3,"doc":[],"version":"2","data":9,
                      "name":{},"versions":{}})"),
      json::parse(R"({"marks":[1,"x",null,[],{"id":"a","page":"p","rects":[[1e308,1e308,2,2],[0.1,0.2,0.3],
                      ["a",1,2,3],5]},{"id":7,"reply_to":9}],"versions":[1,{"v":"x"}],"groups":[3,{"id":5},null]})"),
      json::parse(R"({"data":"not base64 !!","name":"../../x","version":-5})"),
      json::parse(R"({"data":"","name":null,"version":1e300})"),
      nan_rects,
  };
  // 6 kinds, 8 replies and 3 contexts make 144 rounds. The contexts matter too, because "open"
  // makes a folder name out of "group".
  for (const std::string kind : {"marks", "groups", "mark", "share", "open", "what"}) {
    for (const json& data : datas) {
      for (const json& context : {json(nullptr), json::parse(R"({"open":true,"compare":true,"group":"../.."})"),
                                  json::parse(R"({"group":7,"group_name":[]})")}) {
        // A fresh state for each round, so that nothing left by one reply hides what the next one
        // does.
        s = TogetherState{};
        s.link = {"g1", "Anatomy", "doc1", "Open.pdf", 1, 1};
        EXPECT_NO_THROW(apply(kind, data, context)) << kind << " " << data.dump();
        for (const json* list : {&s.group_marks, &s.group_versions, &s.group_list}) {
          ASSERT_TRUE(list->is_array());
          // Entries such as 1, null or [] must have been left out, so that later reads by member
          // name meet objects alone.
          for (const json& e : *list) EXPECT_TRUE(e.is_object()) << kind << " " << data.dump();
        }
        MarksCache own;
        Store store;
        const std::vector<json>& combined = together_combined(s, own, store, "d1");
        // The store is empty, so whatever the combined list holds comes from the group and must
        // have the prefix. rfind with position 0 looks for it at the start only.
        for (const json& m : combined) EXPECT_EQ(json_get_string(m, "id").rfind("s:", 0), 0u);
      }
    }
  }
  // "you" that is not text names nobody.
  s.server_user = "old";
  apply("groups", json::parse(R"({"groups":[],"you":["Ana"]})"));
  EXPECT_EQ(s.server_user, "");
  // Nothing landed outside the two folders of reading together.
  if (fs::exists(dir.path())) {
    for (const std::string& f : files_under(dir.path())) {
      EXPECT_TRUE(f.rfind("groupdocs/", 0) == 0 || f.rfind("reader/", 0) == 0) << f;
    }
  }
}

TEST_F(Together, ShareNoticesAndTheLinkTheyLeave) {
  // The list has the group's present name, the context the one from the time of the request. The
  // list wins, and the context is used when the group is no longer in it.
  s.group_list = json::parse(R"([{"id":"g1","name":"Anatomy now"}])");
  struct Case {
    json context;
    const char* data;
    const char* notice;
    int version;
  };
  // A reply without a version counts as version 1, which is told as a new share. Version 2 is told
  // with its number instead.
  for (const Case& c : std::vector<Case>{
           {{{"group", "g1"}, {"group_name", "Anatomy then"}},
            R"({"doc":"d7","version":1})",
            "info: Shared with Anatomy now - everyone there can read it and add notes.",
            1},
           {{{"group", "g1"}, {"group_name", "Anatomy then"}}, R"({"doc":"d7"})",
            "info: Shared with Anatomy now - everyone there can read it and add notes.", 1},
           {{{"group", "g1"}, {"group_name", "x"}}, R"({"doc":"d7","version":2})", "info: Shared version 2 with Anatomy now",
            2},
           // A group no longer in the list is named as the request named it.
           {{{"group", "g9"}, {"group_name", "Old group"}}, R"({"doc":"d8","version":1})",
            "info: Shared with Old group - everyone there can read it and add notes.", 1},
       }) {
    s.link = {};
    s.marks_refreshed_at = 50;
    const TogetherOutcome out = apply("share", json::parse(c.data), c.context);
    EXPECT_EQ(texts(out), std::vector<std::string>{c.notice});
    EXPECT_EQ(s.link.group, json_get_string(c.context, "group"));
    EXPECT_EQ(s.link.doc, json_get_string(json::parse(c.data), "doc"));
    EXPECT_EQ(s.link.name, "Open.pdf");
    EXPECT_EQ(s.link.version, c.version);
    EXPECT_EQ(s.link.versions, c.version);
    EXPECT_EQ(s.marks_refreshed_at, -1e9);
    // The link must also be on disk, where together_restore finds it when the document is opened
    // again.
    const TogetherLink kept = together_read_link(dir.path(), kOpen);
    EXPECT_EQ(kept.doc, s.link.doc);
    EXPECT_EQ(kept.group_name, s.link.group_name);
  }
}

TEST_F(Together, GroupListFailuresWaitLongerAndSpeakOnce) {
  s.groups_loaded = false;
  double now = 1000;
  EXPECT_EQ(together_due(s, now, true).kind, "groups");
  EXPECT_EQ(together_due(s, now, false).kind, "");  // only while the reader shows the document
  std::vector<double> waits;
  size_t notices = 0;
  for (int i = 0; i < 7; ++i) {
    notices += fail("groups", "Couldn't reach the server: down", now).notices.size();
    waits.push_back(s.groups_retry_wait);
    // Held back meanwhile (the marks were just asked for), asked for at the end of the wait.
    s.marks_refreshed_at = now + s.groups_retry_wait - 1;
    // The marks count as asked for at this very moment and so aren't due. An empty kind therefore
    // means that the groups are being held back.
    EXPECT_EQ(together_due(s, now + s.groups_retry_wait - 1, true).kind, "") << i;
    EXPECT_FALSE(together_groups_may_ask(s, now + s.groups_retry_wait - 1));
    now += s.groups_retry_wait;
    EXPECT_EQ(together_due(s, now, true).kind, "groups") << i;
  }
  // The wait doubles from 30 seconds and stops at 300, where 240 would have become 480. Of the
  // seven failures only the first is told.
  EXPECT_EQ(waits, (std::vector<double>{30, 60, 120, 240, 300, 300, 300}));
  EXPECT_EQ(notices, 1u);

  // "Refresh" asks at once and a failure after it is told again.
  together_groups_refresh(s);
  EXPECT_TRUE(together_groups_may_ask(s, now));
  EXPECT_EQ(fail("groups", "down", now).notices.size(), 1u);
  EXPECT_EQ(s.groups_retry_wait, 30);

  // A list that comes ends the run.
  apply("groups", json::parse(R"({"groups":[]})"), nullptr, kOpen, now);
  EXPECT_EQ(s.groups_retry_wait, 0);
  EXPECT_EQ(fail("groups", "down", now).notices.size(), 1u);
}

TEST_F(Together, DueMarksEveryThirtySeconds) {
  s.groups_loaded = true;
  s.marks_refreshed_at = -1e9;
  TogetherCall c = together_due(s, 10, true);
  EXPECT_EQ(c.kind, "marks");
  EXPECT_EQ(c.path, "groups/docs/marks");
  EXPECT_EQ(c.body, json::parse(R"({"group":"g1","doc":"doc1"})"));
  // together_due notes the time itself when it hands out the call, so a caller that drops the call
  // gets no other for 30 seconds.
  EXPECT_EQ(s.marks_refreshed_at, 10);
  // Asked at 10, so 40 is exactly 30 seconds later and still too early; it has to be more.
  EXPECT_EQ(together_due(s, 40, true).kind, "");
  EXPECT_EQ(together_due(s, 40.5, true).kind, "marks");
  s.link.doc.clear();
  s.marks_refreshed_at = -1e9;
  EXPECT_EQ(together_due(s, 100, true).kind, "");
}

// A reply that comes back after another document was opened lands only
// where it belongs.
TEST_F(Together, LateRepliesKeepToTheirDocument) {
  s.group_marks = json::parse(R"([{"id":"mine"}])");
  // The lists and the link in s belong to the open document. Taking this reply in would show
  // another document's marks on its pages.
  apply("marks", json::parse(R"({"marks":[{"id":"theirs"}],"versions":[{"v":1},{"v":2}]})"), nullptr, kOther);
  EXPECT_EQ(ids(s.group_marks), (std::vector<std::string>{"mine"}));
  EXPECT_EQ(s.link.versions, 1);

  apply("mark", json::parse(R"({"id":"m5"})"), {{"open", true}}, kOther);
  EXPECT_TRUE(s.open_mark_key.empty());

  // A failed mark for the other document is told, but this one's copies stay.
  s.group_marks = json::parse(R"([{"id":"pending"}])");
  EXPECT_EQ(fail("mark", "No.", 100, kOther).notices.size(), 1u);
  EXPECT_EQ(s.group_marks.size(), 1u);

  // A version to compare with belongs beside the other document.
  TogetherOutcome out = apply("open", {{"data", base64_encode("v1")}, {"version", 1}}, {{"compare", true}}, kOther);
  EXPECT_FALSE(out.compare);

  // A share: its link is kept under the document it was made for; the open one stays as it was.
  const TogetherLink before = s.link;
  out = apply("share", json::parse(R"({"doc":"d9","version":1})"), {{"group", "g2"}, {"group_name", "Chem"}},
              kOther);
  EXPECT_EQ(s.link.doc, before.doc);
  // The name comes from the path of the request, "Other.pdf", not from the document on screen.
  const TogetherLink kept = together_read_link(dir.path(), kOther);
  EXPECT_EQ(kept.doc, "d9");
  EXPECT_EQ(kept.group, "g2");
  EXPECT_EQ(kept.name, "Other.pdf");
  // The fixture's link was never saved, so an entry here would mean that the share was written
  // under the wrong path.
  EXPECT_EQ(together_read_link(dir.path(), kOpen).doc, "");
  EXPECT_EQ(texts(out), std::vector<std::string>{"info: Shared with Chem - everyone there can read it and add notes."});
}

TEST_F(Together, LinksFileReadTolerantlyAndWrittenAsAnObject) {
  struct Case {
    const char* file;
    TogetherLink want;
  };
  const std::string p = kOpen;
  ASSERT_TRUE(file_make_dir(dir.file("reader")));
  // A file that is missing, broken or no object reads as no link, and so does an entry that isn't
  // an object or whose "doc" is no text. A missing "version" is 1, and a missing "versions" takes
  // the value of "version", as with 3 and 3 in the sixth case.
  for (const Case& c : std::vector<Case>{
           {"[1,2]", {}},
           {"not json {", {}},
           {"", {}},
           {R"({"/home/sam/Uni/Open.pdf":5})", {}},
           {R"({"/home/sam/Uni/Open.pdf":{"group":"g","doc":"d"}})", {"g", "", "d", "", 1, 1}},
           {R"({"/home/sam/Uni/Open.pdf":{"group":"g","doc":"d","version":3}})", {"g", "", "d", "", 3, 3}},
           {R"({"/home/sam/Uni/Open.pdf":{"doc":"d","name":"N","group_name":"G","version":2,"versions":5}})",
            {"", "G", "d", "N", 2, 5}},
           {R"({"/home/sam/Uni/Open.pdf":{"doc":7,"version":"x"}})", {}},
       }) {
    write_file_raw(dir.file("reader/groups.json"), c.file);
    // The empty text stands for a missing file.
    if (std::string(c.file).empty()) std::filesystem::remove(dir.file("reader/groups.json"));
    const TogetherLink got = together_read_link(dir.path(), p);
    EXPECT_EQ(got.group, c.want.group) << c.file;
    EXPECT_EQ(got.group_name, c.want.group_name) << c.file;
    EXPECT_EQ(got.doc, c.want.doc) << c.file;
    EXPECT_EQ(got.name, c.want.name) << c.file;
    if (!got.doc.empty()) {
      EXPECT_EQ(got.version, c.want.version) << c.file;
      EXPECT_EQ(got.versions, c.want.versions) << c.file;
    }
  }
  // Saving over an array or broken text writes an object with this entry alone.
  for (const char* broken : {"[1,2]", "not json {"}) {
    write_file_raw(dir.file("reader/groups.json"), broken);
    ASSERT_TRUE(together_write_link(dir.path(), "/b", {"g", "G", "d", "N", 2, 3}));
    EXPECT_EQ(links_text(), R"({"/b":{"doc":"d","group":"g","group_name":"G","name":"N","version":2,"versions":3}})");
  }
  // Members stay sorted; an empty link removes its entry alone.
  ASSERT_TRUE(together_write_link(dir.path(), "/a", {"g", "G", "e", "M", 1, 1}));
  // Position 1 is right after the opening brace, so "/a" stands before "/b" although it was
  // written later.
  EXPECT_EQ(links_text().find(R"("/a")"), 1u);
  ASSERT_TRUE(together_write_link(dir.path(), "/b", {}));
  EXPECT_EQ(links_text(), R"({"/a":{"doc":"e","group":"g","group_name":"G","name":"M","version":1,"versions":1}})");
  // A folder where the file should be: the write fails and says so.
  std::filesystem::remove(dir.file("reader/groups.json"));
  std::filesystem::create_directories(dir.file("reader/groups.json"));
  std::string error;
  EXPECT_FALSE(together_write_link(dir.path(), "/a", {"g", "G", "e", "M", 1, 1}, &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(Together, RestoringEmptiesTheGroupMarksAndAsksForThemWhenLinked) {
  // Only kOther has a saved link, so the two restores below go both ways: without a link and with
  // one.
  ASSERT_TRUE(together_write_link(dir.path(), kOther, {"g", "G", "d", "N", 2, 3}));
  s.group_marks = json::parse(R"([{"id":"a"}])");
  s.group_versions = json::parse(R"([{"v":1}])");
  s.open_mark_key = "s:a";
  s.marks_refreshed_at = 77;
  together_restore(s, dir.path(), kOpen);
  EXPECT_EQ(s.link.doc, "");
  EXPECT_EQ(s.group_marks, json::array());
  EXPECT_EQ(s.group_versions, json::array());
  // Without a link there is nothing to ask for, and the time stays as it was. The restore of
  // kOther sets it far back instead.
  EXPECT_EQ(s.marks_refreshed_at, 77);
  EXPECT_TRUE(s.open_mark_key.empty());
  together_restore(s, dir.path(), kOther);
  EXPECT_EQ(s.link.doc, "d");
  EXPECT_EQ(s.link.versions, 3);
  EXPECT_EQ(s.marks_refreshed_at, -1e9);
}

TEST_F(Together, DownloadPathsStayInTheGroupsFolder) {
  // The folder name expected for a group id that isn't fit to be one: its hash as 16 hex digits.
  const std::string hash_dots = [] {
    char b[20];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(marks_hash64("../..")));
    return std::string(b);
  }();
  const std::string long_stem(300, 'a');
  std::string accents;
  for (int i = 0; i < 150; ++i) accents += "\xc3\xa9";  // 300 bytes of "é"
  struct Case {
    std::string group, name;
    int version;
    std::string want;  // under the data folder
  };
  // Only the last part of a name is used, split at slashes and backslashes. Leading dots go, and
  // an empty rest becomes "document". The extension is put in lower case and kept for pdf, pptx,
  // txt and md, but dropped for exe and dwg. A version above 1 is added in brackets, before the
  // extension.
  for (const Case& c : std::vector<Case>{
           {"g1", "Slides.PPTX", 1, "groupdocs/g1/Slides.pptx"},
           {"g1", "Slides.PPTX", 4, "groupdocs/g1/Slides (v4).pptx"},
           {"g1", "Lecture.PDF", 3, "groupdocs/g1/Lecture (v3).pdf"},
           {"g1", "", 1, "groupdocs/g1/document"},
           {"g1", "notes.txt", 0, "groupdocs/g1/notes.txt"},
           {"g1", "run.exe", 2, "groupdocs/g1/run (v2)"},
           {"g1", "plan.dwg", 1, "groupdocs/g1/plan"},
           {"g1", "../../x", 1, "groupdocs/g1/x"},
           {"g1", "../../evil.pdf", 1, "groupdocs/g1/evil.pdf"},
           {"g1", "..", 1, "groupdocs/g1/document"},
           {"g1", ".bashrc", 1, "groupdocs/g1/bashrc"},
           {"g1", "a\\..\\b.md", 1, "groupdocs/g1/b.md"},
           {"g1", long_stem + ".pdf", 1, "groupdocs/g1/" + std::string(80, 'a') + ".pdf"},
           {"g1", accents, 1, "groupdocs/g1/" + accents.substr(0, 80)},
           {"g1", accents.substr(1), 1, "groupdocs/g1/" + accents.substr(1, 79)},
           {"Ab-9_z", "a.pdf", 1, "groupdocs/Ab-9_z/a.pdf"},
           {"../..", "a.pdf", 1, "groupdocs/" + hash_dots + "/a.pdf"},
       }) {
    // Long stems are cut to 80 bytes on a character boundary: 40 "é" fill them exactly. When the
    // name starts with the second byte of an "é", that byte and 39 whole letters make 79, and the
    // 80th would be half a letter, so it is left out.
    const std::string got = together_download_path(dir.path(), c.group, "d1", c.name, c.version);
    EXPECT_EQ(got, dir.path() + "/" + c.want) << c.name;
  }
  // Hostile group ids and names: each result, made and resolved, is a file
  // right inside its group's folder under "groupdocs".
  const std::string root = file_real_path(dir.path()) + "/groupdocs/";
  // 7 ids with 8 names make 56 paths. The last id has a zero byte inside, which needs the explicit
  // length 3, as the string would otherwise end there.
  for (const std::string& group : std::vector<std::string>{"../..", "", "...", ".", "a/b", std::string(65, 'g'), std::string("g\0h", 3)}) {
    for (const std::string& name : std::vector<std::string>{"../../x", "..", "", ".bashrc", "x/../../y.pdf", "/etc/passwd", "\x80\x80\x80.pdf",
                                   long_stem}) {
      const std::string got = together_download_path(dir.path(), group, "d1", name, 2);
      const fs::path parent = fs::path(got).parent_path();
      ASSERT_TRUE(file_make_dir(parent.string()));
      const std::string real_parent = file_real_path(parent.string());
      EXPECT_EQ(real_parent.rfind(root, 0), 0u) << got;
      EXPECT_EQ(real_parent.find('/', root.size()), std::string::npos) << got;
      // Three plain steps below the data folder: "groupdocs", the group's folder, the file.
      std::vector<std::string> steps;
      // The path is also taken apart as plain text, so a ".." step would show up here even if it
      // cancelled out on disk.
      for (const fs::path& step : fs::path(got).lexically_relative(dir.path())) steps.push_back(step.string());
      ASSERT_EQ(steps.size(), 3u) << got;
      EXPECT_EQ(steps[0], "groupdocs");
      for (const std::string& step : steps) EXPECT_TRUE(step != "." && step != ".." && step[0] != '.') << got;
    }
  }
}

// Two shared documents of one name in one group keep both files.
TEST_F(Together, SameNameOfAnotherDocumentGetsANumber) {
  s.link = {};
  const json ctx = {{"group", "g1"}, {"group_name", "Anatomy"}};
  // Feeds an "open" reply through together_apply and returns where the file was saved. Name and
  // group are the same each time, so only doc and version can tell the files apart.
  const auto open = [&](const std::string& doc, int version, const std::string& bytes) {
    return apply("open", {{"data", base64_encode(bytes)}, {"name", "Notes.PDF"}, {"doc", doc}, {"version", version}},
                 ctx, kOpen)
        .open_path;
  };
  const std::string folder = file_real_path(dir.path()) + "/groupdocs/g1/";
  // The plain name goes to the first document that takes it, and the next ones get 2 and 3.
  // Version 2 is counted by itself: B comes first and gets the name without a number, then A gets
  // 2, placed before the version.
  EXPECT_EQ(open("A", 1, "a1"), folder + "Notes.pdf");
  EXPECT_EQ(open("B", 1, "b1"), folder + "Notes 2.pdf");
  EXPECT_EQ(open("C", 1, "c1"), folder + "Notes 3.pdf");
  // Fetched again, a document keeps its own name.
  EXPECT_EQ(open("B", 1, "b1 again"), folder + "Notes 2.pdf");
  EXPECT_EQ(open("B", 2, "b2"), folder + "Notes (v2).pdf");
  EXPECT_EQ(open("A", 2, "a2"), folder + "Notes 2 (v2).pdf");
  EXPECT_EQ(read_file_raw(folder + "Notes.pdf"), "a1");
  EXPECT_EQ(read_file_raw(folder + "Notes 2.pdf"), "b1 again");
  // The link saved under each path names its document, so a file can be told from another of the
  // same name.
  EXPECT_EQ(together_read_link(dir.path(), folder + "Notes 2 (v2).pdf").doc, "A");
}

TEST_F(Together, OpenRepliesSaveTheFileOrHandItOverForComparing) {
  s.link.version = 3;
  const json ctx = {{"group", "g1"}, {"group_name", "Anatomy"}};
  // The bytes have a zero in the middle, so their length 6 is given; they have to come through
  // whole and not end at the zero.
  TogetherOutcome out = apply("open",
                              {{"data", base64_encode(std::string("%PDF\0x", 6))},
                               {"name", "Lecture.PDF"},
                               {"doc", "d5"},
                               {"version", 3},
                               {"versions", json::array({1, 2, 3})}},
                              ctx);
  const std::string want = file_real_path(dir.path()) + "/groupdocs/g1/Lecture (v3).pdf";
  EXPECT_EQ(out.open_path, want);
  EXPECT_TRUE(out.notices.empty());
  EXPECT_EQ(read_file_raw(want), std::string("%PDF\0x", 6));
  // The link is handed over in the outcome and also saved under the new file's path, and both must
  // hold the same. versions is the length of the list, 3.
  for (const TogetherLink& l : {out.open_link, together_read_link(dir.path(), want)}) {
    EXPECT_EQ(l.group, "g1");
    EXPECT_EQ(l.group_name, "Anatomy");
    EXPECT_EQ(l.doc, "d5");
    EXPECT_EQ(l.name, "Lecture.PDF");
    EXPECT_EQ(l.version, 3);
    EXPECT_EQ(l.versions, 3);
  }
  EXPECT_EQ(s.link.doc, "doc1");  // another document is open

  // For comparing: nothing is written, the bytes are handed over.
  const std::string links_before = links_text();
  // The open document is at version 3, so 2 is older and 4 isn't.
  for (const int v : {2, 4}) {
    out = apply("open", {{"data", base64_encode("old")}, {"name", "Lecture.PDF"}, {"version", v}},
                {{"group", "g1"}, {"compare", true}});
    EXPECT_TRUE(out.compare);
    EXPECT_EQ(out.compare_bytes, "old");
    EXPECT_EQ(out.compare_name, "Lecture.PDF");
    EXPECT_EQ(out.compare_version, v);
    EXPECT_EQ(out.compare_is_older, v < 3);
    EXPECT_TRUE(out.open_path.empty());
  }
  EXPECT_EQ(links_text(), links_before);
  // Still just the downloaded file and reader/groups.json.
  EXPECT_EQ(files_under(dir.path()).size(), 2u);

  out = apply("open", {{"data", "@@@"}, {"name", "x.pdf"}}, ctx);
  EXPECT_EQ(texts(out), std::vector<std::string>{"error: The file didn't come through."});
  out = apply("open", {{"name", "x.pdf"}}, ctx);
  EXPECT_EQ(texts(out), std::vector<std::string>{"error: The file didn't come through."});

  // A file where the group's folder should be.
  write_file_raw(dir.file("groupdocs/g2"), "");
  // A plain file already has the folder's name, so the folder can't be made. The failure gives a
  // notice and no path to open.
  out = apply("open", {{"data", base64_encode("x")}, {"name", "x.pdf"}}, {{"group", "g2"}});
  EXPECT_EQ(texts(out), std::vector<std::string>{"error: Couldn't save the file here."});
  EXPECT_TRUE(out.open_path.empty());

  // Fetching the open document itself ties it at once.
  const std::string self = together_download_path(file_real_path(dir.path()), "g1", "d6", "Open.pdf", 1);
  ServerReply r{true, {{"data", base64_encode("x")}, {"name", "Open.pdf"}, {"doc", "d6"}}, ""};
  out = TogetherOutcome{};
  s.marks_refreshed_at = 5;
  together_apply(s, 0, "open", ctx, self, r, dir.path(), self, "Open.pdf", out);
  EXPECT_EQ(s.link.doc, "d6");
  EXPECT_EQ(s.marks_refreshed_at, -1e9);
}

TEST_F(Together, MarkMessages) {
  s.link.version = 2;
  const std::vector<MarkRect> rects = {{0.12345f, 0.5f, 0.2f, 0.6f}};
  // The page, words and colour come from the caller, while group, document and version are taken
  // from the link.
  const json made = together_new_mark_body(s.link, 3, rects, "the words", "", 4);
  EXPECT_EQ(made["group"], "g1");
  EXPECT_EQ(made["doc"], "doc1");
  EXPECT_EQ(made["mark"]["page"], 3);
  EXPECT_EQ(made["mark"]["rects"][0][0].get<double>(), static_cast<double>(0.12345f));  // not rounded
  EXPECT_EQ(made["mark"]["rects"][0].size(), 4u);
  EXPECT_EQ(made["mark"]["quote"], "the words");
  EXPECT_EQ(made["mark"]["note"], "");
  EXPECT_EQ(made["mark"]["color"], 4);
  EXPECT_EQ(made["mark"]["version"], 2);
  // group, doc and mark, and no more: "delete" belongs to the message that removes a mark.
  EXPECT_EQ(made.size(), 3u);
  // The messages name marks by their bare ids, so the "s:" is taken off. A reply's note is
  // trimmed, while an edited one goes as typed.
  EXPECT_EQ(together_reply_body(s.link, 1, "s:m1", "  I agree \n"),
            json::parse(R"({"group":"g1","doc":"doc1","mark":{"page":1,"reply_to":"m1","note":"I agree","version":2}})"));
  EXPECT_EQ(together_edit_body(s.link, "s:m1", " as typed ", 2),
            json::parse(R"({"group":"g1","doc":"doc1","mark":{"id":"m1","note":" as typed ","color":2}})"));
  // "delete" stands beside the mark, not inside it. An id without the prefix is passed on as it
  // is.
  EXPECT_EQ(together_remove_body(s.link, "m1"),
            json::parse(R"({"group":"g1","doc":"doc1","mark":{"id":"m1"},"delete":true})"));

  const uint64_t generation = s.group_generation;
  // The copy lets the mark be shown before the server has answered. Its id "pending" is what a
  // later failure goes by to remove it.
  together_add_pending(s, made["mark"]);
  ASSERT_EQ(s.group_marks.size(), 1u);
  EXPECT_EQ(s.group_marks[0]["id"], "pending");
  EXPECT_EQ(s.group_marks[0]["author"], "you");
  EXPECT_EQ(s.group_marks[0]["quote"], "the words");
  EXPECT_GT(s.group_generation, generation);
}

// Adds own marks to the group's: a store, the cache for its marks and the key they are kept under.
// own_mark writes to the current key, so a test that changes key also changes the document that
// later marks belong to.
struct Combined : Together {
  Store store;
  MarksCache own;
  std::string key = marks_doc_key("Open.pdf", 100);

  json own_mark(int page, std::vector<MarkRect> rects, const std::string& note) {
    return marks_add(store, key, "Open.pdf", page, rects, "", note, 0);
  }
};

TEST_F(Combined, OwnThenGroupMarksByPageAndTop) {
  own_mark(1, {{0.1f, 0.5f, 0.2f, 0.6f}}, "own p1 y.5");
  own_mark(0, {}, "own p0 note");
  // Kept under another key, so it must not appear in the list.
  marks_add(store, "dother", "Other.pdf", 0, {}, "", "other doc", 0);
  s.group_marks = json::parse(R"([
    {"id":"a","page":1,"rects":[[0.1,0.5,0.2,0.6]]},
    {"id":"b","page":0,"rects":[[0.1,0.9,0.2,0.95],[0.1,0.1,0.2,0.2]]},
    {"id":"r1","reply_to":"a","note":"yes"},
    {"id":"c","page":1,"rects":[[0.1,0.2,0.2,0.3]]},
    {"id":"r2","reply_to":"a","note":"no"},
    {"id":"d","page":0},
    {"id":"pending","page":0,"rects":[[0,0,0.1,0.1]],"author":"you"}
  ])");
  // group_marks was set directly, so the number that tells the cache of a change is raised by
  // hand.
  ++s.group_generation;
  // Seven entries: two own marks and five of the group, since r1 and r2 are replies and only
  // counted. The own mark and "a" both lie at 0.5 on page 1, and the own one goes first.
  const std::vector<json>& list = together_combined(s, own, store, key);
  std::vector<std::string> notes_or_ids;
  for (const json& m : list) {
    const std::string id = json_get_string(m, "id");
    notes_or_ids.push_back(id.rfind("s:", 0) == 0 ? id : json_get_string(m, "note"));
    EXPECT_EQ(json_get_bool(m, "shared", false), id.rfind("s:", 0) == 0);
  }
  // The first rectangle's top counts, not the highest one; page notes come last.
  EXPECT_EQ(notes_or_ids, (std::vector<std::string>{"s:pending", "s:b", "own p0 note", "s:d", "s:c", "own p1 y.5",
                                                    "s:a"}));
  EXPECT_EQ(together_reply_count(s, "s:a"), 2);
  EXPECT_EQ(together_reply_count(s, "s:c"), 0);
  // Replies are looked up by the prefixed id. The bare one finds none, although "a" has two.
  EXPECT_EQ(together_reply_count(s, "a"), 0);
  std::vector<std::string> replies;
  for (const json* r : together_replies(s, "s:a")) replies.push_back(json_get_string(*r, "note"));
  EXPECT_EQ(replies, (std::vector<std::string>{"yes", "no"}));

  // Not shared any more: own marks only. No key: nothing.
  s.link.doc.clear();
  // Only the link changed and not group_generation, so the cached list has to watch the link as
  // well.
  EXPECT_EQ(together_combined(s, own, store, key).size(), 2u);
  EXPECT_TRUE(together_combined(s, own, store, "").empty());
}

TEST_F(Combined, RebuiltOnlyWhenSomethingItShowsChanged) {
  own_mark(0, {}, "one");
  s.group_marks = json::parse(R"([{"id":"a","page":0}])");
  ++s.group_generation;
  // Tags the cached list: a rebuild loses the tag.
  const auto rebuilt = [&] {
    // The const_cast below writes into the cached list itself, which lets the next call show
    // whether the same list came back. list[0] needs an entry, so no change in this test may leave
    // the list empty.
    const std::vector<json>& list = together_combined(s, own, store, key);
    const bool fresh = !json_get_bool(list[0], "tag", false);
    const_cast<std::vector<json>&>(list)[0]["tag"] = true;
    return fresh;
  };
  EXPECT_TRUE(rebuilt());
  EXPECT_FALSE(rebuilt());
  json card = {{"front", "x"}};
  store_put(store, "cards", card);
  EXPECT_FALSE(rebuilt()) << "another collection";

  struct Change {
    const char* what;
    std::function<void()> change;
  };
  // The changes build on each other in this order, and each must cause one rebuild and no more.
  // The mark added under the new key also makes sure that an entry is left once the restore has
  // emptied the group's marks.
  for (const Change& c : std::vector<Change>{
           {"docmarks", [&] { own_mark(0, {}, "two"); }},
           {"group marks", [&] { together_add_pending(s, {{"page", 0}}); }},
           {"link", [&] { s.link.doc = "doc2"; }},
           {"key", [&] { key = marks_doc_key("Else.pdf", 1); own_mark(0, {}, "else"); }},
           {"restore", [&] { together_restore(s, dir.path(), kOpen); }},
       }) {
    c.change();
    EXPECT_TRUE(rebuilt()) << c.what;
    EXPECT_FALSE(rebuilt()) << c.what << " again";
  }
}

// One request through the real stand-in: the slot refuses a second one while
// the first runs, and the reply comes back through the poll.
struct TogetherOnStandin : StandinAccounts {};

TEST_F(TogetherOnStandin, StartTakeAndRefuseWhilePending) {
  TempDir dir;
  // Ana makes the group and shares a file whose name points out of its folder. Bo joins with the
  // code, and Cy doesn't join at all.
  const json made = call("Ana", "groups/create", {{"name", "Anatomy"}});
  const std::string group = json_get_string(made, "id");
  const std::string doc = json_get_string(
      call("Ana", "groups/docs/share", {{"group", group}, {"name", "../Slides.PPTX"}, {"data", base64_encode("deck")}}),
      "doc");
  call("Bo", "groups/join", {{"code", made["code"]}});

  TogetherState s;
  // Polls for the reply, at most 3000 times with 10 ms between, so a request that never ends fails
  // the test after about 30 seconds.
  const auto wait_take = [&](TogetherOutcome& out) {
    for (int i = 0; i < 3000; ++i) {
      if (together_take(s, 0, dir.path(), kOpen, "Open.pdf", out)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  // A call is made of its kind, the server path, the body and the context that together_apply gets
  // along with the reply.
  ASSERT_TRUE(together_start(s, standin.url, tokens["Bo"], {"groups", "groups/list", json::object(), nullptr}, kOpen));
  EXPECT_TRUE(together_pending(s));
  EXPECT_FALSE(together_start(s, standin.url, tokens["Bo"], {"marks", "groups/docs/marks", json::object(), nullptr},
                              kOpen));
  // The refused call must not overwrite the kind of the one still running, or the reply to come
  // would be read as the wrong sort.
  EXPECT_EQ(s.request_kind, "groups");
  TogetherOutcome out;
  ASSERT_TRUE(wait_take(out));
  EXPECT_FALSE(together_pending(s));
  EXPECT_TRUE(s.request_kind.empty());
  EXPECT_TRUE(s.request_doc.empty());
  EXPECT_TRUE(out.notices.empty());
  EXPECT_TRUE(s.groups_loaded);
  EXPECT_EQ(s.share_group, group);

  // Bo fetches the shared document into the group's folder.
  ASSERT_TRUE(together_start(s, standin.url, tokens["Bo"],
                             {"open", "groups/docs/get", {{"group", group}, {"doc", doc}},
                              {{"group", group}, {"group_name", "Anatomy"}}},
                             kOpen));
  // The outcome is emptied before it is used again, or notices and paths of the last reply could
  // remain in it.
  out = {};
  ASSERT_TRUE(wait_take(out));
  // texts(out)[0] is worked out only when the check fails, and then there is a notice to take.
  EXPECT_TRUE(out.notices.empty()) << texts(out)[0];
  EXPECT_EQ(out.open_path, file_real_path(dir.path()) + "/groupdocs/" + group + "/Slides.pptx");
  EXPECT_EQ(read_file_raw(out.open_path), "deck");
  EXPECT_EQ(together_read_link(dir.path(), out.open_path).doc, doc);

  // Cy is not in the group: the server's refusal is what the student reads.
  ASSERT_TRUE(together_start(s, standin.url, tokens["Cy"], {"marks", "groups/docs/marks",
                                                            {{"group", group}, {"doc", doc}}, nullptr},
                             kOpen));
  out = {};
  ASSERT_TRUE(wait_take(out));
  EXPECT_TRUE(out.notices.empty());  // a marks refresh fails silently
  ASSERT_TRUE(together_start(s, standin.url, tokens["Cy"],
                             {"mark", "groups/docs/mark", {{"group", group}, {"doc", doc}, {"mark", {{"page", 0}}}},
                              nullptr},
                             kOpen));
  out = {};
  ASSERT_TRUE(wait_take(out));
  ASSERT_EQ(out.notices.size(), 1u);
  EXPECT_TRUE(out.notices[0].error);
  EXPECT_FALSE(out.notices[0].text.empty());
  // The notice has to carry the server's own words and not the general sentence used when it gives
  // none.
  EXPECT_NE(out.notices[0].text, "The server said no.");
}

}  // namespace
