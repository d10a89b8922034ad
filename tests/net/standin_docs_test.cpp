// Documents shared in a study group on the stand-in, over HTTP: sharing and
// getting a file and its versions, the group's marks and replies on them,
// and the refusals of what a member or a stranger may not do.
#include <gtest/gtest.h>
#include <httplib.h>

#include "core/base64.h"
#include "net/standin_accounts.h"

namespace {

using Http = StandinHttp;

// Ana owns the group, Bo is in it, Cy is not.
struct DocsOnStandin : StandinAccounts {
  // The id of the group made in SetUp, which the document calls below send along.
  std::string group;

  // Starts the server and accounts, then has Ana make the group and Bo join it. The longer call
  // timeout is set first so that it holds for these calls too.
  void SetUp() override {
    call_timeout = 30;
    StandinAccounts::SetUp();
    // A failed ASSERT only leaves the base SetUp, not this one. Without the check the group would
    // be made with no server or tokens to rely on.
    if (HasFatalFailure()) return;
    group = ana_and_bo_group("Anatomy");
  }

  // Shares a file as a new document and returns its id. No "doc" is sent, so this never adds a
  // version to an existing one; tests that want that call the path themselves.
  std::string share(const std::string& who, const std::string& name, const std::string& bytes) {
    return json_get_string(
        call(who, "groups/docs/share", {{"group", group}, {"name", name}, {"data", base64_encode(bytes)}}), "doc");
  }

  // One path makes, edits and removes marks, depending on what is sent: no "id" makes a new mark,
  // an "id" edits that one, and an "id" with "delete" removes it. It goes through call, which
  // expects success, so refusals are tested with post instead.
  json mark(const std::string& who, const std::string& doc, const json& m, bool remove = false) {
    json body = {{"group", group}, {"doc", doc}, {"mark", m}};
    if (remove) body["delete"] = true;
    return call(who, "groups/docs/mark", body);
  }

  // The whole reply, holding both the "marks" and the document's "versions".
  json marks(const std::string& who, const std::string& doc) {
    return call(who, "groups/docs/marks", {{"group", group}, {"doc", doc}});
  }
};

// All 256 byte values and then a zero, a carriage return and a line feed, 259 bytes in all. The
// length 3 is needed because the literal would otherwise end at its leading zero. Sent as a file,
// it shows up any step that cuts at a zero byte or changes line ends.
std::string every_byte() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s + std::string("\0\r\n", 3);
}

