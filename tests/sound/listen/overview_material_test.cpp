// The study text of an overview: pages of a library document, notes, a
// course's notes, cards and topics, and the student's mistakes.
#include "sound/listen/overview_material.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docs/library.h"
#include "quiz/question.h"
#include "support/store_fixture.h"
#include "support/test_support.h"

namespace {

// Compared in full, so rewording this error breaks the tests. It is expected both when a page
// range lies past the end and when the chosen pages are blank.
const char* const kNoText =
    "Those pages have no text to read (scanned pages: read them with the AI in Books and PDFs first).";
const char* const kMistakesHead =
    "These are the questions and cards the student got wrong. Go over each one: what the right answer is and "
    "why, and how to remember it.\n\n";

// Fields not passed keep their defaults; the document tests set from, to and label afterwards.
MaterialSource source_of(const std::string& type, const std::string& id = "", std::vector<std::string> ids = {}) {
  MaterialSource m;
  m.type = type;
  m.id = id;
  m.ids = std::move(ids);
  return m;
}

// The answer is a zero-based index into options: 1 with Heart, Kidney, Lung is later printed as
// "B) Kidney".
void put_question(Store& s, const std::string& id, const std::string& stem, std::vector<std::string> options,
                  int answer, const std::string& explanation = "") {
  Question q;
  q.id = id;
  q.bank_id = "bank";
  q.stem = stem;
  q.options = std::move(options);
  q.answer = answer;
  q.explanation = explanation;
  question_save(s, q);
}

void put_answer(Store& s, const std::string& question_id, bool right) {
  put(s, "qstate", question_id, {{"seen", 1}, {"last_ok", right}});
}

// A library in a temporary data folder holding "lecture.txt" with three
// pages of text and "scan.txt" whose pages hold pictures only.
struct DocFixture {
  // Members initialise in declaration order, so dir must stay above data, whose initialiser calls
  // dir.file.
  TempDir dir;
  std::string data = dir.file("data");
  std::string lecture_id, scan_id;

  // The Library object ends with this constructor. Tests pass only the data path on, so the
  // gatherer has to find the documents from what was saved there.
  DocFixture() {
    Library lib;
    library_open(lib, data);
    lecture_id = add(lib, "lecture.txt", {{"Page 1", "one"}, {"Page 2", "two"}, {"Page 3", "three"}});
    // One page is empty and the other holds only whitespace, so both kinds must count as having no
    // text.
    scan_id = add(lib, "scan.txt", {{"Page 1", ""}, {"Page 2", " \n\t"}});
  }

  // Opening a placeholder file gets a library entry for it; saving a hand-made Document under that
  // entry then supplies the pages the tests read. The checks are EXPECT rather than ASSERT because
  // gtest's ASSERT macros return without a value, which a function returning a string can't do.
  std::string add(Library& lib, const std::string& name, const std::vector<std::pair<std::string, std::string>>& pages) {
    const std::string path = dir.file(name);
    write_file_raw(path, "placeholder");
    Document doc;
    LibraryEntry entry;
    EXPECT_TRUE(library_open_file(lib, path, doc, entry, nullptr));
    Document cached;
    cached.name = name;
    for (const auto& [label, text] : pages) {
      DocPage p;
      p.label = label;
      p.text = text;
      cached.pages.push_back(p);
    }
    EXPECT_TRUE(library_save_document(lib, entry, cached));
    return entry.id;
  }
};

}  // namespace

