#include "ai/prompts.h"

std::string ai_prompt_explain_card(std::string_view front, std::string_view back) {
  std::string prompt =
      "I'm reviewing this flashcard and want to really understand it, not just memorise it.\n\nFront: ";
  prompt += front;
  prompt += "\nBack: ";
  prompt += back;
  prompt +=
      "\n\nExplain the idea behind the answer simply, give an example or memory hook, and mention a common mistake "
      "if there is one.";
  return prompt;
}
