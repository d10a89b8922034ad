// Prompt texts sent to the AI. Pure functions; any thread.
#pragma once
#include <string>
#include <string_view>

// Asks the AI to explain a flashcard given its two sides.
std::string ai_prompt_explain_card(std::string_view front, std::string_view back);