// The range is zero-based and inclusive, while the label counts from one: 0..2 becomes "pages 1 to
// 3". Ends outside the document are clamped, so with three pages 1..99 reads as 1..2 and -4..0 as
// 0..0. The file name and range form the label only when none was handed over; "Chapter 3" is
// kept.
TEST(OverviewMaterial, DocPagesInRange) {
  DocFixture f;
  Store s;
  struct Case {
    int from, to;
    std::string label;  // handed over
    std::string text, want_label;
  };
  const std::string all = "[Page 1]\none\n\n[Page 2]\ntwo\n\n[Page 3]\nthree\n\n";
  for (const Case& c : {Case{0, 2, "", all, "lecture.txt, pages 1 to 3"},
                        Case{1, 99, "", "[Page 2]\ntwo\n\n[Page 3]\nthree\n\n", "lecture.txt, pages 2 to 3"},
                        Case{-4, 0, "", "[Page 1]\none\n\n", "lecture.txt, pages 1 to 1"},
                        Case{2, 2, "Chapter 3", "[Page 3]\nthree\n\n", "Chapter 3"}}) {
    MaterialSource m = source_of("doc", f.lecture_id);
    m.from = c.from;
    m.to = c.to;
    m.label = c.label;
    std::string error;
    ASSERT_TRUE(overview_gather_material(s, f.data, m, &error)) << c.from << ".." << c.to << ": " << error;
    EXPECT_EQ(m.text, c.text) << c.from << ".." << c.to;
    EXPECT_EQ(m.label, c.want_label) << c.from << ".." << c.to;
  }
}

// The last valid index is 2, so 3..2 and 5..9 select nothing, while the scan's range is valid but
// blank. An unknown id and an id shaped like a path both get the message about opening the book.
TEST(OverviewMaterial, DocFailuresLeaveTheSourceAlone) {
  DocFixture f;
  Store s;
  struct Case {
    std::string id;
    int from, to;
    std::string error;
  };
  for (const Case& c : {Case{f.lecture_id, 3, 2, kNoText}, Case{f.lecture_id, 5, 9, kNoText},
                        Case{f.scan_id, 0, 1, kNoText},
                        Case{"0123456789abcdef", 0, 1, "Open the book in Books and PDFs first, so its text is read."},
                        Case{"../library", 0, 1, "Open the book in Books and PDFs first, so its text is read."}}) {
    MaterialSource m = source_of("doc", c.id);
    m.from = c.from;
    m.to = c.to;
    // Seeded so that a failing call which clears or partly fills the text is caught.
    m.text = "before";
    std::string error;
    EXPECT_FALSE(overview_gather_material(s, f.data, m, &error)) << c.id;
    EXPECT_EQ(error, c.error) << c.id << " " << c.from << ".." << c.to;
    EXPECT_EQ(m.text, "before");
    EXPECT_EQ(m.label, "");
  }
}

// The text follows the order of the ids, and the missing "n3x" is skipped without an error. n1 has
// no subject, so "bio" comes from n2, and the later "chem" on n3 doesn't replace it.
TEST(OverviewMaterial, NotesInOrderWithTheFirstSubjectFound) {
  Store s;
  put(s, "notes", "n1", {{"title", "Cells"}, {"body", "Membranes."}});
  put(s, "notes", "n2", {{"title", "Tissue"}, {"body", "Layers."}, {"subject_id", "bio"}});
  put(s, "notes", "n3", {{"title", "Atoms"}, {"body", "Shells."}, {"subject_id", "chem"}});
  MaterialSource m = source_of("notes", "", {"n3x", "n1", "n2", "n3"});
  std::string error;
  ASSERT_TRUE(overview_gather_material(s, "", m, &error)) << error;
  EXPECT_EQ(m.text, "# Cells\nMembranes.\n\n# Tissue\nLayers.\n\n# Atoms\nShells.\n\n");
  EXPECT_EQ(m.subject_id, "bio");

  // No ids at all and ids that match no note end in the same error.
  for (const std::vector<std::string>& ids : {std::vector<std::string>{}, {"gone"}}) {
    MaterialSource none = source_of("notes", "", ids);
    EXPECT_FALSE(overview_gather_material(s, "", none, &error));
    EXPECT_EQ(error, "Pick at least one note.");
  }
}

