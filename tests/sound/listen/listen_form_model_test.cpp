// The new-overview form's choices without drawing: the page range's clamp,
// chapters, the kind change, the overview's title, "Make it" and how often
// the material card reads the library.
#include "sound/listen/listen_form_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/store.h"
#include "listen_form_fixture.h"
#include "support/named_screen.h"
#include "support/store_fixture.h"

namespace {

// The tests drive the form's functions directly on a ListenState, with no window or frame loop.
// Page numbers typed by a user are one-based, while page_from, page_to and the chapters' bounds
// are zero-based and inclusive, so the tests convert between the two. Choices of kind, document
// and chapter build up in the state, and listen_form_make turns them into an "audio" record and an
// entry in the waiting list. The cache tests count calls through replaced hooks, and there the
// entries must be refreshed before a document can be prepared.
TEST(ListenFormPages, TypedPagesAreHeldToSixtyWithinTheDocument) {
  struct Row {
    const char* name;
    int32_t first, last, count;
    int32_t from, to;  // zero-based
  };
  // The 60 pages count both ends: a first page of 10 becomes index 9, and the last index allowed
  // is 9 + 59 = 68. The first page is put inside the document before the last one is limited, so
  // 250 to 260 of 200 gives 199 for both.
  const Row rows[] = {
      {"10 to 110 of 200 keeps 10 to 69", 10, 110, 200, 9, 68},
      {"a first page past the end is the last", 250, 260, 200, 199, 199},
      {"a first page of 0 is 1", 0, 5, 200, 0, 4},
      {"a last page before the first is the first", 7, 3, 200, 6, 6},
      {"exactly 60", 1, 60, 200, 0, 59},
      {"the end of a short document", 3, 99, 12, 2, 11},
      {"a document of no pages counts one", -4, -2, 0, 0, 0},
  };
  for (const Row& r : rows) {
    // Both start at -1, a value no row expects, so an output that is left unwritten fails the row.
    int32_t from = -1, to = -1;
    listen_form_clamp_pages(r.first, r.last, r.count, from, to);
    EXPECT_EQ(from, r.from) << r.name;
    EXPECT_EQ(to, r.to) << r.name;
  }
}

// Only level 1 entries make chapters. "Preface" is dropped, and "Membranes" at index 5 doesn't cut
// "Cells" short: that chapter runs from 2 to 19, up to the page before "Genes".
TEST(ListenFormPages, ChaptersAreTheTopLevelEntries) {
  Document doc;
  // The page count closes the last chapter, which has no successor: 100 pages end it at index 99.
  doc.pages.resize(100);
  doc.toc = {{2, "Preface", 0}, {1, "Cells", 2}, {2, "Membranes", 5}, {1, "Genes", 20},
             {1, "Same page", 20}, {1, "Proteins", 30}};
  const std::vector<ListenChapter> c = listen_form_chapters(doc);
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0].title, "Cells");
  EXPECT_EQ(c[0].first, 2);
  EXPECT_EQ(c[0].last, 19);
  // The next chapter starts on its own first page: it ends there.
  EXPECT_EQ(c[1].first, 20);
  EXPECT_EQ(c[1].last, 20);
  // "Same page" also starts at 20 but runs on to 29, as "Proteins" starts at 30.
  EXPECT_EQ(c[2].last, 29);
  EXPECT_EQ(c[3].first, 30);
  EXPECT_EQ(c[3].last, 99);
  doc.toc.clear();
  EXPECT_TRUE(listen_form_chapters(doc).empty());
}