// Follows one document from its first sharing through a second version by another member, checking
// after each step what the list and the fetch give.
TEST_F(DocsOnStandin, VersionsAreSharedListedAndFetched) {
  const std::string v1 = every_byte(), v2 = "second version";
  const json first =
      call("Ana", "groups/docs/share", {{"group", group}, {"name", "Slides.PPTX"}, {"data", base64_encode(v1)}});
  const std::string doc = json_get_string(first, "doc");
  ASSERT_FALSE(doc.empty());
  EXPECT_EQ(first["version"], 1);

  const json list = call("Bo", "groups/list");
  EXPECT_EQ(list["you"], "Bo");
  // Index 0 is enough because Bo is in this one group only.
  const json listed = list["groups"][0]["docs"];
  // The entry is compared whole, so a field added to the list must be added here too. "versions"
  // and "marks" are counts in the list, while the fetch below gives "versions" as an array.
  EXPECT_EQ(listed,
            json::parse(R"([{"doc":")" + doc + R"(","name":"Slides.PPTX","owner":"Ana","versions":1,"marks":0}])"));
  // Someone outside the group sees neither the group nor its documents.
  EXPECT_EQ(call("Cy", "groups/list")["groups"], json::array());

  // No version is asked for, which means the newest, here still the first.
  json got = call("Bo", "groups/docs/get", {{"group", group}, {"doc", doc}});
  std::string bytes;
  ASSERT_TRUE(base64_decode(json_get_string(got, "data"), bytes));
  EXPECT_EQ(bytes, v1);
  EXPECT_EQ(got["name"], "Slides.PPTX");
  EXPECT_EQ(got["doc"], doc);
  EXPECT_EQ(got["version"], 1);
  EXPECT_EQ(got["versions"], json::parse(R"([{"v":1,"by":"Ana","note":""}])"));

  // Any member shares a new version; the note is trimmed.
  const json second = call("Bo", "groups/docs/share",
                           {{"group", group},
                            {"doc", doc},
                            {"name", "Slides v2.pptx"},
                            {"data", base64_encode(v2)},
                            {"note", "  fixed the typos \n"}});
  EXPECT_EQ(second["doc"], doc);
  EXPECT_EQ(second["version"], 2);
  const json versions = json::parse(R"([{"v":1,"by":"Ana","note":""},{"v":2,"by":"Bo","note":"fixed the typos"}])");

  // What is asked for and what must come back. Leaving the version out and sending 0 both give the
  // newest, and version 1 still comes with its own old name and bytes after version 2 was shared.
  struct Case {
    json version;  // null: not sent
    std::string bytes, name;
    int32_t v;
  };
  for (const Case& c : {Case{nullptr, v2, "Slides v2.pptx", 2}, Case{0, v2, "Slides v2.pptx", 2},
                        Case{2, v2, "Slides v2.pptx", 2}, Case{1, v1, "Slides.PPTX", 1}}) {
    json body = {{"group", group}, {"doc", doc}};
    // The key is left out altogether for null, so that case tests a missing version and not a null
    // one.
    if (!c.version.is_null()) body["version"] = c.version;
    got = call("Ana", "groups/docs/get", body);
    // Emptied so that bytes from the case before can't pass for this one's.
    bytes.clear();
    ASSERT_TRUE(base64_decode(json_get_string(got, "data"), bytes));
    EXPECT_EQ(bytes, c.bytes) << body.dump();
    EXPECT_EQ(got["name"], c.name) << body.dump();
    EXPECT_EQ(got["version"], c.v) << body.dump();
    EXPECT_EQ(got["versions"], versions) << body.dump();
  }
  EXPECT_EQ(marks("Ana", doc)["versions"], versions);
  // The name follows the newest version, but the owner stays the one who first shared the
  // document, though Bo sent version 2.
  const json entry = call("Ana", "groups/list")["groups"][0]["docs"][0];
  EXPECT_EQ(entry["versions"], 2);
  EXPECT_EQ(entry["name"], "Slides v2.pptx");
  EXPECT_EQ(entry["owner"], "Ana");

  // A second document of the same name is a document of its own.
  const std::string other = share("Bo", "Slides.PPTX", "another file");
  EXPECT_NE(other, doc);
  EXPECT_EQ(call("Ana", "groups/list")["groups"][0]["docs"].size(), 2u);
}

