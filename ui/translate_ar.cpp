// The built-in English-to-Arabic list. Each drawn English text is the key of
// its translation. Kinds of entry:
// - plain texts, matched exactly (also with a trailing ":", "...", ".", "?"
//   or "!");
// - texts with printf conversions, matched against what the screen formats;
//   "{1}" to "{9}" in the translation stand for the conversions' values;
// - "#count " followed by the plural format of a counted phrase (tr_count),
//   whose translation holds four forms separated by "|": one, two, 3 to 10,
//   other.
// The order matters only between templates of equal literal length: the
// earlier one is tried first. New entries go at the end of their group.
#include "ui/translate.h"

namespace {

// Values are numbered by their place in the English format, so a translation may move or drop
// them: "Take a 25-minute walk." gives {1} = 25 and {2} = walk, and the Arabic puts {2} first,
// while "%d card%s found." leaves out {2}, the English plural ending. A translation is not a
// printf format, so "%d%%" becomes "{1}%" with a single percent sign. A "#count " entry needs
// exactly three "|" between its four forms; the forms for one and two say the number in words and
// leave out {1}, the other two must place it.
const TranslationPair kArabicPairs[] = {
    // Texts with printf conversions.
    {"Take a %d-minute %s.", "خذ {2} لمدة {1} دقيقة."},
    {"%d card%s found.", "وُجدت {1} بطاقة."},
    {"%d%%, up from %d%% last time.", "{1}%، ارتفاعًا من {2}% في المرة السابقة."},
    {"%.1f MB", "{1} ميغابايت"},
    {"%-9s  %d%% right  (%d)", "{1}  {2}% صحيح  ({3})"},
    {"%.2g of %.2g points%s", "{1} من {2} نقطة{3}"},
    {"Theme: %s", "الموضوع: {1}"},
    {"Repeats %s", "يتكرر {1}"},
    {"Most focus around %02d:00 - a good time for your hardest work (Calendar > Settings > best hours).", "أكثر تركيز حوالي {1}:00 - وقت جيد لأصعب أعمالك (التقويم > الإعدادات > أفضل الساعات)."},
    {"% - shares are scaled to fit.", "% - تُعدَّل الحصص لتتناسب."},
    {"Couldn't make today's backup copy in %s", "تعذّر حفظ نسخة اليوم الاحتياطية في {1}"},
    {"Vardel Dedur is open elsewhere, so this copy can't keep a restore - nothing was changed.",
     "Vardel Dedur مفتوح في مكان آخر، فلا تستطيع هذه النسخة الاحتفاظ بالاستعادة - لم يتغير شيء."},
    {"%s is a folder or a device, not a file - nothing was changed.", "{1} مجلد أو جهاز، وليس ملفًا - لم يتغير شيء."},
    {"%s is larger than 1 GB, too large to restore - nothing was changed.", "{1} أكبر من 1 غيغابايت، وهو أكبر من أن يُستعاد - لم يتغير شيء."},
    {"%s is too large to restore with the memory free on this computer - nothing was changed.", "{1} أكبر من أن يُستعاد بالذاكرة المتاحة على هذا الحاسوب - لم يتغير شيء."},
    // Short day, hour and minute marks: too little literal text, so they are
    // dropped when the table is built and stay as they are.
    {"%dd", "{1}ي"},
    {"%dh", "{1}س"},
    {"%dm", "{1}د"},

    // Counted phrases.
    {"#count %d cards", "بطاقة واحدة|بطاقتان|{1} بطاقات|{1} بطاقة"},
    {"#count %d cards to review", "بطاقة واحدة للمراجعة|بطاقتان للمراجعة|{1} بطاقات للمراجعة|{1} بطاقة للمراجعة"},
    {"#count %d cards to study today", "بطاقة واحدة للدراسة اليوم|بطاقتان للدراسة اليوم|{1} بطاقات للدراسة اليوم|{1} بطاقة للدراسة اليوم"},
    {"#count %d cards waiting", "بطاقة واحدة بانتظارك|بطاقتان بانتظارك|{1} بطاقات بانتظارك|{1} بطاقة بانتظارك"},
    {"#count %d changes to your plan", "تغيير واحد على خطتك|تغييران على خطتك|{1} تغييرات على خطتك|{1} تغييرًا على خطتك"},
    {"#count %d due", "واحدة مستحقة|اثنتان مستحقتان|{1} مستحقة|{1} مستحقة"},
    {"#count %d learning", "بطاقة قيد التعلّم|بطاقتان قيد التعلّم|{1} بطاقات قيد التعلّم|{1} بطاقة قيد التعلّم"},
    {"#count %d min", "دقيقة|دقيقتان|{1} د|{1} د"},
    {"#count %d min left", "بقيت دقيقة|بقيت دقيقتان|بقيت {1} دقائق|بقيت {1} دقيقة"},
    {"#count %d minutes", "دقيقة واحدة|دقيقتان|{1} دقائق|{1} دقيقة"},
    {"#count %d minutes.", "دقيقة واحدة.|دقيقتان.|{1} دقائق.|{1} دقيقة."},
    {"#count %d mistakes to fix", "خطأ واحد لتصحيحه|خطآن لتصحيحهما|{1} أخطاء لتصحيحها|{1} خطأً لتصحيحها"},
    {"#count %d new", "بطاقة جديدة|بطاقتان جديدتان|{1} بطاقات جديدة|{1} بطاقة جديدة"},
    {"#count %d new cards", "بطاقة جديدة واحدة|بطاقتان جديدتان|{1} بطاقات جديدة|{1} بطاقة جديدة"},
    {"#count %d new to listen to", "واحد جديد للاستماع|اثنان جديدان للاستماع|{1} جديدة للاستماع|{1} جديدًا للاستماع"},
    {"#count %d notes", "ملاحظة واحدة|ملاحظتان|{1} ملاحظات|{1} ملاحظة"},
    {"#count %d questions from your quiz", "سؤال واحد من اختبارك|سؤالان من اختبارك|{1} أسئلة من اختبارك|{1} سؤالًا من اختبارك"},
    {"#count %d questions waiting for review", "سؤال واحد بانتظار المراجعة|سؤالان بانتظار المراجعة|{1} أسئلة بانتظار المراجعة|{1} سؤالًا بانتظار المراجعة"},
    {"#count %d questions.", "سؤال واحد.|سؤالان.|{1} أسئلة.|{1} سؤالًا."},
    {"#count %d quiz questions to review", "سؤال واحد للمراجعة|سؤالان للمراجعة|{1} أسئلة للمراجعة|{1} سؤالًا للمراجعة"},
    {"#count %d revision topics due", "موضوع مراجعة واحد مستحق|موضوعا مراجعة مستحقان|{1} مواضيع مراجعة مستحقة|{1} موضوعًا مستحقًا للمراجعة"},
    {"#count %d to go over", "سؤال واحد للمراجعة|سؤالان للمراجعة|{1} أسئلة للمراجعة|{1} سؤالًا للمراجعة"},
    {"#count %d-day streak", "سلسلة يوم واحد|سلسلة يومين|سلسلة {1} أيام|سلسلة {1} يومًا"},
    {"#count %d-day streak.", "سلسلة يوم واحد.|سلسلة يومين.|سلسلة {1} أيام.|سلسلة {1} يومًا."},
    {"#count Practise %d mistakes", "تدرّب على خطأ واحد|تدرّب على خطأين|تدرّب على {1} أخطاء|تدرّب على {1} خطأً"},
    {"#count Reach %d minutes today to keep it.", "ادرس دقيقة واحدة اليوم للحفاظ عليها.|ادرس دقيقتين اليوم للحفاظ عليها.|ادرس {1} دقائق اليوم للحفاظ عليها.|ادرس {1} دقيقة اليوم للحفاظ عليها."},
    {"#count Retry the %d I missed", "أعد السؤال الذي أخطأت فيه|أعد السؤالين اللذين أخطأت فيهما|أعد الأسئلة الـ{1} التي أخطأت فيها|أعد الأسئلة الـ{1} التي أخطأت فيها"},
    {"#count Review all %d due cards", "راجع البطاقة المستحقة|راجع البطاقتين المستحقتين|راجع البطاقات الـ{1} المستحقة|راجع كل البطاقات المستحقة ({1})"},
    {"#count Review the %d questions due", "راجع السؤال المستحق|راجع السؤالين المستحقين|راجع الأسئلة الـ{1} المستحقة|راجع الأسئلة المستحقة ({1})"},
    {"#count Start %d questions", "ابدأ سؤالًا واحدًا|ابدأ سؤالين|ابدأ {1} أسئلة|ابدأ {1} سؤالًا"},
    {"#count Dedur %d new cards", "ادرس بطاقة جديدة|ادرس بطاقتين جديدتين|ادرس {1} بطاقات جديدة|ادرس {1} بطاقة جديدة"},
    {"#count The dashed line is your %d-minute daily goal.", "الخط المتقطع هو هدفك اليومي: دقيقة واحدة.|الخط المتقطع هو هدفك اليومي: دقيقتان.|الخط المتقطع هو هدفك اليومي: {1} دقائق.|الخط المتقطع هو هدفك اليومي: {1} دقيقة."},
    {"#count Today: %d minutes to go.", "اليوم: بقيت دقيقة واحدة.|اليوم: بقيت دقيقتان.|اليوم: بقيت {1} دقائق.|اليوم: بقيت {1} دقيقة."},
    {"#count Your best is %d days.", "أفضل سلسلة لك يوم واحد.|أفضل سلسلة لك يومان.|أفضل سلسلة لك {1} أيام.|أفضل سلسلة لك {1} يومًا."},
    {"#count goal met on %d days", "تحقق الهدف في يوم واحد|تحقق الهدف في يومين|تحقق الهدف في {1} أيام|تحقق الهدف في {1} يومًا"},
    {"#count in %d days", "بعد يوم واحد|بعد يومين|بعد {1} أيام|بعد {1} يومًا"},
    {"#count of %d minutes", "من دقيقة واحدة|من دقيقتين|من {1} دقائق|من {1} دقيقة"},

    // Plain texts.
    {"Save", "حفظ"},
    {"Settings", "الإعدادات"},
    {"Cards", "البطاقات"},
    {"Dark", "داكن"},
    {"Every week", "كل أسبوع"},
    {"Loading your data…", "يتم تحميل بياناتك…"},
    {"Some records in your data file couldn't be read and were left out; a copy of the file was kept next to it.",
     "تعذّرت قراءة بعض السجلات في ملف بياناتك فتُركت؛ وحُفظت نسخة من الملف بجانبه."},
    {"Some records in your data file couldn't be read and were left out, and no copy of the file could be kept. It "
     "stays as it is until you change something.",
     "تعذّرت قراءة بعض السجلات في ملف بياناتك فتُركت، ولم يمكن حفظ نسخة من الملف. سيبقى كما هو حتى تغيّر شيئًا."},
    {"Your settings file couldn't be read, so your settings were reset; a copy of it was kept next to it.",
     "تعذّرت قراءة ملف إعداداتك فأُعيد ضبط إعداداتك؛ وحُفظت نسخة منه بجانبه."},
    {"Your settings file couldn't be read, so your settings were reset, and no copy of it could be kept.",
     "تعذّرت قراءة ملف إعداداتك فأُعيد ضبط إعداداتك، ولم يمكن حفظ نسخة منه."},
    {"read-only: open elsewhere", "للقراءة فقط: مفتوح في مكان آخر"},
    {"restart to edit", "أعد التشغيل للتعديل"},
    {"Your data file was never finished and couldn't be read; a copy was kept next to it.",
     "لم يكتمل حفظ ملف بياناتك وتعذّرت قراءته؛ احتُفظ بنسخة منه بجانبه."},
    {"Your settings file was never finished and couldn't be read; a copy was kept next to it.",
     "لم يكتمل حفظ ملف إعداداتك وتعذّرت قراءته؛ احتُفظ بنسخة منه بجانبه."},
    {"Restoring your backup…", "تتم استعادة نسختك الاحتياطية…"},
    {"The backup couldn't be restored completely - there wasn't enough memory.", "تعذّرت استعادة النسخة الاحتياطية كاملة - لم تكن الذاكرة كافية."},
};

}  // namespace

// The span takes its length from the array, so a new entry needs no count changed elsewhere, and
// it keeps the array's order, which decides between templates of equal literal length. The array
// is private to this file, and this is its only way out, for tr_build_table to read. Array and
// literals have static storage and are constant-initialised, so the span and the pointers in it
// stay valid for the whole run and can be read even while other globals are being set up.
std::span<const TranslationPair> tr_arabic_pairs() { return kArabicPairs; }
