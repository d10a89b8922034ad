// Questions as an IMS QTI 1.2 content package: "imsmanifest.xml" and one
// assessment file, items typed by a "question_type" field that the reader
// takes back.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/archive.h"
#include "core/json_util.h"
#include "core/text.h"
#include "core/timeid.h"
#include "exchange/questions/formats.h"
#include "exchange/questions/qti_xml.h"
#include "exchange/questions/quiz_file.h"

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr std::string_view kQtiNamespace = "http://www.imsglobal.org/xsd/ims_qtiasiv1p2";
constexpr std::string_view kPackageNamespace = "http://www.imsglobal.org/xsd/imsccv1p1/imscp_v1p1";

// A stem or feedback text inside a "text/html" mattext.
std::string html_text(std::string_view text) { return qti_xml_escape(html_escape(text)); }

// A share of 100 with six decimals, whatever the locale.
std::string share_text(double share) {
  char buffer[64];
  // std::to_chars writes a dot in each locale, where printf could write a comma. A third of 100
  // gives "33.333333".
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, share, std::chars_format::fixed, 6).ptr;
  return std::string(buffer, end);
}

// The text goes in as it is, so free text has to be escaped by the caller; labels and numbers need
// no escaping.
std::string right_answer_test(std::string_view text) {
  return "<varequal respident=\"response1\">" + std::string(text) + "</varequal>";
}

// The score is set to 100 in one go, so the condition has to cover the whole answer.
std::string all_or_nothing(std::string_view conditionvar) {
  return "<respcondition continue=\"No\"><conditionvar>" + std::string(conditionvar) +
         "</conditionvar><setvar action=\"Set\" varname=\"SCORE\">100</setvar></respcondition>";
}

// Adds its share to the score, and without continue="No" the conditions after it are still looked
// at, so the right parts of an answer add up.
std::string condition_in_parts(std::string_view response, std::string_view label, std::string_view share) {
  return "<respcondition><conditionvar><varequal respident=\"" + std::string(response) + "\">" + std::string(label) +
         "</varequal></conditionvar><setvar varname=\"SCORE\" action=\"Add\">" + std::string(share) +
         "</setvar></respcondition>";
}

constexpr std::string_view kTextResponse =
    "<response_str ident=\"response1\" rcardinality=\"Single\"><render_fib>"
    "<response_label ident=\"answer1\" rshuffle=\"No\"/></render_fib></response_str>";

// "___" and longer runs of underscores become "[blank1]", "[blank2]", ...,
// one per blank.
std::string number_blanks(std::string stem, size_t blanks) {
  size_t from = 0;
  for (size_t n = 1; n <= blanks; ++n) {
    const size_t at = stem.find("___", from);
    if (at == std::string::npos) break;
    // The whole run is replaced, since underscores left over from a long one could be taken for
    // the next blank.
    size_t end = at;
    while (end < stem.size() && stem[end] == '_') ++end;
    const std::string mark = "[blank" + std::to_string(n) + "]";
    stem.replace(at, end - at, mark);
    // The search goes on behind the new mark, whose length differs from that of the run it
    // replaced.
    from = at + mark.size();
  }
  return stem;
}

// The parts of one item after its stem material.
struct ItemBody {
  // The type is the value of the "question_type" field. The other two are finished XML: responses
  // go into the presentation and conditions into the scoring.
  std::string type;
  std::string responses;
  std::string conditions;
};