// Takes marks through their life: made on two versions, answered, edited by the author, and
// removed together with their replies.
TEST_F(DocsOnStandin, MarksRepliesEditsAndRemovals) {
  const std::string doc = share("Ana", "Lecture 1.pdf", "%PDF-1.4 one");
  // Adds a second version, so that marks can be made on version 1 and version 2 of the same
  // document.
  call("Bo", "groups/docs/share",
       {{"group", group}, {"doc", doc}, {"name", "Lecture 1.pdf"}, {"data", base64_encode("%PDF-1.4 two")}});

  // Two rectangles of four numbers each, which must come back exactly as they were sent.
  const json rects = json::parse("[[0.1, 0.2, 0.55, 0.2375], [0.1, 0.25, 0.3, 0.2875]]");
  const std::string ana = json_get_string(
      mark("Ana", doc,
           {{"page", 2}, {"rects", rects}, {"quote", "the carpal bones"}, {"note", ""}, {"color", 1}, {"version", 1}}),
      "id");
  // A reply is sent with neither rectangles, quote nor colour, and with spaces around its note,
  // which are expected to be trimmed.
  const std::string reply = json_get_string(
      mark("Bo", doc, {{"page", 2}, {"reply_to", ana}, {"note", "  and the metacarpals  "}, {"version", 2}}), "id");
  // A mark of its own with an empty list of rectangles, which is allowed, and a colour outside the
  // palette.
  const std::string bo = json_get_string(mark("Bo", doc,
                                              {{"page", 0},
                                               {"rects", json::array()},
                                               {"quote", ""},
                                               {"note", "A page note"},
                                               {"color", 9},
                                               {"version", 2}}),
                                         "id");
  ASSERT_FALSE(ana.empty());
  ASSERT_FALSE(reply.empty());
  ASSERT_FALSE(bo.empty());
  EXPECT_NE(ana, reply);
  EXPECT_NE(ana, bo);

  // Listed in the order they were made, each with the version it was made on.
  json listed = marks("Ana", doc);
  ASSERT_EQ(listed["marks"].size(), 3u);
  // Compared whole, so the author the server adds and the empty "reply_to" of a mark that answers
  // nothing are checked as well.
  EXPECT_EQ(listed["marks"][0], json({{"id", ana},
                                      {"page", 2},
                                      {"rects", rects},
                                      {"quote", "the carpal bones"},
                                      {"note", ""},
                                      {"color", 1},
                                      {"version", 1},
                                      {"author", "Ana"},
                                      {"reply_to", ""}}));
  EXPECT_EQ(listed["marks"][1]["reply_to"], ana);
  EXPECT_EQ(listed["marks"][1]["note"], "and the metacarpals");
  EXPECT_EQ(listed["marks"][1]["author"], "Bo");
  EXPECT_EQ(listed["marks"][1]["version"], 2);
  EXPECT_EQ(listed["marks"][1]["page"], 2);
  EXPECT_EQ(listed["marks"][2]["color"], 4);  // out of the palette: its last colour
  EXPECT_EQ(listed["marks"][2]["version"], 2);
  EXPECT_EQ(listed["versions"].size(), 2u);
  // The marks are the same for each member, whoever asks.
  EXPECT_EQ(marks("Bo", doc), listed);
  // The count in the list includes replies: two marks and one reply make 3.
  EXPECT_EQ(call("Bo", "groups/list")["groups"][0]["docs"][0]["marks"], 3);

  // The author edits note and colour; the rest stays.
  EXPECT_EQ(mark("Ana", doc, {{"id", ana}, {"note", "Wrist "}, {"color", 3}})["id"], ana);
  listed = marks("Bo", doc);
  // The space at the end is kept here, unlike in the reply above, whose note was trimmed.
  EXPECT_EQ(listed["marks"][0]["note"], "Wrist ");
  EXPECT_EQ(listed["marks"][0]["color"], 3);
  // The edit sent only id, note and colour, so what it left out must not have been emptied.
  EXPECT_EQ(listed["marks"][0]["quote"], "the carpal bones");
  EXPECT_EQ(listed["marks"][0]["rects"], rects);

  // The owner removes a member's mark; a removed mark takes its replies, and
  // the replies to them, along.
  mark("Ana", doc, {{"page", 2}, {"reply_to", reply}, {"note", "yes"}, {"version", 1}});
  EXPECT_EQ(mark("Ana", doc, {{"id", bo}}, true)["id"], bo);
  // Four marks stood before: Ana's, Bo's reply, Bo's page note and Ana's reply to the reply.
  // Without the page note 3 are left.
  EXPECT_EQ(marks("Bo", doc)["marks"].size(), 3u);
  mark("Ana", doc, {{"id", ana}}, true);
  // Ana's second reply points to Bo's reply and not to her first mark, so the list is empty only
  // if removal follows the chain down.
  EXPECT_EQ(marks("Bo", doc)["marks"], json::array());
}