// Choosing a chapter stores its whole range, and the clamp shortens it afterwards without dropping
// the chapter or its title.
TEST(ListenFormPages, ChapterKeptAndCutToSixtyPagesUntilAPageIsTyped) {
  ListenState ls;
  listen_form_choose_chapter(ls, 2, ListenChapter{"Genetics", 20, 99});
  // The state holds zero-based pages and the clamp takes one-based ones, hence the + 1. Pages 20
  // to 99 go in as 21 and 100 and come back as 20 and 20 + 59 = 79.
  listen_form_clamp_pages(ls.page_from + 1, ls.page_to + 1, 200, ls.page_from, ls.page_to);
  EXPECT_EQ(ls.chosen_chapter, 2);
  EXPECT_EQ(ls.form_material.title, "Genetics");
  EXPECT_EQ(ls.page_from, 20);
  EXPECT_EQ(ls.page_to, 79);
  // A typed page may no longer match the chapter, so its index and its title are cleared together.
  listen_form_pages_edited(ls);
  EXPECT_EQ(ls.chosen_chapter, -1);
  EXPECT_EQ(ls.form_material.title, "");
  // Another document forgets the chapter and its title too.
  listen_form_choose_chapter(ls, 1, ListenChapter{"Cells", 4, 9});
  listen_form_choose_document(ls, "0123456789abcdef");
  EXPECT_EQ(ls.chosen_chapter, -1);
  EXPECT_EQ(ls.form_material.title, "");
  EXPECT_EQ(ls.page_from, 0);
  EXPECT_EQ(ls.page_to, 0);
}

// The kinds are numbers: 0 is a document, 1 notes, 2 a subject and 3 mistakes. The ids in
// form_material mean something different for each kind, so they must not outlive a switch.
TEST(ListenFormKinds, SwitchingEmptiesTheMaterialAndMistakesSurviveOnlyOnMistakes) {
  auto handed = [](ListenState& ls) {
    ls.material_kind = 3;
    ls.form_material = MaterialSource{};
    ls.form_material.type = "mistakes";
    ls.form_material.ids = {"q1", "q2"};
    ls.form_material.subject_id = "bio";
  };
  ListenState ls;
  handed(ls);
  // Choosing the kind that is already set must keep the ids handed over.
  listen_form_choose_kind(ls, 3);
  EXPECT_EQ(ls.form_material.ids, (std::vector<std::string>{"q1", "q2"}));
  EXPECT_EQ(ls.form_material.subject_id, "bio");

  listen_form_choose_kind(ls, 1);
  EXPECT_EQ(ls.material_kind, 1);
  EXPECT_EQ(ls.form_material.type, "notes");
  EXPECT_TRUE(ls.form_material.ids.empty());
  EXPECT_EQ(ls.form_material.subject_id, "");
  // Going back to mistakes doesn't bring the earlier ids back; the switch to notes dropped them
  // for good.
  listen_form_choose_kind(ls, 3);
  EXPECT_TRUE(ls.form_material.ids.empty());

  // A document's handed title goes with its kind.
  ls.material_kind = 0;
  ls.form_material.type = "doc";
  ls.form_material.title = "Cell biology - Page 2";
  ls.chosen_document = "0123456789abcdef";
  listen_form_choose_kind(ls, 2);
  EXPECT_EQ(ls.form_material.type, "subject");
  EXPECT_EQ(ls.form_material.title, "");
  EXPECT_EQ(ls.chosen_document, "0123456789abcdef");  // the choices stay
}

// A preset brings its own pages and title, so a chapter index left from an earlier visit would
// mark a chapter that doesn't belong to them.
TEST(ListenFormKinds, OpeningPresetForgetsAnEarlierChapter) {
  App app;
  app.screens.push_back(std::make_unique<NamedScreen>("listen"));
  app.screen_tags.push_back(nullptr);
  ListenState ls;
  ls.chosen_chapter = 3;
  MaterialSource doc;
  doc.type = "doc";
  doc.id = "0123456789abcdef";
  // Zero-based like the state's pages: 4 to 6 are the pages the title calls 5 to 7.
  doc.from = 4;
  doc.to = 6;
  doc.title = "Cells - Page 5 to Page 7";
  listen_open_new_overview(ls, app, doc);
  EXPECT_EQ(ls.material_kind, 0);
  EXPECT_EQ(ls.chosen_chapter, -1);
  EXPECT_EQ(ls.page_from, 4);
  EXPECT_EQ(ls.page_to, 6);
  EXPECT_EQ(ls.form_material.title, "Cells - Page 5 to Page 7");
}

