/*
 * Gathers the text an overview is made from: pages of a book, chosen notes, a whole subject, or
 * the student's mistakes. overview_gather_material picks a gatherer by the source's type, and each
 * one builds its text locally and writes it to the source only at the end. A failed call therefore
 * leaves the source as it was and gives a message for the student. The card and question
 * formatters are shared with callers outside.
 */
#include "sound/listen/overview_material.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "cards/decks.h"
#include "core/text.h"
#include "docs/document.h"
#include "docs/library.h"
#include "quiz/exam_settings.h"
#include "quiz/marking.h"
#include "quiz/question.h"

namespace {

// Returns false so that a gatherer can fail in one statement; the message is dropped when error is
// null.
bool fail(std::string* error, const char* message) {
  if (error) *error = message;
  return false;
}

bool blank(std::string_view text) { return text_trim_view(text).empty(); }

void append_note(std::string& out, const json& note) {
  out += "# ";
  out += json_get_string(note, "title");
  out += "\n";
  out += json_get_string(note, "body");
  out += "\n\n";
}

std::string question_text(const json& record) {
  const Question q = question_from_json(record);
  std::string out = "Q: " + q.stem + "\n";
  for (size_t i = 0; i < q.options.size(); ++i) {
    out += "  " + question_option_text(q, static_cast<int>(i)) + "\n";
  }
  out += "Answer: " + question_answer_text(q) + "\n";
  if (!q.explanation.empty()) out += "Why: " + q.explanation + "\n";
  out += "\n";
  return out;
}

bool gather_doc(const std::string& data_folder, MaterialSource& source, std::string* error) {
  Library lib;
  library_open(lib, data_folder);
  Document doc;
  if (!library_load_document(lib, source.id, doc)) {
    return fail(error, "Open the book in Books and PDFs first, so its text is read.");
  }
  const int64_t first = std::max<int64_t>(source.from, 0);
  // from and to count from 0 and include both ends. In a book of 10 pages, 2 to 99 reads indexes 2
  // to 9; a book without pages gives last = -1 and the loop doesn't run.
  const int64_t last = std::min<int64_t>(source.to, static_cast<int64_t>(doc.pages.size()) - 1);
  std::string text;
  for (int64_t i = first; i <= last; ++i) {
    const DocPage& page = doc.pages[static_cast<size_t>(i)];
    if (blank(page.text)) continue;
    text += "[" + page.label + "]\n" + page.text + "\n\n";
  }
  if (blank(text)) {
    return fail(error,
                "Those pages have no text to read (scanned pages: read them with the AI in Books and PDFs first).");
  }
  // A label that is already set stays. Otherwise the library's name for the book comes before the
  // document's own, and pages count from 1: indexes 2 to 9 read "pages 3 to 10".
  if (source.label.empty()) {
    const LibraryEntry* entry = library_find_entry(lib, source.id);
    source.label = (entry ? entry->name : doc.name) + ", pages " + std::to_string(first + 1) + " to " +
                   std::to_string(last + 1);
  }
  source.text = std::move(text);
  return true;
}

bool gather_notes(Store& s, MaterialSource& source, std::string* error) {
  std::string text;
  std::string subject = source.subject_id;
  for (const std::string& id : source.ids) {
    const json* note = store_get(s, "notes", id);
    // Ids without a record are skipped, so the call fails only when no note is left at all.
    if (!note) continue;
    append_note(text, *note);
    // The first note that names a subject decides it, unless the source came with one.
    if (subject.empty()) subject = json_get_string(*note, "subject_id");
  }
  if (blank(text)) return fail(error, "Pick at least one note.");
  source.subject_id = std::move(subject);
  source.text = std::move(text);
  return true;
}

bool gather_subject(Store& s, MaterialSource& source, std::string* error) {
  const std::string& subject = source.id;
  std::string text;
  // An empty id would gather everything that has no course.
  if (!subject.empty()) {
    store_for_each_live(s, "notes", [&](const json& note) {
      if (json_get_string(note, "subject_id") == subject) append_note(text, note);
    });

    // The subject's decks are collected first, so each card then needs just one look-up by its
    // deck_id.
    std::set<std::string, std::less<>> decks;
    for (const json* deck : store_list(s, "decks")) {
      if (deck_subject_id(s, *deck) == subject) decks.insert(json_get_string(*deck, "id"));
    }
    if (!decks.empty()) {
      const std::string cards = overview_cards_text(
          s,
          [&](const json& card) {
            const auto d = card.find("deck_id");
            // The order matters: the end iterator must not be read, and get_ref throws on a value
            // that isn't a string.
            return d != card.end() && d->is_string() && decks.count(d->get_ref<const std::string&>()) > 0;
          },
          150);
      if (!cards.empty()) text += "FLASHCARDS (the hardest first):\n" + cards + "\n";
    }

    std::string topics;
    store_for_each_live(s, "topics", [&](const json& topic) {
      if (json_get_string(topic, "subject_id") == subject) topics += "- " + json_get_string(topic, "title") + "\n";
    });
    // Headings go in only with entries beneath them; a bare heading would get an empty subject
    // past the blank check.
    if (!topics.empty()) text += "REVISION TOPICS:\n" + topics;
  }
  if (blank(text)) return fail(error, "This subject has no notes, cards or topics yet.");
  source.subject_id = subject;
  source.text = std::move(text);
  return true;
}

bool gather_mistakes(Store& s, MaterialSource& source, std::string* error) {
  std::string text;
  // No ids means every mistake: questions whose status is "wrong" and cards with at least one
  // lapse. Given ids are taken as they are, whatever their status, and bring no cards.
  if (source.ids.empty()) {
    // question_status is two look-ups by id: one pass over the questions.
    store_for_each_live(s, "questions", [&](const json& record) {
      const std::string id = json_get_string(record, "id");
      if (question_status(s, id) == "wrong") text += question_text(record);
    });
    const std::string cards =
        overview_cards_text(s, [](const json& card) { return json_get_int64(card, "lapses", 0) > 0; }, 80);
    if (!cards.empty()) text += "FLASHCARDS YOU KEEP FORGETTING:\n" + cards;
  } else {
    for (const std::string& id : source.ids) text += overview_question_text(s, id);
  }
  // Tested before the introduction is put in front, because with it the text would never be blank.
  if (blank(text)) return fail(error, "No mistakes to go over - well done.");
  source.text =
      "These are the questions and cards the student got wrong. Go over each one: what the right answer is "
      "and why, and how to remember it.\n\n" +
      text;
  return true;
}

}  // namespace

