// Questions out of IMS QTI 1.2: a zip package of quiz files or one XML
// document, each item read by its "question_type" field or, without one, by
// the shape of its responses.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/archive.h"
#include "core/text.h"
#include "exchange/questions/formats.h"
#include "exchange/questions/qti_xml.h"
#include "quiz/marking.h"

namespace {

// Walk units a document may use per element: a sound item visits each of
// its nodes a handful of times; items nested in items would repeat the
// walks of the inner ones for every outer one.
constexpr uint64_t kUnitsPerElement = 16;
// Flat allowance added to the per-element share, 1,048,576 units. With 10 elements the share is
// only 16 * 11 = 176, so for small documents this constant is nearly the whole budget.
constexpr uint64_t kUnitsPerDocument = uint64_t{1} << 20;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number at the start of the text (sign, digits, point, exponent),
// read without the locale. False when no digit leads.
bool leading_decimal(std::string_view text, double& out) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  // Digits on both sides of the point are counted together, so ".5" and "5." pass, while "+", "."
  // and "" fail and leave `out` untouched.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    // `j` looks ahead and `i` follows only if a digit comes after the "e" and its sign. "2e3" is
    // read as 2000, but "2em" as 2.
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && is_digit(text[j])) {
      while (j < text.size() && is_digit(text[j])) ++j;
      i = j;
    }
  }
  // The C conversion needs a terminated string, which a view does not promise. Up to 63 characters
  // fit here with the terminator; longer numbers go through a heap string.
  char small[64];
  if (i < sizeof small) {
    text.copy(small, i);
    small[i] = '\0';
    out = text_strtod_c(small, nullptr);
  } else {
    out = text_strtod_c(std::string(text.substr(0, i)).c_str(), nullptr);
  }
  return true;
}

// Text without a leading number counts as 0, so append_bounds still adds an entry for it. The
// string from qti_text_content is a temporary that dies at the end of the condition, so the
// trimmed view must be used up inside that one expression.
double bound_number(const QtiNode& node, QtiBudget& budget) {
  double v = 0;
  if (!leading_decimal(text_trim_view(qti_text_content(node, &budget)), v)) return 0;
  return v;
}

void append_bounds(const QtiNode& conditionvar, std::string_view name, std::vector<double>& out, QtiBudget& budget) {
  for (const QtiNode* n : qti_find_all(conditionvar, name, &budget)) out.push_back(bound_number(*n, budget));
}

// What the scoring conditions of an item name as right.
struct Scoring {
  // Gathered over all scoring conditions in document order. Values are response_label idents for
  // choice-like items and the answer text itself for typed ones.
  std::vector<QtiRightPair> pairs;
  // Inclusive and exclusive bounds share these lists; build_numeric reads only the front of each.
  std::vector<double> lower, upper;
};

// A condition counts as naming right answers when the highest number among its setvar elements is
// above 0. One with "0" and "50" counts; one with only "0", or with no readable number, is passed
// over.
Scoring read_scoring(const QtiNode& item, QtiBudget& budget) {
  Scoring out;
  const QtiNode* processing = qti_find_first(item, "resprocessing", &budget);
  if (!processing) return out;
  for (const QtiNode* condition : qti_find_all(*processing, "respcondition", &budget)) {
    bool scores = false;
    double best = 0;
    for (const QtiNode* setvar : qti_find_all(*condition, "setvar", &budget)) {
      double v = 0;
      if (!leading_decimal(text_trim_view(qti_text_content(*setvar, &budget)), v)) continue;
      if (!scores || v > best) best = v;
      scores = true;
    }
    if (!scores || !(best > 0)) continue;
    const QtiNode* conditionvar = qti_child(*condition, "conditionvar");
    if (!conditionvar) continue;
    qti_collect_right_pairs(*conditionvar, false, out.pairs, &budget);
    append_bounds(*conditionvar, "vargte", out.lower, budget);
    append_bounds(*conditionvar, "vargt", out.lower, budget);
    append_bounds(*conditionvar, "varlte", out.upper, budget);
    append_bounds(*conditionvar, "varlt", out.upper, budget);
    // The lists may be cut short here. read_item checks `spent` before it builds anything from
    // them.
    if (budget.spent) break;
  }
  return out;
}

// The "question_type" entry of the item's metadata; empty without one.
std::string type_text(const QtiNode& item, QtiBudget& budget) {
  // The first field that has both children and the right label decides, even if its entry is
  // empty.
  for (const QtiNode* field : qti_find_all(item, "qtimetadatafield", &budget)) {
    const QtiNode* label = qti_child(*field, "fieldlabel");
    const QtiNode* entry = qti_child(*field, "fieldentry");
    if (!label || !entry) continue;
    if (text_trim(qti_text_content(*label, &budget)) == "question_type")
      return text_trim(qti_text_content(*entry, &budget));
  }
  return "";
}

