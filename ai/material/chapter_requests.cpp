#include <string>

#include "ai/material/chapters.h"
#include "core/text.h"

ChapterRequestLimits chapters_request_limits(bool larger) {
  if (larger) return ChapterRequestLimits{25, 10000, 8000};
  return ChapterRequestLimits{20, 8000, 5000};
}

std::string chapters_card_prompt(const ChapterRequest& request, std::string_view book_title,
                                 std::string_view chapter_title, const CardPromptOptions& options,
                                 std::string_view focus_subject) {
  CardPromptOptions o = options;
  o.count = request.cards;
  o.material_label = "\"" + std::string(chapter_title) + "\" of the book \"" + std::string(book_title) + "\"";
  if (request.parts >= 2)
    o.material_label += ", part " + std::to_string(request.part + 1) + " of " + std::to_string(request.parts);
  const std::string subject = text_trim(focus_subject);
  if (!subject.empty())
    o.focus = "only what is about " + subject + " (fewer cards is fine; if nothing here is about it, reply with [])";
  return ai_prompt_flashcards(request.text, o);
}
