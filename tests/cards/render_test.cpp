/*
 * Checks how a note's fields and templates become the question, answer, back and typed answer of a
 * card. Table tests pin down built-in and custom note types, card ordinals, template tags and
 * typed answers with hand-written results. Reference is a second, slower renderer that works from
 * the rules by rescanning the text, and a random test compares it with note_render_template on the
 * same input. The last test feeds deeply nested input under a time limit, which the rescanning way
 * would not suit. In expected texts the bytes \x02 and \x03 enclose the cloze being asked.
 */
#include "cards/notes/render.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <stdexcept>

#include "core/text.h"
#include "support/test_support.h"

namespace {

// The reference points into the list that notetype_builtins() hands out, so it holds as long as
// that list does. An unknown id throws, so a mistyped id in a table fails the test instead of
// rendering some other type.
const NoteType& builtin(std::string_view id) {
  for (const NoteType& t : notetype_builtins()) {
    if (t.id == id) return t;
  }
  throw std::runtime_error("no such built-in");
}

// Builds a type with a single template, so ordinal 0 is its card unless cloze is set. The flag
// also picks the field names, which decide what {{Front}} or {{Text}} can find.
NoteType custom(std::string front, std::string back = "", bool cloze = false) {
  NoteType t;
  t.id = "nt-custom";
  t.cloze = cloze;
  t.fields = cloze ? std::vector<std::string>{"Text", "Back Extra"} : std::vector<std::string>{"Front", "Back"};
  t.templates = {{"Card 1", std::move(front), std::move(back)}};
  return t;
}

// Joins n copies of piece; zero or a negative n gives an empty string.
std::string repeat(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// The renderer written out directly from its rules: recursive, every section
// end and cloze close found by scanning on. Checks the linear renderer.
struct Reference {
  // Held by reference, so the map must outlive the Reference built on it.
  const FieldMap& fields;
  int ord;
  bool answer;

  // An exact name wins over one that differs in case, so with both "Front" and "front" present,
  // {{front}} reads the second. A name found neither way gives an empty value, which sections
  // treat as blank.
  std::string field(const std::string& name) const {
    if (auto it = fields.find(name); it != fields.end()) return it->second;
    for (const auto& [k, v] : fields) {
      if (text_lower(k) == text_lower(name)) return v;
    }
    return "";
  }

  // Finds the "}}" that matches an opener the caller has already passed, hence the starting level
  // of 1. In "a {{c2::b}} c}}" from 0, the level goes to 2 at the inner opener, back to 1 at index
  // 9 and to 0 at index 13, which is returned. Each pair is skipped whole, so "{{{" counts as one
  // opener. An unmatched opener gives npos.
  static size_t closing(const std::string& t, size_t from) {
    int level = 1;
    for (size_t i = from; i + 1 < t.size();) {
      if (t.compare(i, 2, "{{") == 0) {
        ++level;
        i += 2;
      } else if (t.compare(i, 2, "}}") == 0) {
        if (--level == 0) return i;
        i += 2;
      } else {
        ++i;
      }
    }
    return std::string::npos;
  }

  // Replaces the clozes of one field value. p is the reading position and lit the start of plain
  // text not yet copied, so text is appended in one piece when a cloze is found or at the end.
  std::string cloze(const std::string& t) const {
    if (t.size() <= 4) return t;
    std::string out;
    size_t p = 0, lit = 0;
    while (p + 4 < t.size()) {
      size_t d = p + 3;
      while (d < t.size() && isdigit(static_cast<unsigned char>(t[d]))) ++d;
      // An opener needs "{{c", at least one digit, "::" and room for a closing pair. "{{c::x}}"
      // has no digit and stays plain text.
      const bool opens = t.compare(p, 3, "{{c") == 0 && d > p + 3 && t.compare(d, 2, "::") == 0 && t.size() - d >= 4;
      const size_t close = opens ? closing(t, d + 2) : std::string::npos;
      if (close == std::string::npos) {
        // Not a cloze: move one character on and leave lit alone, so the braces are copied later
        // as plain text and a cloze starting inside them is still found.
        ++p;
        continue;
      }
      const std::string content = t.substr(d + 2, close - d - 2);
      std::string answer_text = content, hint;
      bool has_hint = false;
      // Splits off the hint at the first "::" outside inner clozes: "France::country" gives
      // "France" and "country", while the "::" in "a {{c2::b}} c" sits at lv 1 and is passed over.
      // Unlike closing, j moves one character at a time, so "{{{" raises lv twice.
      for (size_t j = 0, lv = 0; j + 1 < content.size(); ++j) {
        const std::string two = content.substr(j, 2);
        if (two == "{{") ++lv;
        else if (two == "}}") --lv;
        else if (two == "::" && lv == 0) {
          answer_text = content.substr(0, j);
          hint = content.substr(j + 2);
          has_hint = true;
          break;
        }
      }
      const std::string digits = t.substr(p + 3, d - p - 3);
      // More than six digits become 1000000, which keeps std::stol from throwing on a huge number
      // and differs from every number that six digits can give.
      const long n = digits.size() > 6 ? 1000000 : std::stol(digits);
      out += t.substr(lit, p - lit);
      // On the answer side the inner text is rendered again, so a nested cloze of the same number
      // gets its own marks inside the outer ones.
      if (n == ord && answer) {
        out += "\x02" + cloze(answer_text) + "\x03";
      } else if (n == ord) {
        // On the question side the whole content is dropped, nested clozes included. An empty
        // hint, as in "{{c1::x::}}", falls back to "...".
        out += "\x02[" + (has_hint && !hint.empty() ? hint : "...") + "]\x03";
      } else {
        // A cloze of another number loses its braces and hint, but its content still goes through
        // cloze: for ordinal 2, "{{c1::a {{c2::b}} c}}" must hide the b inside.
        out += cloze(answer_text);
      }
      // Go on after the closing pair; the nested clozes were dealt with in the recursive call.
      p = lit = close + 2;
    }
    return out + t.substr(lit);
  }

  // Copies text up to each tag, then handles the tag. A tag ends at the first "}}" after its "{{",
  // and an opener without one is kept as text together with everything after it.
  std::string render(const std::string& t) const {
    std::string out;
    size_t pos = 0;
    while (true) {
      const size_t a = t.find("{{", pos);
      if (a == std::string::npos) return out + t.substr(pos);
      out += t.substr(pos, a - pos);
      const size_t b = t.find("}}", a + 2);
      if (b == std::string::npos) return out + t.substr(a);
      const std::string tag = text_trim(t.substr(a + 2, b - a - 2));
      pos = b + 2;
      if (!tag.empty() && (tag[0] == '#' || tag[0] == '^')) {
        const std::string name = text_trim(tag.substr(1));
        // Looks for the end tag of this section. Tags of the same name count, with both # and ^
        // raising the depth; other names are ignored, so sections may cross. In
        // "{{#A}}{{#B}}x{{/A}}y{{/B}}" the body of A is "{{#B}}x", and the result is "xy".
        int depth = 1;
        size_t q = pos, x = 0, y = 0;
        bool found = false;
        while (!found) {
          x = t.find("{{", q);
          if (x == std::string::npos) break;
          y = t.find("}}", x + 2);
          if (y == std::string::npos) break;
          const std::string inner = text_trim(t.substr(x + 2, y - x - 2));
          if (!inner.empty() && (inner[0] == '#' || inner[0] == '^') && text_trim(inner.substr(1)) == name) ++depth;
          if (!inner.empty() && inner[0] == '/' && text_trim(inner.substr(1)) == name && --depth == 0) found = true;
          q = y + 2;
        }
        // Without an end tag the opening tag vanishes and the text after it is rendered as usual,
        // as pos already stands behind the tag.
        if (!found) continue;
        // True for # with a filled field and for ^ with a blank one. x is where the end tag
        // starts, so the body excludes it, and pos then moves past the end tag whether or not the
        // body was shown.
        if (text_trim(field(name)).empty() != (tag[0] == '#')) out += render(t.substr(pos, x - pos));
        pos = y + 2;
      } else if (tag.empty() || (tag[0] != '/' && tag != "FrontSide")) {
        // The field name follows the last colon and the parts before it are filters. Stray end
        // tags and FrontSide do not get here and add nothing to the output.
        const size_t colon = tag.rfind(':');
        const std::string value = field(text_trim(colon == std::string::npos ? tag : tag.substr(colon + 1)));
        bool is_cloze = false;
        // Walks the filters up to the last colon. The npos test is needed: without a colon, c
        // would be npos, c + 1 would wrap to 0 and the loop would not end.
        for (size_t from = 0, c; colon != std::string::npos && from <= colon; from = c + 1) {
          c = tag.find(':', from);
          is_cloze |= text_lower(text_trim(tag.substr(from, c - from))) == "cloze";
        }
        out += is_cloze ? cloze(value) : value;
      }
    }
  }
};

// One card to render and the four texts expected of it. In the "basic" row the answer is the
// question, a rule line and the back, while back holds "4" alone.
struct CardCase {
  const char* what;
  std::string type;
  FieldMap fields;
  int32_t ord;
  std::string question;
  std::string answer;
  std::string back;
  std::string type_answer;
};

}  // namespace

TEST(Render, BuiltInCards) {
  const std::string paris = "{{c1::Paris}} is the capital of {{c2::France::country}}";
  // Some literals are split, as in "\x02" "France", because a hex escape takes in all hex digits
  // that follow and F, a, b and c are such digits. The "tidying" row shows four newlines shrinking
  // to two, and the ends losing spaces and newlines but not a tab.
  const CardCase cases[] = {
      {"basic", "nt-basic", {{"Front", "2+2"}, {"Back", "4"}}, 0, "2+2", "2+2\n---\n4", "4", ""},
      {"reversed card 2", "nt-basic-reversed", {{"Front", "dog"}, {"Back", "chien"}}, 1, "chien",
       "chien\n---\ndog", "dog", ""},
      {"optional reversed", "nt-basic-optional-reversed", {{"Front", "a"}, {"Back", "b"}, {"Add Reverse", "y"}}, 1,
       "b", "b\n---\na", "a", ""},
      {"type-in", "nt-basic-typein", {{"Front", "Capital?"}, {"Back", "Pa\x02ris\x03"}}, 0, "Capital?",
       "Capital?\n---\nPa\x02ris\x03", "Capital?\n---\nPa\x02ris\x03", "Paris"},
      {"type-in, blank front", "nt-basic-typein", {{"Front", " "}, {"Back", "x"}}, 0, "", "---\nx", "x", "x"},
      {"cloze 1", "nt-cloze", {{"Text", paris}}, 1, "\x02[...]\x03 is the capital of France",
       "\x02Paris\x03 is the capital of France", "\x02Paris\x03 is the capital of France", ""},
      {"cloze 2 with hint", "nt-cloze", {{"Text", paris}, {"Back Extra", "Europe"}}, 2,
       "Paris is the capital of \x02[country]\x03", "Paris is the capital of \x02" "France\x03\n\n---\nEurope",
       "Paris is the capital of \x02" "France\x03\n\n---\nEurope", ""},
      {"cloze 0 and 500 shown plainly", "nt-cloze", {{"Text", "{{c0::zero}} {{c1::one}} {{c500::big::h}}"}}, 1,
       "zero \x02[...]\x03 big", "zero \x02one\x03 big", "zero \x02one\x03 big", ""},
      {"nested, outer", "nt-cloze", {{"Text", "{{c1::a {{c2::b}} c}}"}}, 1, "\x02[...]\x03", "\x02" "a b c\x03",
       "\x02" "a b c\x03", ""},
      {"nested, inner", "nt-cloze", {{"Text", "{{c1::a {{c2::b}} c}}"}}, 2, "a \x02[...]\x03 c", "a \x02" "b\x03 c",
       "a \x02" "b\x03 c", ""},
      {"empty hint", "nt-cloze", {{"Text", "{{c1::x::}}"}}, 1, "\x02[...]\x03", "\x02x\x03", "\x02x\x03", ""},
      {"ordinal past the last template", "nt-basic-reversed", {{"Front", "f"}, {"Back", "b"}}, 7, "b",
       "b\n---\nf", "f", ""},
      {"negative ordinal", "nt-basic-reversed", {{"Front", "f"}, {"Back", "b"}}, -1, "f", "f\n---\nb", "b", ""},
      {"tidying", "nt-basic", {{"Front", "\r\n a\n\n\n\nb\t \n\n"}, {"Back", "x\n \n\n\ny"}}, 0, "a\n\nb\t",
       "a\n\nb\t \n\n---\nx\n \n\ny", "x\n \n\ny", ""},
  };
  for (const CardCase& c : cases) {
    const RenderedCard r = note_render_card(builtin(c.type), c.fields, c.ord);
    EXPECT_EQ(r.question, c.question) << c.what;
    EXPECT_EQ(r.answer, c.answer) << c.what;
    EXPECT_EQ(r.back, c.back) << c.what;
    EXPECT_EQ(r.type_answer, c.type_answer) << c.what;
    // This holds for the type-in row with a blank front too: its question text is empty, yet the
    // card counts as having a question.
    EXPECT_FALSE(r.question_empty) << c.what;
  }

  // Three ways to have no question: a blank field, an ordinal without a cloze in the text, and a
  // type without templates.
  const RenderedCard blank = note_render_card(builtin("nt-basic"), {{"Front", " \n"}, {"Back", "4"}}, 0);
  EXPECT_TRUE(blank.question_empty);
  EXPECT_TRUE(note_render_card(builtin("nt-cloze"), {{"Text", paris}}, 3).question_empty);
  NoteType none = custom("x");
  none.templates.clear();
  EXPECT_TRUE(note_render_card(none, {{"Front", "x"}}, 0).question_empty);
}

// Checks which cards a note yields. The vectors are compared whole, so a missing, extra or
// misplaced ordinal fails.
TEST(Render, CardOrdinals) {
  struct Case {
    const char* what;
    NoteType type;
    FieldMap fields;
    std::vector<int32_t> ords;
  };
  // A field of blanks counts as empty, so a tab in Add Reverse asks for no second card. Cloze
  // numbers 0 and 500 give no card, while 3 in the same text does.
  const Case cases[] = {
      {"basic", builtin("nt-basic"), {{"Front", "q"}, {"Back", "a"}}, {0}},
      {"basic, blank front", builtin("nt-basic"), {{"Front", " "}, {"Back", "a"}}, {}},
      {"reversed", builtin("nt-basic-reversed"), {{"Front", "q"}, {"Back", "a"}}, {0, 1}},
      {"reversed, no back", builtin("nt-basic-reversed"), {{"Front", "q"}, {"Back", ""}}, {0}},
      {"optional", builtin("nt-basic-optional-reversed"), {{"Front", "q"}, {"Back", "a"}, {"Add Reverse", "y"}},
       {0, 1}},
      {"optional, blank back", builtin("nt-basic-optional-reversed"),
       {{"Front", "q"}, {"Back", " "}, {"Add Reverse", "y"}}, {0}},
      {"optional, not asked", builtin("nt-basic-optional-reversed"),
       {{"Front", "q"}, {"Back", "a"}, {"Add Reverse", "\t"}}, {0}},
      {"type-in, blank front", builtin("nt-basic-typein"), {{"Front", ""}, {"Back", "x"}}, {0}},
      {"cloze", builtin("nt-cloze"), {{"Text", "{{c1::Paris}} of {{c2::France::country}}"}}, {1, 2}},
      {"cloze 0 and 500", builtin("nt-cloze"), {{"Text", "{{c0::a}} {{c500::b}} {{c3::c}}"}}, {3}},
      // Numbers of other fields are candidates, but only Text's make a question.
      {"cloze in another field", builtin("nt-cloze"), {{"Text", "{{c1::a}}"}, {"Back Extra", "{{c2::b}}"}}, {1}},
      {"typing cloze only", custom("{{type:cloze:Text}}", "", true), {{"Text", "{{c1::a}}"}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(note_card_ordinals(c.type, c.fields), c.ords) << c.what;
}

// The empty column tells whether field content reached the question, not whether the text is
// blank: "{{Nope}}x" shows "x" and still counts as empty, because the x comes from the template.
TEST(Render, TemplateTags) {
  struct Case {
    const char* what;
    std::string front;
    FieldMap fields;
    std::string question;
    bool empty;
  };
  const Case cases[] = {
      {"missing field", "{{Nope}}x", {{"Front", "f"}}, "x", true},
      {"blanks and case", "{{ front }}", {{"Front", "f"}}, "f", false},
      {"exact name first", "{{front}}", {{"Front", "F"}, {"front", "f"}}, "f", false},
      {"unclosed section", "{{#Back Extra}}x{{Front}}", {{"Front", "f"}}, "xf", false},
      {"stray end tag", "a{{/Back Extra}}b", {}, "ab", true},
      {"nested same name", "{{#A}}x{{#A}}y{{/A}}z{{/A}}!", {{"A", "1"}}, "xyz!", true},
      {"nested same name, hidden", "{{#A}}x{{#A}}y{{/A}}z{{/A}}!", {{"A", " "}}, "!", true},
      {"inverted section", "{{^A}}none{{/A}}{{^ B }}b{{/B}}", {{"B", "1"}}, "none", true},
      {"section end outside the body", "{{#A}}{{#B}}x{{/A}}y{{/B}}", {{"A", "1"}, {"B", "1"}}, "xy", true},
      {"section content counts", "{{#A}}{{A}}{{/A}}", {{"A", "1"}}, "1", false},
      {"front side on the question", "{{FrontSide}}q", {}, "q", true},
      {"front side in lower case is a field", "{{frontside}}", {{"FrontSide", "fs"}}, "fs", false},
      {"unclosed tag kept", "a {{Front", {{"Front", "f"}}, "a {{Front", true},
      {"hint", "{{hint:Back}}", {{"Back", "some text"}}, "(hint: some text)", false},
      {"blank hint", "q{{hint:Back}}", {{"Back", "  "}}, "q", true},
      {"unknown filter", "{{ Upper : Back }}", {{"Back", "b"}}, "b", false},
      {"html fields become text", "{{Front}}", {{"Front", "<b>bold</b>"}}, "bold", false},
  };
  for (const Case& c : cases) {
    const RenderedCard r = note_render_card(custom(c.front), c.fields, 0);
    EXPECT_EQ(r.question, c.question) << c.what;
    EXPECT_EQ(r.question_empty, c.empty) << c.what;
  }
}

// The typed answer joins the contents of the asked clozes with ", ". For ordinal 1 that is a, c
// without its hint, an empty one and d, hence the two commas in a row.
TEST(Render, TypedClozesAndClozeSections) {
  const NoteType typed = custom("{{cloze:Text}}\n{{type:cloze:Text}}", "{{type:cloze:Text}}", true);
  const FieldMap fields = {{"Text", "{{c1::a}} {{c2::{{c1::b}}}} {{c1::c::h}} {{c1::}} {{c1::d}}"}};
  const RenderedCard one = note_render_card(typed, fields, 1);
  EXPECT_EQ(one.type_answer, "a, c, , d");  // b sits inside c2
  EXPECT_EQ(one.answer, "a, c, , d");
  EXPECT_EQ(note_render_card(typed, fields, 2).type_answer, "b");

  // A section on the cloze field shows only on the cards of its clozes.
  const NoteType section = custom("{{cloze:Text}}{{#text}}!{{/text}}", "", true);
  // Text has no c2, so on ordinal 2 its c1 shows plainly and the section on Text stays hidden,
  // although Back Extra holds a c2.
  const FieldMap field = {{"Text", "{{c1::a}}"}, {"Back Extra", "{{c2::b}}"}};
  EXPECT_EQ(note_render_card(section, field, 1).question, "\x02[...]\x03!");
  EXPECT_EQ(note_render_card(section, field, 2).question, "a");
}

// Normalizing lowers case, drops the cloze marks, folds runs of blanks and strips closing
// punctuation. The space before a stripped mark stays, so "paris !" becomes "paris " and misses
// "Paris". A carriage return is not a blank here, and two empty answers do not match.
TEST(Render, TypedAnswers) {
  struct Case {
    const char* typed;
    const char* expected;
    bool match;
  };
  const Case cases[] = {
      {"Paris", "paris.", true},
      {"new  york", "New York", true},
      {" \tnew\nyork ", "\x02new york\x03", true},
      {"", "", false},
      {"?!", "", false},
      {"paris !", "Paris", false},
      {"a\r", "a", false},
      {"CAF\xc3\x89", "caf\xc3\x89", true},
  };
  for (const Case& c : cases) EXPECT_EQ(note_typed_answer_matches(c.typed, c.expected), c.match) << c.typed;
  EXPECT_EQ(note_normalize_answer(" A,\x02 B  C;.!"), "a, b c");
  EXPECT_EQ(note_normalize_answer("x !"), "x ");
}

TEST(Render, MatchesTheDirectRenderer) {
  // The pieces are joined at random, so most texts have unbalanced or crossing tags. They cannot
  // spell the hint or type filters, which Reference does not handle.
  const char* template_pieces[] = {"{{", "}}", "{{#A}}", "{{/A}}", "{{^A}}", "{{ #B}}", "{{/B }}", "{{A}}",
                                   "{{b}}", "{{cloze:C}}", "x", " ", "#", "/", "{", "}"};
  const char* cloze_pieces[] = {"{{c1::", "{{c2::", "{{c0::", "{{c", "}}", "::", "{", "}", ":", "a", "1", "{{"};
  const NoteType type = custom("");
  // A fixed seed gives the same rounds on each run, so a mismatch can be reproduced.
  std::mt19937 rng(4242);
  // Joins between 0 and max - 1 random pieces.
  auto pick = [&](auto& pieces, int max) {
    std::string out;
    for (int n = static_cast<int>(rng() % max); n > 0; --n) out += pieces[rng() % std::size(pieces)];
    return out;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string text = pick(template_pieces, 14);
    // Blank values come both as a space and as an empty string. Initializers in braces are
    // evaluated left to right, which keeps the order of the rng calls fixed.
    const FieldMap fields = {{"A", rng() % 2 ? "a" : " "}, {"B", rng() % 2 ? "b" : ""}, {"C", pick(cloze_pieces, 16)}};
    // Ordinals 0 to 2 match the numbers in the cloze pieces.
    const int ord = static_cast<int>(rng() % 3);
    const bool answer = rng() % 2;
    RenderContext ctx{type, fields, false, ord, answer, "", false, ""};
    const Reference ref{fields, ord, answer};
    // Stops at the first difference and prints the template and field C, the two long random
    // inputs.
    ASSERT_EQ(note_render_template(ctx, text), ref.render(text)) << text << " | " << fields.at("C");
  }
}

// Finding each section's end by a new scan would take on the order of 50000 squared steps, and one
// call per level could exhaust the stack. The inputs cover matched, unclosed and alternating
// sections, then nested clozes.
TEST(Render, DeepNestingStaysLinear) {
  const int depth = 50000;
  const auto start = std::chrono::steady_clock::now();

  const NoteType sections = custom(repeat("{{#A}}", depth) + "x" + repeat("{{/A}}", depth));
  EXPECT_EQ(note_render_card(sections, {{"A", "1"}}, 0).question, "x");
  EXPECT_EQ(note_render_card(sections, {{"A", ""}}, 0).question, "");
  const NoteType unclosed = custom(repeat("{{^A}}", depth) + "{{A}}");
  EXPECT_EQ(note_render_card(unclosed, {{"A", "y"}}, 0).question, "y");
  const NoteType alternating = custom(repeat("{{#A}}{{^B}}", depth) + "z" + repeat("{{/B}}{{/A}}", depth));
  EXPECT_EQ(note_render_card(alternating, {{"A", "1"}}, 0).question, "z");

  const NoteType& cloze = builtin("nt-cloze");
  const FieldMap nested = {{"Text", repeat("{{c1::", depth) + "x" + repeat("}}", depth)}};
  const RenderedCard one = note_render_card(cloze, nested, 1);
  EXPECT_EQ(one.question, "\x02[...]\x03");
  // Every level is a c1, so each adds its own pair of marks on the answer side; the question above
  // shows a single pair because the outermost cloze hides the rest.
  EXPECT_EQ(one.answer, repeat("\x02", depth) + "x" + repeat("\x03", depth));
  EXPECT_EQ(note_card_ordinals(cloze, nested), std::vector<int32_t>{1});

  std::string cycling;
  for (int i = 0; i < depth; ++i) cycling += "{{c" + std::to_string(i % 2 + 1) + "::a::h}}";  // siblings
  // The c1 and c2 siblings now lie inside 50000 nested c2 clozes. Ordinal 2 therefore types the
  // outermost content, one "a" from each sibling with the hints dropped, and ordinal 1 finds
  // nothing outside a c2.
  cycling = repeat("{{c2::", depth) + cycling + repeat("}}", depth);
  const NoteType typed = custom("{{cloze:Text}}{{type:cloze:Text}}", "", true);
  const RenderedCard two = note_render_card(typed, {{"Text", cycling}}, 2);
  EXPECT_EQ(two.question, "\x02[...]\x03");
  EXPECT_EQ(two.type_answer, repeat("a", depth));  // all inside the one outer c2
  EXPECT_EQ(note_render_card(typed, {{"Text", cycling}}, 1).type_answer, "");  // c1 only inside c2

  // A single limit covers all the renders above, including building their input; kTimeScale
  // stretches it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10 * kTimeScale));
}