// Tries what a stranger, a member and the owner may not do, and checks status, error text and that
// nothing changed. Each of the two members has a mark, so that both can be tried on the other's.
TEST_F(DocsOnStandin, EveryRefusalIsA403WithItsError) {
  const std::string doc = share("Ana", "Notes.pdf", "%PDF-1.4");
  const std::string ana = json_get_string(
      mark("Ana", doc,
           {{"page", 0}, {"rects", json::array()}, {"quote", "q"}, {"note", "Ana's"}, {"color", 0}, {"version", 1}}),
      "id");
  const std::string bo = json_get_string(
      mark("Bo", doc,
           {{"page", 0}, {"rects", json::array()}, {"quote", "q"}, {"note", "Bo's"}, {"color", 0}, {"version", 1}}),
      "id");
  // Taken before the refused calls and compared with the state after them.
  const json before = marks("Ana", doc);

  const std::string not_in = "You're not in that group.";
  const std::string author_only = "Only its author can change a note.";
  const std::string author_or_owner = "Only its author or the group's owner can remove a note.";
  const json d = {{"group", group}, {"doc", doc}};
  const json new_mark = {{"page", 0}, {"rects", json::array()}, {"quote", ""}, {"note", "x"}, {"version", 1}};
  struct Case {
    const char* who;
    const char* path;
    json body;
    std::string error;
  };
  // Cy is refused on each document path, and a group that doesn't exist gets the same answer as
  // one the caller isn't in. Owning the group lets Ana remove Bo's mark but not edit it, so her
  // attempt to recolour it is refused.
  const std::vector<Case> cases = {
      {"Cy", "groups/docs/share", {{"group", group}, {"name", "x.pdf"}, {"data", base64_encode("x")}}, not_in},
      {"Cy", "groups/docs/share", {{"group", group}, {"doc", doc}, {"name", "x"}, {"data", "eA=="}}, not_in},
      {"Cy", "groups/docs/get", d, not_in},
      {"Cy", "groups/docs/marks", d, not_in},
      {"Cy", "groups/docs/mark", {{"group", group}, {"doc", doc}, {"mark", new_mark}}, not_in},
      {"Cy", "groups/docs/mark", {{"group", group}, {"doc", doc}, {"mark", {{"id", bo}}}, {"delete", true}}, not_in},
      {"Bo", "groups/docs/get", {{"group", "no-such-group"}, {"doc", doc}}, not_in},
      // A member edits only their own marks, the owner included.
      {"Bo",
       "groups/docs/mark",
       {{"group", group}, {"doc", doc}, {"mark", {{"id", ana}, {"note", "mine now"}}}},
       author_only},
      {"Ana", "groups/docs/mark", {{"group", group}, {"doc", doc}, {"mark", {{"id", bo}, {"color", 2}}}}, author_only},
      {"Bo",
       "groups/docs/mark",
       {{"group", group}, {"doc", doc}, {"mark", {{"id", ana}}}, {"delete", true}},
       author_or_owner},
  };
  for (const Case& c : cases) {
    // Sent raw, because call would fail the test on a refusal and doesn't show the status.
    const Http r = post(c.who, c.path, c.body);
    EXPECT_EQ(r.status, 403) << c.who << " " << c.path << " " << c.body.dump();
    EXPECT_EQ(json_get_string(r.body, "error"), c.error) << c.who << " " << c.path << " " << c.body.dump();
  }
  // The client shows the refusal as the server's error text.
  const ServerReply r =
      server_group_call(standin.url, tokens["Bo"], "groups/docs/mark",
                        {{"group", group}, {"doc", doc}, {"mark", {{"id", ana}}}, {"delete", true}}, 5);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, author_or_owner);

  // Nothing was changed by the refused calls; the one document is still alone.
  EXPECT_EQ(marks("Ana", doc), before);
  // Cy's attempts to share must not have left a document behind.
  EXPECT_EQ(call("Ana", "groups/list")["groups"][0]["docs"].size(), 1u);
  // Bo removes his own mark.
  mark("Bo", doc, {{"id", bo}}, true);
  EXPECT_EQ(marks("Ana", doc)["marks"].size(), 1u);
}