// The sections come in a fixed order: notes, cards, topics. Each kind also has a chemistry record,
// which must stay out of the biology text.
TEST(OverviewMaterial, SubjectGathersNotesHardestCardsAndTopics) {
  Store s;
  put(s, "subjects", "bio", {{"name", "Biology"}});
  put(s, "subjects", "chem", {{"name", "Chemistry"}});
  put(s, "decks", "d1", {{"name", "Biology"}, {"subject_id", "bio"}});
  put(s, "decks", "d2", {{"name", "Biology::Cells"}});  // follows its parent's course
  put(s, "decks", "d3", {{"name", "Chemistry"}, {"subject_id", "chem"}});
  // Lapses equal the card's number, so the hardest-first order runs from F199 downwards, and a
  // limit of 150 out of 200 ends at F50. Even cards sit in d2, so F198 appears only if that deck
  // is counted as biology. The bold tags must be gone from the output.
  for (int i = 0; i < 200; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "c%03d", i);
    put(s, "cards", id,
        {{"deck_id", i % 2 ? "d1" : "d2"}, {"front", "<b>F" + std::to_string(i) + "</b>"},
         {"back", "B" + std::to_string(i)}, {"lapses", i}});
  }
  // With 1000 lapses this card would head the list if the cards weren't narrowed to the subject.
  put(s, "cards", "x", {{"deck_id", "d3"}, {"front", "Acid"}, {"back", "pH"}, {"lapses", 1000}});
  put(s, "notes", "n1", {{"title", "Cells"}, {"body", "Membranes."}, {"subject_id", "bio"}});
  put(s, "notes", "n2", {{"title", "Atoms"}, {"body", "Shells."}, {"subject_id", "chem"}});
  put(s, "topics", "t1", {{"title", "Mitosis"}, {"subject_id", "bio"}});
  put(s, "topics", "t2", {{"title", "Bonds"}, {"subject_id", "chem"}});

  MaterialSource m = source_of("subject", "bio");
  std::string error;
  ASSERT_TRUE(overview_gather_material(s, "", m, &error)) << error;
  EXPECT_EQ(m.subject_id, "bio");
  const std::string head = "# Cells\nMembranes.\n\nFLASHCARDS (the hardest first):\n- F199 :: B199\n- F198 :: B198\n";
  EXPECT_EQ(m.text.substr(0, head.size()), head);
  const std::string tail = "- F50 :: B50\n\nREVISION TOPICS:\n- Mitosis\n";
  ASSERT_GE(m.text.size(), tail.size());
  EXPECT_EQ(m.text.substr(m.text.size() - tail.size()), tail);
  size_t cards = 0;
  // The spaced separator occurs once in each card line and nowhere in the note or topic, so
  // counting it counts the cards.
  for (size_t at = m.text.find(" :: "); at != std::string::npos; at = m.text.find(" :: ", at + 1)) ++cards;
  EXPECT_EQ(cards, 150u);
  EXPECT_EQ(m.text.find("F49 ::"), std::string::npos);
  EXPECT_EQ(m.text.find("Acid"), std::string::npos);

  // An empty id must find nothing too, rather than match records that carry no subject_id, and a
  // failed call leaves the source's subject_id empty.
  for (const char* id : {"geo", ""}) {
    MaterialSource empty = source_of("subject", id);
    EXPECT_FALSE(overview_gather_material(s, "", empty, &error)) << id;
    EXPECT_EQ(error, "This subject has no notes, cards or topics yet.");
    EXPECT_EQ(empty.subject_id, "");
  }
}

// q1 has no explanation, so its text has no "Why:" line. q2 has no options, so its answer index 0
// points at nothing and must still be handled.
TEST(OverviewMaterial, QuestionTextLettersOptionsAndExplainsOnlyWhenItCan) {
  Store s;
  put_question(s, "q1", "Which organ filters blood?", {"Heart", "Kidney", "Lung"}, 1);
  put_question(s, "q2", "Is water wet?", {}, 0, "It sticks.");
  EXPECT_EQ(overview_question_text(s, "q1"),
            "Q: Which organ filters blood?\n  A) Heart\n  B) Kidney\n  C) Lung\nAnswer: B) Kidney\n\n");
  const std::string two = overview_question_text(s, "q2");
  // The 18 characters end with the "A" that starts the answer line. Option lines are indented by
  // two spaces, so this also shows that none was written.
  EXPECT_EQ(two.substr(0, 18), "Q: Is water wet?\nA");
  EXPECT_NE(two.find("\nWhy: It sticks.\n\n"), std::string::npos);
  EXPECT_EQ(overview_question_text(s, "gone"), "");
  store_remove(s, "questions", "q1");
  EXPECT_EQ(overview_question_text(s, "q1"), "");
}