// A handed title wins over everything else. Without one, notes take the first id's title, a
// subject its name, mistakes a fixed text and a document its label.
TEST(ListenFormTitle, ByKind) {
  Store s;
  put(s, "notes", "n1", {{"title", "Cells"}});
  put(s, "notes", "n2", {{"title", "Genes"}});
  put(s, "notes", "n3", {{"title", ""}});
  put(s, "subjects", "bio", {{"name", "Biology"}});
  // The argument order is ids, id, label, title, so a row with a fourth argument is one with a
  // handed title.
  auto m = [](std::vector<std::string> ids, std::string id = "", std::string label = "", std::string title = "") {
    MaterialSource w;
    w.ids = std::move(ids);
    w.id = std::move(id);
    w.label = std::move(label);
    w.title = std::move(title);
    return w;
  };
  struct Row {
    int32_t kind;
    MaterialSource working;
    const char* title;
  };
  // More than one id adds "and more", and a first note that isn't in the store reads as "Notes". A
  // note that exists with an empty title gives an empty title, not "Notes".
  const Row rows[] = {
      {1, m({"n1"}), "Cells"},
      {1, m({"n1", "n2", "n3"}), "Cells and more"},
      {1, m({"gone", "n1"}), "Notes and more"},
      {1, m({"gone"}), "Notes"},
      {1, m({"n3"}), ""},
      {1, m({}, "", "Some notes"), "Some notes"},
      {3, m({"q1"}), "Your mistakes"},
      {2, m({}, "bio"), "Biology"},
      {0, m({}, "d", "lecture.txt, pages 1 to 3"), "lecture.txt, pages 1 to 3"},
      {0, m({}, "d", "label", "Chapter 2"), "Chapter 2"},
      {1, m({"n1", "n2"}, "", "", "Handed title"), "Handed title"},
  };
  for (const Row& r : rows) EXPECT_EQ(listen_form_title(s, r.kind, r.working), r.title) << r.title;
}

// Sets up a form that can be submitted without an overview starting to record: the clock stands
// still and the job's place is taken, so the results can be compared exactly.
class ListenFormMake : public ::testing::Test {
 protected:
  ListenFormLibrary lib_;
  App app_;
  ListenState ls_;

  void SetUp() override {
    app_.read_only = true;
    app_.data_dir = lib_.data;
    app_.settings.device_id = "dev";
    app_.clock = [] { return int64_t{1700000000000}; };
    // A job that runs already: what is made waits on the list.
    ls_.job = std::make_shared<OverviewJob>("busy");
    ls_.job->done = true;
    // The spaces at both ends show whether the focus was trimmed: a refusal must leave them, and a
    // made overview must store the text without them.
    ls_.focus = "  Ohm's law ";
  }
  size_t records() { return store_list(app_.store, "audio").size(); }
};

// A refused form stays on page 1 with its input intact, so the user can correct it and try again.
// The state is carried from row to row, so each message also has to replace the one before.
TEST_F(ListenFormMake, RefusalsAndGatheringMessagesWriteNothing) {
  struct Row {
    int32_t kind;
    const char* error;
  };
  const Row rows[] = {
      {2, "Pick a subject."},
      {0, "Pick a book or PDF."},
      {1, "Pick at least one note."},
      {3, "No mistakes to go over - well done."},
  };
  for (const Row& r : rows) {
    ls_.material_kind = r.kind;
    ls_.page = 1;
    EXPECT_FALSE(listen_form_make(ls_, app_));
    EXPECT_EQ(ls_.form_error, r.error);
    EXPECT_EQ(ls_.page, 1);
  }
  // A document whose text was never read.
  ls_.material_kind = 0;
  // This id has the form of a real one, but the library is empty, so the refusal comes from
  // gathering the text and not from a missing choice.
  ls_.chosen_document = "0123456789abcdef";
  EXPECT_FALSE(listen_form_make(ls_, app_));
  EXPECT_EQ(ls_.form_error, "Open the book in Books and PDFs first, so its text is read.");
  EXPECT_EQ(records(), 0u);
  EXPECT_TRUE(ls_.waiting.empty());
  EXPECT_EQ(ls_.focus, "  Ohm's law ");
}

