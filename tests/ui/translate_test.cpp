#include "ui/translate.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace {

// Icon glyphs: U+E0A8 and U+F8FF lie in the Private Use Area, U+F900 does not.
const std::string kIcon = "\xEE\x82\xA8";
const std::string kLastPua = "\xEF\xA3\xBF";
const std::string kNotPua = "\xEF\xA4\x80";

class TranslateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tr_unlimit();
    tr_set_language("ar");
  }
  void TearDown() override {
    tr_unlimit();
    tr_set_language("en");
  }
};

const TranslationTemplate* find_template(const TranslationTable& t, const std::string& first_piece,
                                         const std::string& second_piece) {
  for (const TranslationTemplate& tp : t.templates) {
    if (tp.pieces.size() >= 2 && tp.pieces[0] == first_piece && tp.pieces[1] == second_piece) return &tp;
  }
  return nullptr;
}

TEST(TranslateEnglish, IsTheIdentityAndCachesNothing) {
  tr_set_language("en");
  EXPECT_FALSE(tr_is_active());
  EXPECT_EQ(tr_language(), "en");
  const std::string save = "Save";
  EXPECT_EQ(tr_lookup(save.data(), save.data() + save.size()), nullptr);
  EXPECT_EQ(tr_string("Save"), "Save");
  EXPECT_EQ(tr_string("Theme: Dark"), "Theme: Dark");
  EXPECT_EQ(tr_count(2, "%d card", "%d cards"), "2 cards");
  EXPECT_EQ(tr_count(1, "%d card", "%d cards"), "1 card");
  EXPECT_EQ(tr_count(0, "%d card", "%d cards"), "0 cards");
  EXPECT_EQ(tr_cache_size(), 0u);
}

TEST(TranslateLanguage, OnlyExactLowerCaseArSelectsArabic) {
  struct Case {
    const char* code;
    const char* language;
  };
  const Case cases[] = {{"ar", "ar"}, {"AR", "en"}, {"ar-SA", "en"}, {"Ar", "en"}, {" ar", "en"},
                        {"en", "en"}, {"fr", "en"}, {"", "en"}};
  for (const Case& c : cases) {
    tr_set_language("ar");
    tr_set_language(c.code);
    EXPECT_EQ(tr_language(), c.language) << c.code;
    EXPECT_EQ(tr_is_active(), std::string(c.language) == "ar") << c.code;
    EXPECT_EQ(tr_string("Save"), std::string(c.language) == "ar" ? "حفظ" : "Save") << c.code;
  }
  tr_set_language("en");
}

TEST(TranslateLanguage, SwitchingEmptiesTheCache) {
  tr_set_language("ar");
  EXPECT_EQ(tr_string("Save"), "حفظ");
  EXPECT_GT(tr_cache_size(), 0u);
  tr_set_language("ar");
  EXPECT_EQ(tr_cache_size(), 0u);
  EXPECT_EQ(tr_string("Save"), "حفظ");
  tr_set_language("en");
  EXPECT_EQ(tr_cache_size(), 0u);
}

TEST(TranslateTable, OnlyArHasContentAndTablesLiveOn) {
  const TranslationTable& ar = tr_table("ar");
  EXPECT_EQ(&ar, &tr_table("ar"));
  EXPECT_FALSE(ar.exact.empty());
  EXPECT_FALSE(ar.templates.empty());
  for (const char* code : {"en", "AR", "ar-SA", "fr", ""}) {
    EXPECT_TRUE(tr_table(code).exact.empty()) << code;
    EXPECT_TRUE(tr_table(code).templates.empty()) << code;
  }
}