// At first nothing counts as a mistake: q1 was answered right, q3 is wrong but flagged, q2 and q4
// have no answer, and neither card has lapsed.
TEST(OverviewMaterial, MistakesAreWrongQuestionsAndLapsedCards) {
  Store s;
  put_question(s, "q1", "Right one", {"a", "b"}, 0);
  put_question(s, "q2", "Wrong one", {"a", "b"}, 1);
  put_question(s, "q3", "Flagged one", {"a", "b"}, 0);
  put_question(s, "q4", "Never seen", {"a", "b"}, 0);
  put_answer(s, "q1", true);
  put_answer(s, "q3", false);
  (*store_get(s, "questions", "q3"))["flagged"] = true;  // flagged comes before wrong
  store_touch(s, "questions", "q3");
  put(s, "cards", "c1", {{"front", "Easy"}, {"back", "e"}});
  put(s, "cards", "c2", {{"front", "Hard"}, {"back", "h"}, {"lapses", 0}});
  std::string error;

  {
    MaterialSource m = source_of("mistakes");
    EXPECT_FALSE(overview_gather_material(s, "", m, &error));
    EXPECT_EQ(error, "No mistakes to go over - well done.");
  }
  // These two writes turn exactly one question and one card into mistakes.
  put_answer(s, "q2", false);
  put(s, "cards", "c2", {{"front", "Hard"}, {"back", "h"}, {"lapses", 3}});
  // An unknown type and an empty one give the same text as "mistakes".
  for (const char* type : {"mistakes", "quiz results", ""}) {
    MaterialSource m = source_of(type);
    ASSERT_TRUE(overview_gather_material(s, "", m, &error)) << type;
    EXPECT_EQ(m.text, std::string(kMistakesHead) + overview_question_text(s, "q2") +
                          "FLASHCARDS YOU KEEP FORGETTING:\n- Hard :: h\n")
        << type;
  }
  // Handed over from a quiz: those questions in order, whatever their status, and no cards.
  MaterialSource listed = source_of("mistakes", "", {"q4", "gone", "q1"});
  // q4 was never answered and q1 was answered right, yet both are included; "gone" is skipped. c2
  // still has 3 lapses but is left out.
  ASSERT_TRUE(overview_gather_material(s, "", listed, &error));
  EXPECT_EQ(listed.text, std::string(kMistakesHead) + overview_question_text(s, "q4") + overview_question_text(s, "q1"));
  // A list with only unknown ids fails instead of falling back to the student's own mistakes,
  // although q2 is one by now.
  MaterialSource gone = source_of("mistakes", "", {"gone"});
  EXPECT_FALSE(overview_gather_material(s, "", gone, &error));
  EXPECT_EQ(error, "No mistakes to go over - well done.");
}

// d leads with 5 lapses, a and c tie at 2 and come out a first, and b, with no lapses field, ranks
// last. A limit above the four cards returns them all; zero or a negative one returns an empty
// string. In the output a line break tag becomes a newline and the ampersand entity a plain
// ampersand.
TEST(OverviewMaterial, CardsTextTakesTheMostLapsedFirst) {
  Store s;
  put(s, "cards", "a", {{"front", "A<br>a"}, {"back", "x &amp; y"}, {"lapses", 2}});
  put(s, "cards", "b", {{"front", "B"}, {"back", "b"}});
  put(s, "cards", "c", {{"front", "C"}, {"back", "c"}, {"lapses", 2}});
  put(s, "cards", "d", {{"front", "D"}, {"back", "d"}, {"lapses", 5}});
  struct Case {
    int at_most;
    std::string text;
  };
  for (const Case& c : {Case{2, "- D :: d\n- A\na :: x & y\n"}, Case{9, "- D :: d\n- A\na :: x & y\n- C :: c\n- B :: b\n"},
                        Case{0, ""}, Case{-1, ""}}) {
    EXPECT_EQ(overview_cards_text(s, {}, c.at_most), c.text) << c.at_most;
  }
  // The filter has to run before the limit: if the single place went to d first, the result would
  // be empty instead of a.
  EXPECT_EQ(overview_cards_text(s, [](const json& card) { return json_get_string(card, "id") != "d"; }, 1),
            "- A\na :: x & y\n");
}