TEST_F(ListenFormMake, WritesTheRecordQueuesItAndShowsProgress) {
  const std::string doc = lib_.add("lecture.txt", 5);
  ls_.material_kind = 0;
  ls_.chosen_document = doc;
  // Zero-based, so indexes 1 and 2 are the pages that the title and the gathered text call 2 and
  // 3.
  ls_.page_from = 1;
  ls_.page_to = 2;
  ls_.style = "debate";
  ls_.length = 2;
  ls_.language = "ar";
  ls_.form_error = "Pick a subject.";
  ASSERT_TRUE(listen_form_make(ls_, app_));
  const std::vector<json*> all = store_list(app_.store, "audio");
  ASSERT_EQ(all.size(), 1u);
  // A copy, so that erasing keys below leaves the stored record whole.
  json r = *all[0];
  const std::string id = json_get_string(r, "id");
  EXPECT_FALSE(id.empty());
  // These keys are taken out before the comparison; the rest is compared as a whole, so an extra
  // or missing key fails too.
  for (const char* k : {"id", "updated_at", "_ft"}) r.erase(k);
  const json want = {{"title", "lecture.txt, pages 2 to 3"},
                     {"subject_id", ""},
                     {"kind", "debate"},
                     {"length", 2},
                     {"language", "ar"},
                     {"focus", "Ohm's law"},
                     {"source",
                      {{"type", "doc"}, {"id", doc}, {"label", "lecture.txt, pages 2 to 3"}, {"from", 1}, {"to", 2}}},
                     {"status", "waiting"},
                     {"started_on", "dev"},
                     {"created_at", 1700000000000},
                     {"lines", json::array()},
                     {"deleted", false}};
  EXPECT_EQ(r, want) << r.dump(1);
  ASSERT_EQ(ls_.waiting.size(), 1u);
  EXPECT_EQ(ls_.waiting[0].id, id);
  EXPECT_EQ(ls_.waiting[0].source.text, "[Page 2]\ntext 2\n\n[Page 3]\ntext 3\n\n");
  EXPECT_EQ(ls_.shown, id);
  EXPECT_EQ(ls_.page, 2);
  EXPECT_EQ(ls_.focus, "");

  // Several notes: the ids go into the source, the subject from a note.
  put(app_.store, "notes", "n1", {{"title", "Cells"}, {"body", "Cells divide."}});
  put(app_.store, "notes", "n2", {{"title", "Genes"}, {"body", "Genes code."}, {"subject_id", "bio"}});
  ls_.material_kind = 1;
  // Starts from empty material, so nothing of the document overview can reach the notes one.
  ls_.form_material = MaterialSource{};
  ls_.chosen_notes = {"n1", "n2"};
  ASSERT_TRUE(listen_form_make(ls_, app_));
  const json* notes = store_get(app_.store, "audio", ls_.shown);
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(json_get_string(*notes, "title"), "Cells and more");
  // n1 has no subject, so "bio" can only come from n2.
  EXPECT_EQ(json_get_string(*notes, "subject_id"), "bio");
  EXPECT_EQ((*notes)["source"]["ids"], json({"n1", "n2"}));
  EXPECT_EQ((*notes)["source"]["type"], "notes");
  // The busy job still holds its place, so the second overview waits behind the first.
  EXPECT_EQ(ls_.waiting.size(), 2u);
}