TEST(TranslateTable, BuiltInArabicEntries) {
  const TranslationTable& t = tr_table("ar");
  // Every pair is an exact entry, a template or a short unit mark.
  size_t templates = 0;
  for (const TranslationPair& p : tr_arabic_pairs()) {
    if (t.exact.count(p.english) == 0) ++templates;
  }
  EXPECT_EQ(t.templates.size() + t.marks.size(), templates);
  EXPECT_EQ(t.marks.size(), 5u);  // d, h, m, mo, y
  EXPECT_EQ(t.exact.at("#count %d cards"), "بطاقة واحدة|بطاقتان|{1} بطاقات|{1} بطاقة");

  // Longest literal text first.
  for (size_t i = 1; i < t.templates.size(); ++i) {
    EXPECT_GE(t.templates[i - 1].literal_length, t.templates[i].literal_length);
  }
  for (const TranslationTemplate& tp : t.templates) {
    EXPECT_GE(tp.literal_length, 2u);
    EXPECT_EQ(tp.pieces.size(), tp.conversions.size() + 1);
  }

  const TranslationTemplate* shares = find_template(t, "", "hares are scaled to fit.");
  ASSERT_NE(shares, nullptr);
  EXPECT_EQ(shares->conversions, "s");
  EXPECT_EQ(shares->literal_length, 24u);

  const TranslationTemplate* right = find_template(t, "", "  ");
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->pieces, (std::vector<std::string>{"", "  ", "% right  (", ")"}));
  EXPECT_EQ(right->conversions, "sdd");
  EXPECT_EQ(right->literal_length, 13u);
  EXPECT_EQ(right->translation, "{1}  {2}% صحيح  ({3})");

  // Found by its translation: other "%d of %d ..." templates come first.
  const TranslationTemplate* points = nullptr;
  for (const TranslationTemplate& tp : t.templates) {
    if (tp.translation == "{1} من {2} نقطة{3}") points = &tp;
  }
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(points->pieces, (std::vector<std::string>{"", " of ", " points", ""}));
  EXPECT_EQ(points->conversions, "ggs");
}

TEST(TranslateTable, BuildRules) {
  const TranslationPair pairs[] = {
      {"Short %d a", "first"},      // literal length 8
      {"Other %s b", "second"},     // literal length 8, after the first
      {"Quite a long %d text", "long"},
      {"%d", "dropped"},            // no literal text
      {"%d%%", "dropped too"},      // literal length 1
      {"%5.2lf and %-+ #08x", "flags"},
      {"Only 100%% sure", "percent"},  // "%%" alone still makes a template
      {"50% off", "plain"},         // "% o" is no conversion
      {"Ends in %", "plain too"},
      {"% dzz", "odd"},             // "% d" is a conversion, "zz" literal
      {"%dd", "{1} days"},          // a short unit mark
      {"%.1fy", "{1} years"},       // a mark too
      {"%d%", "not a mark"},        // "%" is no letter: dropped
      {"in %d things %dh", "plain form"},
      {"#count in %d things %dh", "a|b {2}|c {1} {2}|d {1}"},
      {"#count %d things", "1|2|3|4"},
      {"Dup", "one"},
      {"Dup", "two"},
  };
  const TranslationTable t = tr_build_table(pairs);

  EXPECT_EQ(t.exact.at("50% off"), "plain");
  EXPECT_EQ(t.exact.at("Ends in %"), "plain too");
  EXPECT_EQ(t.exact.at("#count %d things"), "1|2|3|4");
  EXPECT_EQ(t.exact.at("Dup"), "one");
  EXPECT_EQ(t.exact.size(), 5u);

  std::vector<std::string> order;
  for (const TranslationTemplate& tp : t.templates) order.push_back(tp.translation);
  EXPECT_EQ(order, (std::vector<std::string>{"long", "percent", "plain form", "first", "second", "flags", "odd"}));
  std::vector<std::string> marks;
  for (const TranslationTemplate& tp : t.marks) marks.push_back(tp.translation);
  EXPECT_EQ(marks, (std::vector<std::string>{"{1} days", "{1} years"}));
  // A template with a counted entry of the same English text takes its forms.
  EXPECT_EQ(t.templates[2].counted, (std::vector<std::string>{"a", "b {2}", "c {1} {2}", "d {1}"}));
  EXPECT_TRUE(t.templates[0].counted.empty());

  const TranslationTemplate& flags = t.templates[5];
  EXPECT_EQ(flags.pieces, (std::vector<std::string>{"", " and ", ""}));
  EXPECT_EQ(flags.conversions, "fx");
  const TranslationTemplate& percent = t.templates[1];
  EXPECT_EQ(percent.pieces, (std::vector<std::string>{"Only 100% sure"}));
  EXPECT_TRUE(percent.conversions.empty());
  const TranslationTemplate& odd = t.templates[6];
  EXPECT_EQ(odd.pieces, (std::vector<std::string>{"", "zz"}));
  EXPECT_EQ(odd.conversions, "d");
}