void fill_body(const Question& q, const std::string& ident, std::string& stem, ItemBody& body) {
  // A single blank is typed in as free text and its stem keeps the underscores. Several blanks
  // become one list of choices each, tied to the stem by the numbered marks.
  if (q.blanks.size() == 1) {
    body.type = "short_answer_question";
    body.responses = kTextResponse;
    std::string tests;
    // Each accepted answer is a test of its own inside the one condition, escaped because it is
    // free text.
    for (const std::string& answer : q.blanks.front()) tests += right_answer_test(qti_xml_escape(answer));
    body.conditions = all_or_nothing(tests);
    return;
  }
  body.type = "fill_in_multiple_blanks_question";
  // Leaves before the share is computed, which would divide by zero.
  if (q.blanks.empty()) return;
  stem = number_blanks(std::move(stem), q.blanks.size());
  const std::string share = share_text(100.0 / static_cast<double>(q.blanks.size()));
  for (size_t b = 0; b < q.blanks.size(); ++b) {
    // The name carries the mark's number: "response_blank1" answers "[blank1]". Both count from 1,
    // while b counts from 0.
    const std::string response = "response_blank" + std::to_string(b + 1);
    body.responses += "<response_lid ident=\"" + response + "\"><material><mattext>blank" + std::to_string(b + 1) +
                      "</mattext></material><render_choice>";
    for (size_t a = 0; a < q.blanks[b].size(); ++a) {
      // In item q3 the second answer of the first blank is "q3_0_1". The condition below has to
      // name the same label as the response.
      const std::string label = ident + "_" + std::to_string(b) + "_" + std::to_string(a);
      body.responses += "<response_label ident=\"" + label + "\"><material><mattext texttype=\"text/plain\">" +
                        qti_xml_escape(q.blanks[b][a]) + "</mattext></material></response_label>";
      // Each accepted answer brings the full share of its blank; with four blanks that is
      // 25.000000.
      body.conditions += condition_in_parts(response, label, share);
    }
    body.responses += "</render_choice></response_lid>";
  }
}

// Brings three kinds into one form: the right-hand texts, and the left-hand texts each with the
// index of its partner. The XML below is then the same for all three.
void matching_body(const Question& q, const std::string& ident, ItemBody& body) {
  body.type = "matching_question";
  std::vector<std::string> rights;
  std::vector<std::pair<std::string, int32_t>> lefts;
  if (q.type == "match") {
    for (size_t i = 0; i < q.pairs.size(); ++i) {
      rights.push_back(q.pairs[i].second);
      lefts.emplace_back(q.pairs[i].first, static_cast<int32_t>(i));
    }
  } else if (q.type == "order") {
    for (size_t i = 0; i < q.items.size(); ++i) {
      // An order question becomes a match of items with steps, so the first item belongs to "Step
      // 1".
      rights.push_back("Step " + std::to_string(i + 1));
      lefts.emplace_back(q.items[i], static_cast<int32_t>(i));
    }
    // Moves the first item to the end, so A, B, C is shown as B, C, A and the list doesn't give
    // the order away. Each item keeps its index, so A still belongs to "Step 1". An empty list has
    // no second position to rotate to, hence the test.
    if (!lefts.empty()) std::rotate(lefts.begin(), lefts.begin() + 1, lefts.end());
  } else {
    rights = q.options;
    // The stem's answer is already an index into the options, so it serves as the partner without
    // change.
    for (const QuestionStem& st : q.stems) lefts.emplace_back(st.text, st.answer);
  }
  if (lefts.empty()) return;
  const std::string share = share_text(100.0 / static_cast<double>(lefts.size()));
  for (size_t j = 0; j < lefts.size(); ++j) {
    const std::string response = "response_" + std::to_string(j);
    body.responses += "<response_lid ident=\"" + response + "\"><material><mattext texttype=\"text/plain\">" +
                      qti_xml_escape(lefts[j].first) + "</mattext></material><render_choice>";
    // Each left-hand text offers the full list of right-hand ones. The labels repeat from response
    // to response, and the response's own name keeps them apart.
    for (size_t k = 0; k < rights.size(); ++k) {
      body.responses += "<response_label ident=\"" + ident + "_r" + std::to_string(k) + "\"><material><mattext>" +
                        qti_xml_escape(rights[k]) + "</mattext></material></response_label>";
    }
    body.responses += "</render_choice></response_lid>";
    body.conditions += condition_in_parts(response, ident + "_r" + std::to_string(lefts[j].second), share);
  }
}

