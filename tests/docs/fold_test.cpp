/*
 * Checks search_fold, which brings text to one form for searching: lower case, accents and Arabic
 * marks removed, letter variants and digits merged, and a mark in place of bytes that aren't valid
 * UTF-8. A table compares short inputs with exact results, and a long mixed text checks that the
 * output stays valid UTF-8.
 */
#include "docs/fold.h"

#include <gtest/gtest.h>

#include <string>

#include "core/text.h"

namespace {
const std::string kMark = "\xEF\xBF\xBD";  // U+FFFD
}  // namespace

TEST(SearchFold, Table) {
  struct Case {
    const char* name;
    std::string text;
    std::string folded;
  };
  // Folding of Latin letters ends with Latin-1, so Ÿ and Ł keep their case. The literal "a\x80"
  // "b" is in two parts because b is a hex digit and would be read into the escape.
  const Case cases[] = {
      {"empty", "", ""},
      {"english, blanks and tabs kept", "The Heart\tIS 4 Chambers!", "the heart\tis 4 chambers!"},
      {"accented latin", "Élan CAFÉ naïve Ñandú Øre Ÿ", "elan cafe naive nandu ore \xC5\xB8"},
      {"latin-1 letters without accents", "Æsir ÐÞ Straße ß", "æsir ðþ strasse ss"},
      {"times and division signs kept", "2×3÷1", "2×3÷1"},
      {"other latin kept", "Łódź œ", "Łodź œ"},
      {"greek capitals", "ΑΒΓ ΣΩ Άρης Ώρα ΪΫ ϴ", "αβγ σω άρης ώρα ϊϋ θ"},
      {"greek small kept", "αβγ ς", "αβγ ς"},
      {"cyrillic capitals", "МОСКВА Ёж ЇҐ Ӂ Ӏ Ԁ", "москва ёж їґ ӂ ӏ ԁ"},
      {"arabic diacritics and tatweel removed", "كَتَبَ الـــكتاب مُدَرِّسٌ", "كتب الكتاب مدرس"},
      {"dagger alef removed", "هٰذا", "هذا"},
      {"hamza and madda alefs", "أحمد إسلام آمن ٱلله", "احمد اسلام امن الله"},
      {"waw and yeh with hamza", "مؤمن بئر", "مومن بير"},
      {"alef maqsura and teh marbuta", "مستشفى مدرسة", "مستشفي مدرسه"},
      {"arabic-indic digits", "٠١٢٣٤٥٦٧٨٩ ۰۱۹", "0123456789 019"},
      {"other scripts kept", "漢字 🙂 עברית", "漢字 🙂 עברית"},
      {"stray continuation byte", "a\x80" "b", "a" + kMark + "b"},
      {"cut-off sequence, one mark per byte", "X\xE2\x82", "x" + kMark + kMark},
      {"overlong and surrogate", "\xC0\xAF\xED\xA0\x80", kMark + kMark + kMark + kMark + kMark},
      {"lead byte at the end", "é\xC3", "e" + kMark},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(search_fold(c.text), c.folded) << c.name;
    // Folded text must come out unchanged, so folding it again does no harm.
    EXPECT_EQ(search_fold(c.folded), c.folded) << c.name << " (folding twice)";
  }
}

// A long mixed text goes through in one piece and comes out valid.
TEST(SearchFold, LongMixedTextStaysValid) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "Chapter ONE الفصلُ الأوّل Глава Κεφάλαιο \xFF ";
  const std::string folded = search_fold(text);
  EXPECT_TRUE(utf8_is_valid(folded));
  // One repetition left unfolded anywhere in the 2000 would be found here.
  EXPECT_EQ(folded.find("Chapter"), std::string::npos);
  EXPECT_NE(folded.find("chapter one الفصل الاول глава κεφάλαιο \xEF\xBF\xBD "), std::string::npos);
}