// nullopt: the text stays as it is.
struct LookupCase {
  std::string text;
  std::optional<std::string> expected;
};

void check_lookups(const std::vector<LookupCase>& cases) {
  for (const LookupCase& c : cases) {
    const std::string* got = tr_lookup(c.text.data(), c.text.data() + c.text.size());
    if (c.expected) {
      ASSERT_NE(got, nullptr) << c.text;
      EXPECT_EQ(*got, *c.expected) << c.text;
      EXPECT_EQ(tr_string(c.text), *c.expected) << c.text;
    } else {
      EXPECT_EQ(got, nullptr) << c.text << " gave " << *got;
      EXPECT_EQ(tr_string(c.text), c.text);
      EXPECT_EQ(tr_translate_text(c.text), kTrNoTranslation) << c.text;
    }
  }
}

TEST_F(TranslateTest, ExactEntriesPunctuationIconsAndBlanks) {
  check_lookups({
      {"Save", "حفظ"},
      {"Save:", "حفظ:"},
      {"Save?", "حفظ؟"},
      {"Save!", "حفظ!"},
      {"Save.", "حفظ."},
      {"Save...", "حفظ..."},
      {"Cards:", "البطاقات:"},
      {"Save?!", std::nullopt},
      {"save", std::nullopt},
      {kIcon + "  Settings", kIcon + "  الإعدادات"},
      {"Settings " + kLastPua, "الإعدادات " + kLastPua},
      {kIcon + "\t" + kIcon + " Save  " + kIcon, kIcon + "\t" + kIcon + " حفظ  " + kIcon},
      {"  Save  ", "  حفظ  "},
      {"Settings" + kNotPua, std::nullopt},
      {"12:30", std::nullopt},
      {"42", std::nullopt},
      {kIcon, std::nullopt},
      {kIcon + "  " + kIcon, std::nullopt},
      {"حفظ", std::nullopt},
      {"   ", std::nullopt},
      {"100%", std::nullopt},
      // Short unit marks: a whole text of a number and the mark only.
      {"5d", "5 ي"},
      {"3h", "3 س"},
      {"10m", "10 د"},
      {"2mo", "2 شهر"},
      {"1.1y", "1.1 سنة"},
      {"<1m", "<1 د"},
      {"1.d", std::nullopt},
      {"1..2d", std::nullopt},
      {"- 5d", std::nullopt},
      {"5 d", std::nullopt},
      {"5dd", std::nullopt},
      {"Unknown words", std::nullopt},
  });
  const std::string empty;
  EXPECT_EQ(tr_lookup(empty.data(), empty.data()), nullptr);
}

TEST_F(TranslateTest, MultiLineTexts) {
  check_lookups({
      {"Cards\nSomething else", "البطاقات\nSomething else"},
      {"Something else\nCards", "Something else\nالبطاقات"},
      {"Cards\n\nSave:", "البطاقات\n\nحفظ:"},
      {"  Cards\nElsewhere  ", "  البطاقات\nElsewhere  "},
      {"Cards\n" + kIcon + " Save", "البطاقات\n" + kIcon + " حفظ"},
      {"One\nTwo", std::nullopt},
      {"Cards\n", "البطاقات\n"},
  });
}