// The material texts of the direct `material` children, each after a line
// feed once the stem has text.
void append_materials(const QtiNode& parent, std::string& stem, QtiBudget& budget) {
  for (const QtiNode& child : parent.children) {
    if (child.name != "material") continue;
    const std::string text = qti_material_text(&child, &budget);
    if (!stem.empty()) stem += '\n';
    stem += text;
  }
}

// A response's labels: ident -> material text, a repeated ident keeping the last.
std::unordered_map<std::string, std::string> label_texts(const QtiNode& response, QtiBudget& budget) {
  std::unordered_map<std::string, std::string> map;
  for (const QtiNode* label : qti_find_all(response, "response_label", &budget)) {
    // A label without an ident is filed under the empty string, since qti_attr gives that for a
    // missing attribute.
    map[qti_attr(*label, "ident")] = qti_material_text(label, &budget);
  }
  return map;
}

// Right pairs by respident, each list in document order.
std::unordered_map<std::string, std::vector<const QtiRightPair*>> pairs_by_response(
    const std::vector<QtiRightPair>& pairs) {
  // The map holds pointers into `pairs`, so that vector must outlive the map and must not grow
  // while the map is in use.
  std::unordered_map<std::string, std::vector<const QtiRightPair*>> map;
  for (const QtiRightPair& p : pairs) map[p.respident].push_back(&p);
  return map;
}

// Looks only at a direct `material` child, so the texts of the labels deeper in the response stay
// out. Without such a child the result is empty.
std::string material_of(const QtiNode& node, QtiBudget& budget) {
  return qti_material_text(qti_child(node, "material"), &budget);
}

// A pair of bounds takes precedence over the exact answer: bounds 3 and 5 give value 4 and
// tolerance 1. The exact answer is used alone when either bound is lacking.
void build_numeric(Question& q, const Scoring& scoring) {
  q.type = "numeric";
  double exact = std::numeric_limits<double>::quiet_NaN();
  const bool has_exact = !scoring.pairs.empty() && answer_parse_number(scoring.pairs.front().value, &exact);
  if (!scoring.lower.empty() && !scoring.upper.empty()) {
    const double lo = scoring.lower.front();
    const double hi = scoring.upper.front();
    q.value = (lo + hi) / 2;
    // The absolute value keeps the tolerance from going negative when the bounds come in reverse
    // order.
    q.tolerance = std::fabs(hi - lo) / 2;
    // Bounds written with 15 digits lose the last ones of a stored number;
    // the exact answer beside them keeps it.
    if (has_exact && std::fabs(exact - q.value) <= 1e-14 * std::max(std::fabs(lo), std::fabs(hi))) q.value = exact;
  } else {
    // NaN stands for "no number found"; the question then goes on to question_validate in
    // read_item like any other.
    q.value = has_exact ? exact : std::numeric_limits<double>::quiet_NaN();
  }
}

// Every right value becomes an accepted answer of one single blank, whichever response it names. A
// stem without a marker gets one at its end: "Capital of France?" becomes "Capital of France?
// ___".
void build_short_answer(Question& q, const Scoring& scoring) {
  q.type = "fill";
  std::vector<std::string> accepted;
  for (const QtiRightPair& p : scoring.pairs) accepted.push_back(p.value);
  q.blanks.push_back(std::move(accepted));
  if (q.stem.find("___") == std::string::npos) q.stem += " ___";
}

// Makes one blank per response, in response order, and turns its mark in the stem into "___". For
// a response whose material is "c1", "Roses are [c1]" becomes "Roses are ___". False means the
// budget ran out and `q` is only partly filled.
bool build_blanks(Question& q, const std::vector<const QtiNode*>& responses, const Scoring& scoring,
                  QtiBudget& budget) {
  q.type = "fill";
  const auto by_response = pairs_by_response(scoring.pairs);
  for (const QtiNode* response : responses) {
    if (!budget.take(4)) return false;
    const auto labels = label_texts(*response, budget);
    std::vector<std::string> accepted;
    if (const auto it = by_response.find(qti_attr(*response, "ident")); it != by_response.end()) {
      for (const QtiRightPair* p : it->second) {
        // The pair's value is a label ident, and the blank needs the text behind it. Values that
        // match no label are dropped, so the list can end up empty.
        if (const auto label = labels.find(p->value); label != labels.end()) accepted.push_back(label->second);
      }
    }
    const std::string mark = "[" + material_of(*response, budget) + "]";
    // The search below is linear in the stem, so it is charged at one unit per 16 bytes; otherwise
    // many responses over a long stem would cost nothing.
    if (!budget.take(q.stem.size() / 16)) return false;
    // Only the first occurrence is replaced, so two responses with the same material take
    // successive marks. A mark that is absent leaves the stem as it is, but the blank is still
    // added.
    if (const size_t at = q.stem.find(mark); at != std::string::npos) q.stem.replace(at, mark.size(), "___");
    q.blanks.push_back(std::move(accepted));
    if (budget.spent) return false;
  }
  return true;
}