bool overview_gather_material(Store& s, const std::string& data_folder, MaterialSource& source,
                              std::string* error) {
  if (source.type == "doc") return gather_doc(data_folder, source, error);
  if (source.type == "notes") return gather_notes(s, source, error);
  if (source.type == "subject") return gather_subject(s, source, error);
  // Takes every other type, unknown ones included.
  return gather_mistakes(s, source, error);
}

std::string overview_cards_text(Store& s, const RecordPredicate& filter, int at_most) {
  // Also keeps a negative limit from turning into a huge size_t below.
  if (at_most <= 0) return {};
  struct Pick {
    int64_t lapses;
    size_t order;  // id order
    const json* card;
  };
  std::vector<Pick> picks;
  store_for_each_live(s, "cards", [&](const json& card) {
    // Keeps pointers into the Store, so nothing may change the cards until the text is built.
    if (!filter || filter(card)) picks.push_back({json_get_int64(card, "lapses", 0), picks.size(), &card});
  });
  const size_t n = std::min(picks.size(), static_cast<size_t>(at_most));
  // Only the first n places get sorted. The order field settles ties, which partial_sort alone
  // would leave open: lapses 2, 5, 5 with a limit of 2 give the second card, then the third.
  std::partial_sort(picks.begin(), picks.begin() + static_cast<std::ptrdiff_t>(n), picks.end(),
                    [](const Pick& a, const Pick& b) {
                      return a.lapses != b.lapses ? a.lapses > b.lapses : a.order < b.order;
                    });
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    const json& card = *picks[i].card;
    out += "- " + html_to_text(json_get_string(card, "front")) + " :: " + html_to_text(json_get_string(card, "back")) +
           "\n";
  }
  return out;
}

std::string overview_question_text(Store& s, std::string_view question_id) {
  const json* record = store_get(s, "questions", question_id);
  // A missing question adds nothing, so gather_mistakes fails as blank when none of its ids exist.
  return record ? question_text(*record) : std::string();
}