TEST_F(TranslateTest, Templates) {
  check_lookups({
      // Placeholders in another order; a %s value without an entry stays.
      {"Take a 5-minute walk.", "خذ walk لمدة 5 دقيقة."},
      {"Take a 5-minute break.", "خذ استراحة لمدة 5 دقيقة."},
      {"Take a 5-minute Save.", "خذ حفظ لمدة 5 دقيقة."},
      // Letters where a number belongs: the template fails.
      {"Take a five-minute break.", std::nullopt},
      // The plural-ending conversion left out, empty or not.
      {"3 cards found.", "وُجدت 3 بطاقة."},
      {"1 card found.", "وُجدت 1 بطاقة."},
      // "%%" as a literal percent sign.
      {"80%, up from 75% last time.", "80%، ارتفاعًا من 75% في المرة السابقة."},
      {"12.5 MB", "12.5 ميغابايت"},
      {"Big MB", std::nullopt},
      // Padding kept inside the values; the %s value is translated.
      {"Algebra    80% right  (12)", "Algebra    80% صحيح  (12)"},
      {"Cards      80% right  (12)", "البطاقات      80% صحيح  (12)"},
      {"1.5 of 2 points", "1.5 من 2 نقطة"},
      {"1.5 of 2 points (best)", "1.5 من 2 نقطة (best)"},
      {"Most focus around 09:00 - a good time for your hardest work (Calendar > Settings > best hours).",
       "أكثر تركيز حوالي 09:00 - وقت جيد لأصعب أعمالك (التقويم > الإعدادات > أفضل الساعات)."},
      {"% - shares are scaled to fit.", "% - تُعدَّل الحصص لتتناسب."},
      // %s values translated at depth 1 and 2, never deeper.
      {"Theme: Dark", "الموضوع: داكن"},
      {"Theme: Dark.", "الموضوع: داكن."},
      {"Repeats Every week", "يتكرر كل أسبوع"},
      {"Theme: Repeats Every week", "الموضوع: يتكرر كل أسبوع"},
      {"Theme: Theme: Dark", "الموضوع: الموضوع: داكن"},
      {"Theme: Theme: Theme: Dark", "الموضوع: الموضوع: الموضوع: Dark"},
      {kIcon + " Theme: Dark", kIcon + " الموضوع: داكن"},
  });
}

TEST_F(TranslateTest, FindResultsAndDepth) {
  std::string out;
  const std::string* exact = tr_find("Save", out, 0);
  ASSERT_NE(exact, nullptr);
  EXPECT_NE(exact, &out);  // straight from the table
  EXPECT_EQ(*exact, "حفظ");

  const std::string* composed = tr_find("Save:", out, 0);
  EXPECT_EQ(composed, &out);
  EXPECT_EQ(out, "حفظ:");

  const std::string* deep = tr_find("Theme: Dark", out, 2);
  ASSERT_EQ(deep, &out);
  EXPECT_EQ(out, "الموضوع: Dark");

  EXPECT_EQ(tr_find(" Save", out, 0), nullptr);  // no trimming here
  EXPECT_EQ(tr_find("S:", out, 0), nullptr);
  EXPECT_EQ(tr_find("Theme: ", out, 0), nullptr);  // every value empty
  // A middle piece is searched from one byte on, so the value before it is
  // never empty: the "  " right at the start does not count.
  EXPECT_EQ(tr_find("  80% right  (12)", out, 0), nullptr);
}