// Each response gives one pair: its own material on the left, the text of its right label on the
// right. False means the budget ran out.
bool build_matching(Question& q, const std::vector<const QtiNode*>& responses, const Scoring& scoring,
                    QtiBudget& budget) {
  q.type = "match";
  const auto by_response = pairs_by_response(scoring.pairs);
  for (const QtiNode* response : responses) {
    if (!budget.take(4)) return false;
    const auto labels = label_texts(*response, budget);
    std::string right;
    if (const auto it = by_response.find(qti_attr(*response, "ident")); it != by_response.end()) {
      // Walked backwards so that the last pair with a known label wins. For values "a" then "b"
      // where only "a" is a label, the text of "a" is taken. If none is known, the right side
      // stays empty.
      for (auto p = it->second.rbegin(); p != it->second.rend(); ++p) {
        if (const auto label = labels.find((*p)->value); label != labels.end()) {
          right = label->second;
          break;
        }
      }
    }
    q.pairs.emplace_back(material_of(*response, budget), std::move(right));
    if (budget.spent) return false;
  }
  return true;
}

void build_choice(Question& q, const QtiNode& response, const std::string& type, const Scoring& scoring,
                  QtiBudget& budget) {
  // One ident may stand on several labels, so it maps to all their positions in `q.options`.
  std::unordered_map<std::string, std::vector<int32_t>> index_of;
  int32_t k = 0;
  for (const QtiNode* label : qti_find_all(response, "response_label", &budget)) {
    q.options.push_back(qti_material_text(label, &budget));
    index_of[qti_attr(*label, "ident")].push_back(k++);
  }
  std::vector<int32_t> right;
  std::vector<bool> listed(q.options.size(), false);
  for (const QtiRightPair& p : scoring.pairs) {
    const auto it = index_of.find(p.value);
    if (it == index_of.end()) continue;
    for (const int32_t i : it->second) {
      // Conditions may name the same answer more than once; `listed` lets each option into `right`
      // only once. `right` follows the order of the pairs, not of the options.
      if (listed[static_cast<size_t>(i)]) continue;
      listed[static_cast<size_t>(i)] = true;
      right.push_back(i);
    }
  }

  // Indexes without a check, so callers must know that the option exists: the size test comes
  // before it below, and `right` holds only valid positions.
  const auto lower_is = [&](size_t i, std::string_view text) { return text_lower(q.options[i]) == text; };
  if (type == "multiple_answers_question" || text_lower(qti_attr(response, "rcardinality")) == "multiple") {
    q.type = "multi";
    // `right` is in scoring order; sorting gives the answers in option order.
    std::sort(right.begin(), right.end());
    q.answers = std::move(right);
  } else if (type == "true_false_question" || (q.options.size() == 2 && lower_is(0, "true") && lower_is(1, "false"))) {
    q.type = "tf";
    // Must run before the options are replaced below, because it reads the text of the original
    // ones. With options "False", "True" and right index 1 the text is "true", so the answer is 0,
    // which is "True" in the new list. -1 means no right option was found.
    q.answer = right.empty() ? -1 : (lower_is(static_cast<size_t>(right.front()), "false") ? 1 : 0);
    q.options = {"True", "False"};
  } else {
    q.type = "mcq";
    q.answer = right.empty() ? -1 : right.front();
  }
}

// `done` also covers items that were skipped or rejected; only `out_of_budget` makes read_document
// stop.
enum class ItemEnd { done, out_of_budget };