// Sends malformed or unmatched requests as a member, so that the group check passes and the
// request itself is what gets refused.
TEST_F(DocsOnStandin, BadRequestsAreRefusedWithTheirError) {
  const std::string doc = share("Ana", "Notes.pdf", "%PDF-1.4");
  const std::string ana = json_get_string(
      mark("Ana", doc, {{"page", 0}, {"rects", json::array()}, {"quote", "q"}, {"note", ""}, {"version", 1}}), "id");
  const json before = marks("Ana", doc);
  const auto with_mark = [&](const json& m) { return json{{"group", group}, {"doc", doc}, {"mark", m}}; };
  // All but the rectangles is valid here, so the refusal can only come from them.
  const auto bad_rects = [&](const json& rects) {
    return with_mark({{"page", 0}, {"rects", rects}, {"quote", ""}, {"note", ""}, {"version", 1}});
  };
  const std::string no_doc = "That document isn't shared in this group.";
  struct Case {
    const char* path;
    json body;
    int status;
    std::string error;
  };
  // Malformed input is answered with 400, and a document, a version to fetch or a note that can't
  // be found with 404. A new mark must name an existing version: leaving it out is refused with
  // 400, whereas a fetch without one gives the newest. A reply of spaces only counts as empty.
  const std::vector<Case> cases = {
      {"groups/docs/share",
       {{"group", group}, {"name", "x"}, {"data", "not base64!"}},
       400,
       "That file didn't come through."},
      {"groups/docs/share", {{"group", group}, {"name", "x"}}, 400, "Send the file with it."},
      {"groups/docs/share", {{"group", group}, {"name", "x"}, {"data", 12}}, 400, "Send the file with it."},
      {"groups/docs/share", {{"group", group}, {"doc", "nope"}, {"name", "x"}, {"data", "eA=="}}, 404, no_doc},
      {"groups/docs/get", {{"group", group}, {"doc", "nope"}}, 404, no_doc},
      {"groups/docs/get", {{"group", group}}, 404, no_doc},
      {"groups/docs/get", {{"group", group}, {"doc", doc}, {"version", 2}}, 404, "That version isn't there."},
      {"groups/docs/marks", {{"group", group}, {"doc", "nope"}}, 404, no_doc},
      {"groups/docs/mark", {{"group", group}, {"doc", doc}}, 400, "Send the mark with it."},
      {"groups/docs/mark", {{"group", group}, {"doc", doc}, {"mark", "x"}}, 400, "Send the mark with it."},
      {"groups/docs/mark", bad_rects(json::parse("[[0.1, 0.2, 0.3]]")), 400, "That mark's rectangles aren't right."},
      {"groups/docs/mark", bad_rects(json::parse(R"([[0.1, 0.2, 0.3, "0.4"]])")), 400,
       "That mark's rectangles aren't right."},
      {"groups/docs/mark", bad_rects(json::parse("[0.1, 0.2, 0.3, 0.4]")), 400, "That mark's rectangles aren't right."},
      {"groups/docs/mark", bad_rects("all"), 400, "That mark's rectangles aren't right."},
      {"groups/docs/mark", with_mark({{"page", 0}, {"note", "x"}, {"version", 2}}), 400, "That version isn't there."},
      {"groups/docs/mark", with_mark({{"page", 0}, {"note", "x"}}), 400, "That version isn't there."},
      {"groups/docs/mark", with_mark({{"page", 0}, {"reply_to", "nope"}, {"note", "x"}, {"version", 1}}), 404,
       "That note is gone."},
      {"groups/docs/mark", with_mark({{"page", 0}, {"reply_to", ana}, {"note", "  "}, {"version", 1}}), 400,
       "Write something first."},
      {"groups/docs/mark", with_mark({{"id", "nope"}, {"note", "x"}}), 404, "That note is gone."},
      {"groups/docs/mark", json{{"group", group}, {"doc", doc}, {"mark", {{"id", "nope"}}}, {"delete", true}}, 404,
       "That note is gone."},
  };
  for (const Case& c : cases) {
    // Bo is a member but did not share the document, so these answers don't depend on owning
    // anything.
    const Http r = post("Bo", c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.path << " " << c.body.dump();
    EXPECT_EQ(json_get_string(r.body, "error"), c.error) << c.path << " " << c.body.dump();
  }
  EXPECT_EQ(marks("Ana", doc), before);
  // The refused shares must not have added a document, not even an empty one.
  EXPECT_EQ(call("Ana", "groups/list")["groups"][0]["docs"].size(), 1u);
}

// 40 MiB is the most a file or a new version may hold.
TEST_F(DocsOnStandin, FilesUpTo40MiBAreTaken) {
  // 40 * 1024 * 1024 = 41943040 bytes. The limit applies to the decoded file: as base64 this is
  // 55924056 characters and must still be taken.
  const std::string most(41943040, 'x');
  // Sent with post, whose timeouts of 60 seconds leave more room for a body this size than call's
  // 30.
  Http r = post("Ana", "groups/docs/share", {{"group", group}, {"name", "big.pdf"}, {"data", base64_encode(most)}});
  ASSERT_EQ(r.status, 200) << r.body.dump();
  const std::string doc = json_get_string(r.body, "doc");
  const std::string too_big = "That file is too big to share (40 MB at most).";
  // The limit is tried twice, once for a new document and once, with "doc" added, for a new
  // version of the one just shared.
  for (const json& extra : {json::object(), json{{"doc", doc}}}) {
    // One byte over the limit, 41943041, is enough to be refused.
    json body = {{"group", group}, {"name", "big.pdf"}, {"data", base64_encode(most + "x")}};
    body.update(extra);
    r = post("Ana", "groups/docs/share", body);
    EXPECT_EQ(r.status, 413) << extra.dump();
    EXPECT_EQ(json_get_string(r.body, "error"), too_big) << extra.dump();
  }
  const json docs = call("Bo", "groups/list")["groups"][0]["docs"];
  ASSERT_EQ(docs.size(), 1u);
  // Still one version, so the refused one was not stored.
  EXPECT_EQ(docs[0]["versions"], 1);
}

}  // namespace