void numeric_body(const Question& q, std::string& stem, ItemBody& body) {
  body.type = "numerical_question";
  // The answer box takes a decimal number only, so the unit has to be shown in the stem.
  if (!q.unit.empty()) stem += " (" + q.unit + ")";
  // The wider of the two tolerances counts: for the value 200 with 5 percent and an absolute 3,
  // the margin is 10 and 190 to 210 is right. The absolute value keeps the margin from turning
  // negative for negative answers.
  const double margin = std::max(std::fabs(q.value) * q.tolerance_pct / 100, q.tolerance);
  body.responses =
      "<response_str ident=\"response1\" rcardinality=\"Single\"><render_fib fibtype=\"Decimal\">"
      "<response_label ident=\"answer1\"/></render_fib></response_str>";
  // Right is either the exact value or a number in the range, both ends included.
  body.conditions = all_or_nothing("<or>" + right_answer_test(quizfile_number_text(q.value)) +
                                   "<and><vargte respident=\"response1\">" + quizfile_number_text15(q.value - margin) +
                                   "</vargte><varlte respident=\"response1\">" +
                                   quizfile_number_text15(q.value + margin) + "</varlte></and></or>");
}

// The item of one question, or "" when its kind has no QTI form.
std::string item_xml(Store& s, Question q, int32_t n) {
  const std::string ident = "q" + std::to_string(n);
  std::string stem = q.stem;
  if (!q.case_id.empty()) {
    // The case text goes before the stem, since the item has no separate place for it. If the case
    // is gone, the stem stands alone.
    if (const json* record = store_get(s, "cases", q.case_id))
      stem = json_get_string(*record, "text", "") + "\n\n" + stem;
  }
  std::string explanation = q.explanation;

  ItemBody body;
  const std::string& kind = q.type;
  if (kind == "mcq" || kind == "tf" || kind == "tfr") {
    body.type = kind == "mcq" ? "multiple_choice_question" : "true_false_question";
    body.responses = qti_choice_lid("response1", ident, q.options, false);
    // The label has to be built just as qti_choice_lid builds it, prefix, "_" and index from 0, or
    // the condition would name a choice that isn't there.
    body.conditions = all_or_nothing(right_answer_test(ident + "_" + std::to_string(q.answer)));
    // The model answer of a tfr question is shown as feedback when there is no explanation.
    if (kind == "tfr" && explanation.empty()) explanation = q.model;
  } else if (kind == "multi") {
    body.type = "multiple_answers_question";
    body.responses = qti_choice_lid("response1", ident, q.options, true);
    // Each option is tested: with options 0 to 2 and the answers 0 and 2, option 1 sits in a
    // "not". A choice with one wrong tick too many therefore scores nothing.
    std::string tests = "<and>";
    for (size_t i = 0; i < q.options.size(); ++i) {
      const std::string test = right_answer_test(ident + "_" + std::to_string(i));
      const bool right = std::find(q.answers.begin(), q.answers.end(), static_cast<int32_t>(i)) != q.answers.end();
      tests += right ? test : "<not>" + test + "</not>";
    }
    body.conditions = all_or_nothing(tests + "</and>");
  } else if (kind == "fill") {
    fill_body(q, ident, stem, body);
  } else if (kind == "match" || kind == "order" || kind == "emq") {
    if (kind == "emq" && !q.theme.empty()) stem = q.theme + "\n" + stem;
    matching_body(q, ident, body);
  } else if (kind == "short") {
    body.type = "essay_question";
    body.responses = kTextResponse;
    // An essay gets no condition and so no score from the file; the model answer goes into the
    // feedback, ahead of the explanation.
    explanation = "Model answer: " + q.model + (explanation.empty() ? "" : "\n" + explanation);
  } else if (kind == "numeric") {
    numeric_body(q, stem, body);
  } else {
    // The caller counts an empty result as left out. An item that was made can't be empty.
    return "";
  }

  std::string xml = "<item ident=\"" + ident + "\" title=\"Question " + std::to_string(n) +
                    "\"><itemmetadata><qtimetadata>" + qti_meta_field("question_type", body.type) +
                    qti_meta_field("points_possible", "1") + "</qtimetadata></itemmetadata><presentation>" +
                    qti_html_material(stem) + body.responses +
                    "</presentation><resprocessing><outcomes><decvar maxvalue=\"100\" minvalue=\"0\" "
                    "varname=\"SCORE\" vartype=\"Decimal\"/></outcomes>" +
                    body.conditions + "</resprocessing>";
  // Left out when empty, so that no blank feedback is attached to the item.
  if (!explanation.empty()) {
    xml += "<itemfeedback ident=\"general_fb\"><flow_mat><material><mattext texttype=\"text/html\">" +
           html_text(explanation) + "</mattext></material></flow_mat></itemfeedback>";
  }
  xml += "</item>\n";
  return xml;
}

}  // namespace