TEST_F(TranslateTest, CountedPhrases) {
  struct Case {
    int n;
    const char* expected;
  };
  const Case cards[] = {
      {1, "بطاقة واحدة"}, {2, "بطاقتان"},      {3, "3 بطاقات"},     {10, "10 بطاقات"},
      {11, "11 بطاقة"},   {100, "100 بطاقة"},  {0, "0 بطاقة"},      {103, "103 بطاقات"},
      {102, "102 بطاقة"}, {111, "111 بطاقة"},  {-2, "بطاقتان"},     {-1, "بطاقة واحدة"},
      {-5, "-5 بطاقات"},  {INT_MIN, "-2147483648 بطاقة"},
  };
  for (const Case& c : cards) EXPECT_EQ(tr_count(c.n, "%d card", "%d cards"), c.expected) << c.n;

  EXPECT_EQ(tr_count(5, "%d-day streak", "%d-day streak"), "سلسلة 5 أيام");
  EXPECT_EQ(tr_count(12, "%d-day streak.", "%d-day streak."), "سلسلة 12 يومًا.");
  EXPECT_EQ(tr_count(2, "Retry the %d I missed", "Retry the %d I missed"), "أعد السؤالين اللذين أخطأت فيهما");
  EXPECT_EQ(tr_count(7, "%d minute", "%d minutes"), "7 دقائق");
  EXPECT_EQ(tr_count(40, "Review %d due card", "Review all %d due cards"), "راجع كل البطاقات المستحقة (40)");
  EXPECT_EQ(tr_count(2, "%d card found.", "%d cards found."), "وُجدت بطاقتان.");

  // No plural entry: the formatted English phrase is translated, or kept.
  EXPECT_EQ(tr_count(3, "%d focus block", "%d focus blocks"), "فترات التركيز: 3");
  EXPECT_EQ(tr_count(4, "%d apple", "%d apples"), "4 apples");
  EXPECT_EQ(tr_count(1, "%d apple", "%d apples"), "1 apple");
}

TEST_F(TranslateTest, LabelLimitKeepsTypedTextUntranslated) {
  const char label[] = "  Save";
  const char hint[] = "Cards";
  const char typed[] = "Save";
  tr_limit_to_labels(label, hint);
  const std::string* l = tr_lookup(label, label + 6);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(*l, "  حفظ");
  const std::string* inner = tr_lookup(label + 2, label + 6);  // starts inside the label
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(*inner, "حفظ");
  const std::string* h = tr_lookup(hint, hint + 5);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(*h, "البطاقات");
  // "Save" is cached by now; the typed text still isn't translated.
  EXPECT_EQ(tr_lookup(typed, typed + 4), nullptr);

  tr_limit_to_labels(nullptr, hint);
  EXPECT_EQ(tr_lookup(label, label + 6), nullptr);
  EXPECT_NE(tr_lookup(hint, hint + 5), nullptr);
  tr_limit_to_labels(nullptr, nullptr);
  EXPECT_EQ(tr_lookup(hint, hint + 5), nullptr);

  tr_unlimit();
  const std::string* t = tr_lookup(typed, typed + 4);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(*t, "حفظ");
}

TEST_F(TranslateTest, CachePointersSurviveGrowthAndTrimEmptiesIt) {
  const std::string save = "Save";
  const std::string* first = tr_lookup(save.data(), save.data() + save.size());
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 29999; ++i) tr_string("Item number " + std::to_string(i));
  EXPECT_EQ(tr_cache_size(), 30000u);
  // The map has grown many times; the first value has not moved.
  EXPECT_EQ(tr_lookup(save.data(), save.data() + save.size()), first);
  EXPECT_EQ(*first, "حفظ");

  tr_trim_cache();  // 30,000 entries: kept
  EXPECT_EQ(tr_cache_size(), 30000u);
  tr_string("One more text");
  tr_trim_cache();
  EXPECT_EQ(tr_cache_size(), 0u);
  EXPECT_EQ(tr_string("Save"), "حفظ");
  EXPECT_EQ(tr_string("Theme: Dark"), "الموضوع: داكن");
}