// Reads one item into `out` (or a warning, or nothing).
ItemEnd read_item(const QtiNode& item, QtiBudget& budget, std::vector<Question>& out,
                  std::vector<std::string>* messages) {
  const QtiNode* presentation = qti_find_first(item, "presentation", &budget);
  // Tested before the null check, because a search that ran out of budget also returns null and
  // would pass for an item without a presentation.
  if (budget.spent) return ItemEnd::out_of_budget;
  if (!presentation) return ItemEnd::done;
  const std::string type = type_text(item, budget);
  Question q;

  append_materials(*presentation, q.stem, budget);
  // The flow is consulted only when the direct materials gave no text, so a stem is not gathered
  // from both places.
  if (q.stem.empty()) {
    if (const QtiNode* flow = qti_child(*presentation, "flow")) append_materials(*flow, q.stem, budget);
  }
  const std::vector<const QtiNode*> lids = qti_find_all(*presentation, "response_lid", &budget);
  const bool has_str = qti_find_first(*presentation, "response_str", &budget) != nullptr;
  const bool has_num = qti_find_first(*presentation, "response_num", &budget) != nullptr;
  const Scoring scoring = read_scoring(item, budget);
  q.explanation = qti_material_text(qti_find_first(item, "itemfeedback", &budget), &budget);
  // Every walk above may have been cut short; a question built from partial labels or conditions
  // could carry a wrong answer.
  if (budget.spent) return ItemEnd::out_of_budget;

  const bool blanks_type = type == "multiple_dropdowns_question" || type == "fill_in_multiple_blanks_question";
  // Without a blanks type, two or more response_lid elements are enough to read the item as
  // matching, one pair per element.
  const bool paired = type == "matching_question" || (lids.size() >= 2 && !blanks_type);
  bool built = true;
  if (type == "numerical_question" || (has_num && type.empty())) {
    build_numeric(q, scoring);
  } else if (type == "short_answer_question" || (has_str && lids.empty())) {
    build_short_answer(q, scoring);
  } else if (type == "essay_question") {
    if (messages) messages->push_back("Essay question (no answer to check) left out: " + text_one_line(q.stem, 50));
    return ItemEnd::done;
  } else if (blanks_type) {
    built = build_blanks(q, lids, scoring, budget);
  } else if (paired) {
    built = build_matching(q, lids, scoring, budget);
  } else if (lids.empty()) {
    return ItemEnd::done;
  } else {
    build_choice(q, *lids.front(), type, scoring, budget);
  }
  // build_choice reports nothing itself, so `spent` is what reveals that its option list may be
  // incomplete.
  if (!built || budget.spent) return ItemEnd::out_of_budget;

  if (std::string problem = question_validate(q); !problem.empty()) {
    if (messages) messages->push_back(problem + ": " + text_one_line(q.stem, 50));
    return ItemEnd::done;
  }
  out.push_back(std::move(q));
  return ItemEnd::done;
}

// All items of a document draw on one budget. When an item exhausts it, that item and the later
// ones are left out, while questions already in `out` stay.
void read_document(std::string_view bytes, std::vector<Question>& out, std::vector<std::string>* messages) {
  const std::string text = text_decode_file_bytes(bytes);
  size_t elements = 0;
  const QtiNode root = qti_parse_xml(text, &elements);
  // Room for every walk a sound file needs; a file that needs more (items in
  // items, conditions in conditions) is left where its walks run out.
  QtiBudget budget;
  // With 1,000 elements and 200,000 bytes: 16 * 1,001 + 100,000 + 1,048,576 = 1,164,592 units.
  budget.left = kUnitsPerElement * (elements + 1) + text.size() / 2 + kUnitsPerDocument;
  for (const QtiNode* item : qti_find_all(root, "item", &budget)) {
    if (read_item(*item, budget, out, messages) == ItemEnd::out_of_budget) break;
  }
}

// "<item", or an item tag with a namespace prefix ("<qti:item").
bool has_item_tag(std::string_view bytes) {
  // A cheap filter on the raw bytes before parsing. It also matches longer names such as
  // "<itemfeedback"; the search for "item" in read_document compares whole names.
  return bytes.find("<item") != std::string_view::npos || bytes.find(":item") != std::string_view::npos;
}

bool is_quiz_entry(std::string_view name) {
  // The length test must come first: for a shorter name `size() - 4` would wrap around and substr
  // would throw.
  if (name.size() < 4 || text_lower(name.substr(name.size() - 4)) != ".xml") return false;
  return name.find("imsmanifest") == std::string_view::npos && name.find("assessment_meta") == std::string_view::npos;
}

}  // namespace

std::vector<Question> qti_import(std::string_view bytes, std::vector<std::string>* messages) {
  std::vector<Question> out;
  // The four bytes open a zip's first local file header. Input without them is read as one XML
  // document.
  if (bytes.size() <= 4 || !bytes.starts_with(std::string_view("PK\x03\x04", 4))) {
    read_document(bytes, out, messages);
    return out;
  }
  const std::shared_ptr<ZipReader> reader = zip_reader_open(bytes);
  if (!reader) return out;
  // Entries are read one at a time; all of them together stop at the cap.
  size_t total = 0;
  for (const std::string& name : zip_list_names(bytes)) {
    if (!is_quiz_entry(name)) continue;
    if (total >= kZipTotalLimit) break;
    // The subtraction cannot wrap, since the loop has just stopped if `total` reached the cap.
    const size_t limit = std::min(kZipEntryLimit, kZipTotalLimit - total);
    std::string entry;
    const ZipStream end = zip_reader_stream(
        *reader, name, limit,
        [&](std::string_view piece) {
          entry.append(piece);
          return true;
        },
        true);
    // Counted before the entry is judged, so entries that are then skipped use up the total as
    // well.
    total += entry.size();
    if (end != ZipStream::done || !has_item_tag(entry)) continue;
    read_document(entry, out, messages);
  }
  return out;
}
