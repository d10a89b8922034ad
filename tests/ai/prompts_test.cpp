#include "ai/prompts.h"

#include <gtest/gtest.h>

TEST(Prompts, ExplainCardWrapsBothSides) {
  EXPECT_EQ(ai_prompt_explain_card("What is ATP?", "The cell's energy carrier"),
            "I'm reviewing this flashcard and want to really understand it, not just memorise it.\n\n"
            "Front: What is ATP?\nBack: The cell's energy carrier\n\n"
            "Explain the idea behind the answer simply, give an example or memory hook, and mention a common "
            "mistake if there is one.");
}