TEST_F(TranslateTest, TextsTheAppBuildsFromPiecesAndCounts) {
  // Toasts built by joining a message and a path match their "%s" forms.
  EXPECT_EQ(tr_string("Couldn't save your data to /home/s/VizivuDader/data.json"),
            "تعذّر حفظ بياناتك في /home/s/VizivuDader/data.json");
  EXPECT_EQ(tr_string("Couldn't make today's backup copy in /home/s/VizivuDader/backups"),
            "تعذّر حفظ نسخة اليوم الاحتياطية في /home/s/VizivuDader/backups");
  EXPECT_EQ(tr_string("Saved /d/exports/vizivudader-backup-2026-01-02.json"),
            "حُفظ الملف: /d/exports/vizivudader-backup-2026-01-02.json");
  EXPECT_EQ(tr_string("Couldn't write /d/exports/b.json"), "تعذّرت كتابة /d/exports/b.json");
  EXPECT_EQ(tr_string("Couldn't read /nowhere/b.json - nothing was changed."),
            "تعذّرت قراءة /nowhere/b.json - لم يتغير شيء.");
  // The holder's name is a value translated in its turn.
  EXPECT_EQ(tr_string("Vardel Dedur is also open in the Vardel Dedur desktop app. Close one of them - otherwise "
                      "changes made in one can be lost when the other saves."),
            "Vardel Dedur مفتوح أيضًا في تطبيق Vardel Dedur لسطح المكتب. أغلق أحدهما - وإلا فقد تضيع التغييرات التي "
            "تُجرى في أحدهما عندما يحفظ الآخر.");
  // Rows of the Settings screen.
  EXPECT_EQ(tr_string("25 min focus, 5 min break"), "25 د تركيز، 5 د استراحة");
  EXPECT_EQ(tr_string("year 2"), "السنة 2");
  EXPECT_EQ(tr_string("Device:"), "الجهاز:");
  EXPECT_EQ(tr_string("Restore a backup..."), "استعادة نسخة احتياطية...");
  EXPECT_EQ(tr_string("4 focus blocks"), "فترات التركيز: 4");
  EXPECT_EQ(tr_string("Syncing..."), "تجري المزامنة...");
  // Counted phrases in the four forms.
  const char* one = "Restored %d record from the backup";
  const char* many = "Restored %d records from the backup";
  EXPECT_EQ(tr_count(1, one, many), "استُعيد سجل واحد من النسخة الاحتياطية");
  EXPECT_EQ(tr_count(2, one, many), "استُعيد سجلان من النسخة الاحتياطية");
  EXPECT_EQ(tr_count(7, one, many), "استُعيدت 7 سجلات من النسخة الاحتياطية");
  EXPECT_EQ(tr_count(45, one, many), "استُعيد 45 سجلًا من النسخة الاحتياطية");
  EXPECT_EQ(tr_count(1, "%d AI request", "%d AI requests"), "طلب ذكاء اصطناعي واحد");
  EXPECT_EQ(tr_count(3, "%d AI request", "%d AI requests"), "3 طلبات ذكاء اصطناعي");
}

TEST(TranslateLatinMarks, NumbersWithLatinUnitsAndEnglishDateNames) {
  const std::pair<const char*, bool> cases[] = {
      {"22d", true},
      {"<1m", true},
      {"بقي 45m، موعده", true},
      {"بعد 3 days", true},
      {"1.5y", true},
      {"2h 5m", true},
      {"(10 min)", true},
      {"الاثنين 18 Nov 2024", true},
      {"Mon", true},
      {"November", true},
      {"بقي 45 د، موعده الاثنين 18 نوفمبر 2024", false},
      {"1.00x", false},           // a factor, no unit
      {"75 to 100 mg", false},    // "mg" is no unit here
      {"/tmp/tmp.a5d/data", false},  // a path
      {"notes 3d.pdf", false},    // a file name
      {"MP3 d", false},
      {"Monday5", false},
      {"Monitor", false},
      {"Question 3", false},
      {"12:30", false},
  };
  for (const auto& [text, latin] : cases) EXPECT_EQ(tr_shows_latin_mark(text), latin) << text;
}

