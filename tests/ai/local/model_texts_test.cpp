// The texts the models page shows from here (the catalogue entry, the
// download's status and errors) have their Arabic entries.
#include <gtest/gtest.h>

#include <string>

#include "ai/local/local_ai.h"
#include "ui/translate.h"

namespace {

// Each text has to come back changed and with Arabic letters in it; a change alone could be
// another Latin text.
TEST(ModelTexts, HaveArabicEntries) {
  tr_set_language("ar");
  const std::optional<ModelEntry> e = localai_find_model("gemma-4-e4b");
  ASSERT_TRUE(e);
  const std::string texts[] = {
      e->description,
      e->licence,
      "Downloading",
      "Checking",
      kModelWrongSize,
      kModelDamaged,
      kModelNoAddress,
      kModelNoThread,
      std::string(kModelNotSaved) + "/home/student/VizivuDader/models.",
      "The download was cut off - try again to carry on where it stopped.",
      "Couldn't save the file (is the disk full?).",
      "Too many redirects.",
      "The server answered HTTP 404.",
      "The server sent the request somewhere else; nothing was sent there.",
      "The server sent another part of the file than the one asked for; nothing was added to it.",
  };
  for (const std::string& english : texts) {
    const std::string shown = tr_string(english);
    EXPECT_NE(shown, english);
    bool arabic = false;
    // Bytes 0xD8 to 0xDB begin the UTF-8 forms of U+0600 to U+06FF, the Arabic block. The loop
    // variable is unsigned because a signed char would be negative here and fail both comparisons.
    for (unsigned char c : shown) arabic = arabic || (c >= 0xD8 && c <= 0xDB);
    EXPECT_TRUE(arabic) << english << " -> " << shown;
  }
  // The path after the fixed words varies, so it has to survive the translation.
  EXPECT_NE(tr_string(std::string(kModelNotSaved) + "/x.").find("/x"), std::string::npos);
  // The language is shared by the process, so it is set back for the tests that follow.
  tr_set_language("en");
}

}  // namespace