// Works byte by byte on the input, so an "&" it has written isn't escaped again. The double quote
// is covered too, because the package title goes into an attribute.
std::string qti_xml_escape(std::string_view text) {
  std::string out;
  // Leaves an eighth more room for the longer entities; text with many of them just makes the
  // string grow.
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

std::string qti_html_material(std::string_view text) {
  return "<material><mattext texttype=\"text/html\">" + html_text(text) + "</mattext></material>";
}

// The options are escaped here, but the two names go in as they are and have to be fit for an
// attribute.
std::string qti_choice_lid(std::string_view response_ident, std::string_view label_prefix,
                           const std::vector<std::string>& options, bool multiple) {
  std::string out = "<response_lid ident=\"" + std::string(response_ident) + "\" rcardinality=\"" +
                    (multiple ? "Multiple" : "Single") + "\"><render_choice>";
  for (size_t i = 0; i < options.size(); ++i) {
    out += "<response_label ident=\"" + std::string(label_prefix) + "_" + std::to_string(i) +
           "\"><material><mattext texttype=\"text/plain\">" + qti_xml_escape(options[i]) +
           "</mattext></material></response_label>";
  }
  out += "</render_choice></response_lid>";
  return out;
}

// Only the entry is escaped; the label is expected to be plain.
std::string qti_meta_field(std::string_view label, std::string_view entry) {
  return "<qtimetadatafield><fieldlabel>" + std::string(label) + "</fieldlabel><fieldentry>" + qti_xml_escape(entry) +
         "</fieldentry></qtimetadatafield>";
}

std::string qti_export(Store& s, const std::vector<std::string>& question_ids, std::string_view title,
                       int32_t* left_out) {
  std::string items;
  int32_t written = 0;
  int32_t skipped = 0;
  for (const Question& q : quizfile_load_questions(s, question_ids)) {
    // Numbered by the items written so far, so a question without a QTI form leaves no gap in the
    // idents and titles.
    std::string xml = item_xml(s, q, written + 1);
    if (xml.empty()) {
      ++skipped;
      continue;
    }
    ++written;
    items += xml;
  }
  // The caller may pass null. Ids without a record don't count as left out, since the loading
  // drops them before this loop.
  if (left_out) *left_out = skipped;

  // A new id for each export. It names the folder, the assessment file and the resource, which
  // keeps two exports apart.
  const std::string id = "vizivudader" + id_new().substr(0, 12);
  // This path goes into the manifest and also names the file in the archive. The two have to
  // agree, or the manifest would point to nothing.
  const std::string file = id + "/" + id + ".xml";
  std::string assessment(kDeclaration);
  assessment += "<questestinterop xmlns=\"" + std::string(kQtiNamespace) + "\"><assessment ident=\"" + id +
                "\" title=\"" + qti_xml_escape(title) + "\"><section ident=\"root_section\">\n" + items +
                "</section></assessment></questestinterop>\n";
  std::string manifest(kDeclaration);
  manifest += "<manifest identifier=\"" + id + "_manifest\" xmlns=\"" + std::string(kPackageNamespace) +
              "\"><metadata><schema>IMS Content</schema><schemaversion>1.1.3</schemaversion></metadata>"
              "<organizations/><resources><resource identifier=\"" +
              id + "\" type=\"imsqti_xmlv1p2\"><file href=\"" + file + "\"/></resource></resources></manifest>\n";
  return zip_write({{"imsmanifest.xml", manifest}, {file, assessment}}, true);
}