TEST_F(TranslateTest, MissRecorderNotesEachUntranslatedLineOnce) {
  tr_watch_misses(false);
  tr_string("Not an entry at all");  // before watching: not recorded
  tr_watch_misses(true);
  EXPECT_TRUE(tr_watching_misses());
  // Only texts entering the cache are looked at: the one above is cached
  // until the next frame starts (which empties the cache once).
  tr_string("Not an entry at all");
  EXPECT_TRUE(tr_take_misses().empty());
  tr_trim_cache();
  EXPECT_EQ(tr_cache_size(), 0u);

  tr_string("Not an entry at all");
  tr_string(kIcon + "  Another miss  " + kIcon);  // trimmed of the icons and blanks
  tr_string("Save");                               // translated
  tr_string("Theme: Dark");                        // a template
  tr_string("12:30");                              // no letter
  tr_string("Device: مرحبا abc");                  // already holds Arabic
  tr_string("Cards\nSecond line unknown");         // the untranslated line alone
  tr_string("First unknown\n\nSecond unknown");    // each line on its own
  tr_string("حُفظ الملف:\n/a/path/file.json");       // a value beside a translated line
  tr_string("Theme: 22d");                         // the mark inside is translated too
  tr_string("Theme: 5 hrs");                       // translated, with a Latin unit left inside
  tr_trim_cache();
  tr_trim_cache();  // no second emptying: the same texts are not looked at again
  tr_string("Not an entry at all");
  EXPECT_EQ(tr_take_misses(),
            (std::vector<std::string>{"Not an entry at all", "Another miss", "Second line unknown", "First unknown",
                                      "Second unknown", "الموضوع: 5 hrs"}));
  EXPECT_TRUE(tr_take_misses().empty());

  // Once each, even after the cache was emptied.
  tr_set_language("ar");
  tr_string("Not an entry at all");
  tr_string("A new one");
  EXPECT_EQ(tr_take_misses(), std::vector<std::string>{"A new one"});

  // What a text field's owner typed is never looked at.
  const char label[] = "Save##field";
  const char typed[] = "Typed by the student";
  tr_limit_to_labels(label, nullptr);
  EXPECT_EQ(tr_lookup(typed, typed + sizeof typed - 1), nullptr);
  tr_unlimit();
  EXPECT_TRUE(tr_take_misses().empty());

  // Off forgets everything; English records nothing.
  tr_watch_misses(false);
  EXPECT_FALSE(tr_watching_misses());
  EXPECT_TRUE(tr_take_misses().empty());
  tr_watch_misses(true);
  tr_set_language("en");
  tr_string("English misses nothing");
  EXPECT_TRUE(tr_take_misses().empty());
  tr_watch_misses(false);
}

}  // namespace

TEST(TranslateContext, TheContextEntryOnlyWhereTheLanguageHasOne) {
  tr_set_language("en");
  EXPECT_EQ(tr_in_context("verb", "Dedur"), "Dedur");
  tr_set_language("ar");
  EXPECT_EQ(tr_in_context("verb", "Dedur"), "ادرس");
  EXPECT_EQ(tr_string("Dedur"), "الدراسة");  // the noun stays the plain entry
  EXPECT_EQ(tr_in_context("verb", "Plan"), "Plan");  // no verb entry: left to the usual look-up
  EXPECT_EQ(tr_in_context("separator", ", "), "، ");
  tr_set_language("en");
}

// A template of values joined by a word translates texts made of translated
// pieces, never the joining word inside the student's own sentence.
TEST_F(TranslateTest, JoiningWordTemplatesLeaveTheStudentsSentencesAlone) {
  const std::pair<const char*, const char*> cases[] = {
      {"45m of 4h", "45 د من 4 س"},
      {"Which of these carry oxygen?", "Which of these carry oxygen?"},
      {"Anatomy of the heart", "Anatomy of the heart"},
      {"2 of 3", "2 من 3"},
  };
  for (const auto& [en, ar] : cases) EXPECT_EQ(tr_string(en), ar) << en;
}