// Both steps run on every frame, so they must be cheap when nothing has changed: the list is
// limited by time, the document by whether it is already loaded.
TEST(ListenFormCache, LibraryReadAtMostEveryThreeSecondsAndTheDocumentOnce) {
  ListenFormLibrary lib;
  const std::string a = lib.add("a.txt", 3, {{1, "One", 0}, {1, "Two", 2}});
  const std::string b = lib.add("b.txt", 7);
  ListenLibraryCache& c = listen_form_library_cache();
  int reads = 0, loads = 0;
  auto read = c.read_entries;
  auto load = c.load_document;
  // The wrapper holds a copy of the earlier hook; calling c.read_entries from inside it would call
  // the wrapper itself without end.
  c.read_entries = [&, read](const std::string& dir) {
    ++reads;
    return read(dir);
  };
  c.load_document = [&, load](const std::string& dir, std::string_view id, Document& out) {
    ++loads;
    return load(dir, id, out);
  };
  ListenState ls;
  ls.chosen_document = a;
  struct Step {
    double time;
    int reads;
  };
  // The first frame reads; then only once more than 3 s have passed.
  for (const Step& s : {Step{0, 1}, Step{1, 1}, Step{3, 1}, Step{3.01, 2}, Step{5, 2}, Step{6.5, 3}}) {
    // The wait counts from the last read: 3 is not yet more than 3 s after 0, but 3.01 is. The
    // next read then has to come after 6.01, so 5 is too early and 6.5 reads.
    listen_form_refresh_entries(c, lib.data, s.time);
    ASSERT_TRUE(listen_form_prepare_document(c, ls, lib.data));
    EXPECT_EQ(reads, s.reads) << s.time;
  }
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(c.doc_loaded);
  EXPECT_EQ(c.page_count, 3);
  ASSERT_EQ(c.chapters.size(), 2u);
  EXPECT_EQ(c.chapters[0].last, 1);

  listen_form_choose_document(ls, b);
  for (int i = 0; i < 3; ++i) listen_form_prepare_document(c, ls, lib.data);
  // One load for each document: the three frames on b add a single one to the load of a.
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(c.page_count, 7);
  EXPECT_TRUE(c.chapters.empty());

  // A document that left the library: the first entry (most recent) instead.
  ls.chosen_document = "ffffffffffffffff";
  // A range left from the lost document, to show that it is reset when another takes its place.
  ls.page_to = 5;
  listen_form_prepare_document(c, ls, lib.data);
  EXPECT_EQ(ls.chosen_document, c.entries.front().id);
  EXPECT_EQ(ls.page_to, 0);
}

// A failed load is remembered too, or an unread document would be loaded again on every frame. A
// changed opened_at is what allows another try.
TEST(ListenFormCache, UnreadDocumentIsTriedAgainOnceOpenedAgain) {
  ListenFormLibrary lib;
  const std::string a = lib.add("a.txt", 3);
  ListenLibraryCache& c = listen_form_library_cache();
  int loads = 0;
  bool readable = false;
  auto load = c.load_document;
  c.load_document = [&, load](const std::string& dir, std::string_view id, Document& out) {
    ++loads;
    // While readable is false the attempt is counted but fails before the real loader runs.
    return readable && load(dir, id, out);
  };
  ListenState ls;
  listen_form_refresh_entries(c, lib.data, 0);
  listen_form_prepare_document(c, ls, lib.data);
  listen_form_prepare_document(c, ls, lib.data);
  EXPECT_FALSE(c.doc_loaded);
  EXPECT_EQ(loads, 1);
  // The reader opens it again (a later "opened_at"): read once more.
  readable = true;
  // Changes the cached entry in place; no refresh follows that could replace it.
  c.entries.front().opened_at += 1000;
  listen_form_prepare_document(c, ls, lib.data);
  listen_form_prepare_document(c, ls, lib.data);
  EXPECT_TRUE(c.doc_loaded);
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(ls.chosen_document, a);
}

}  // namespace
