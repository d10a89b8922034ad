// The prompt texts, byte for byte: the expected texts are written out in
// full here, apart from the code, so that any change to a prompt fails.
#include "ai/prompts.h"

#include <gtest/gtest.h>

// Compares the prompts built for explaining a card, tutoring, making cards and questions, and
// writing notes with complete expected texts. The builders are called directly with material and
// options and return a string, so no setup or order between tests is needed. Ordinary input is set
// beside empty material and counts that are zero, negative or small, because the builders treat
// such counts differently: some write them as given, others raise them to a minimum. Line breaks
// and spaces count too, since equality is on the whole string.
TEST(Prompts, ExplainCardWrapsBothSides) {
  // Both sides are put in as they are, on lines of their own, with the request to explain after
  // them.
  EXPECT_EQ(ai_prompt_explain_card("What is ATP?", "The cell's energy carrier"),
            "I'm reviewing this flashcard and want to really understand it, not just memorise it.\n\n"
            "Front: What is ATP?\nBack: The cell's energy carrier\n\n"
            "Explain the idea behind the answer simply, give an example or memory hook, and mention a common "
            "mistake if there is one.");
  // An empty back still gets its line, "Back: " with the space after the colon, so the shape of
  // the prompt doesn't change.
  EXPECT_EQ(ai_prompt_explain_card("Q", ""),
            "I'm reviewing this flashcard and want to really understand it, not just memorise it.\n\n"
            "Front: Q\nBack: \n\n"
            "Explain the idea behind the answer simply, give an example or memory hook, and mention a common "
            "mistake if there is one.");
}

TEST(Prompts, TutorSystem) {
  // Takes no arguments, so one comparison covers all of it. A wording changed on purpose has to be
  // changed here as well.
  EXPECT_EQ(ai_prompt_tutor_system(),
      "You are Vardel Dedur's study assistant, a patient and encouraging tutor for students of any subject. Explain clearly and accurately at the student's level, use short paragraphs and examples, and check understanding with a quick question when it helps. When the student shares study material, base your answers on it and say when something goes beyond it. If you are not sure about a fact, say so. Prefer plain text: the app shows replies without rendering markdown, so avoid tables and heavy formatting (simple '-' lists are fine).");
}

// These two builders put the number into the text without limits, so a caller that wants at least
// one card or question must see to it before the call.
TEST(Prompts, ShortCardsAndQuestionsWriteTheirCountUnchanged) {
  // The 12 appears as given, and the material comes last, straight after its heading.
  EXPECT_EQ(ai_prompt_cards_short("ATP stores energy.", 12),
      "Create 12 high-quality flashcards from the study material below. Each card tests one fact or idea; the front is a clear question or prompt, the back is a short, precise answer. Cover the most important points first.\n"
      "Reply with ONLY a JSON array, no other text, in this exact shape:\n"
      "[{\"front\": \"...\", \"back\": \"...\"}]\n"
      "\n"
      "STUDY MATERIAL:\n"
      "ATP stores energy.");
  // A count of 0 is written as "Create 0", where the flashcard builder further down would write 1.
  // Empty material leaves the heading as the end of the prompt, with its line break kept.
  EXPECT_EQ(ai_prompt_cards_short("", 0),
      "Create 0 high-quality flashcards from the study material below. Each card tests one fact or idea; the front is a clear question or prompt, the back is a short, precise answer. Cover the most important points first.\n"
      "Reply with ONLY a JSON array, no other text, in this exact shape:\n"
      "[{\"front\": \"...\", \"back\": \"...\"}]\n"
      "\n"
      "STUDY MATERIAL:\n"
      "");
  // The prompt states that the answer is an index from 0: for four options the valid values are 0
  // to 3, and the 0 in the sample means the first option.
  EXPECT_EQ(ai_prompt_mcq("ATP stores energy.", 5),
      "Write 5 multiple-choice questions from the study material below. Each has 4 options with exactly one correct answer, plausible distractors, and a one or two sentence explanation of why the answer is right.\n"
      "Reply with ONLY a JSON array, no other text, in this exact shape:\n"
      "[{\"question\": \"...\", \"options\": [\"...\", \"...\", \"...\", \"...\"], \"answer\": 0, \"explanation\": \"...\"}]\n"
      "where \"answer\" is the 0-based index of the correct option.\n"
      "\n"
      "STUDY MATERIAL:\n"
      "ATP stores energy.");
  // The same two edge cases as for the cards: the 0 is written unchanged and nothing follows the
  // heading.
  EXPECT_EQ(ai_prompt_mcq("", 0),
      "Write 0 multiple-choice questions from the study material below. Each has 4 options with exactly one correct answer, plausible distractors, and a one or two sentence explanation of why the answer is right.\n"
      "Reply with ONLY a JSON array, no other text, in this exact shape:\n"
      "[{\"question\": \"...\", \"options\": [\"...\", \"...\", \"...\", \"...\"], \"answer\": 0, \"explanation\": \"...\"}]\n"
      "where \"answer\" is the 0-based index of the correct option.\n"
      "\n"
      "STUDY MATERIAL:\n"
      "");
}

// The word count has a lower bound, unlike the counts in the test before. Very small requests
// would leave no room for headings, facts and definitions.
TEST(Prompts, RevisionNotesAskForAtLeastEightyWords) {
  // 50 is below the bound, so the prompt asks for 80 words.
  EXPECT_EQ(ai_prompt_revision_notes("Cells divide.", 50),
      "Summarise the study material below as revision notes of about 80 words. Use Markdown: '#' and '##' headings for the topics, short '-' bullet points for the facts, and write key term definitions as \"term :: definition\" lines so they can become flashcards. Keep every important fact, number and definition; leave out filler. Don't add facts that aren't in the material. Reply with only the notes.\n"
      "\n"
      "STUDY MATERIAL:\n"
      "Cells divide.");
  // 300 is above the bound and passes through unchanged; the rest of the text is the same as for
  // 50.
  EXPECT_EQ(ai_prompt_revision_notes("Cells divide.", 300),
      "Summarise the study material below as revision notes of about 300 words. Use Markdown: '#' and '##' headings for the topics, short '-' bullet points for the facts, and write key term definitions as \"term :: definition\" lines so they can become flashcards. Keep every important fact, number and definition; leave out filler. Don't add facts that aren't in the material. Reply with only the notes.\n"
      "\n"
      "STUDY MATERIAL:\n"
      "Cells divide.");
}

// Checks the builder with no options, with all of them, and with a single kind, so that each
// optional line is seen both present and absent.
TEST(Prompts, FlashcardKindsFocusLanguageAndLabel) {
  // Nothing is set, so this shows what the builder falls back on: a count of 1 and the "basic"
  // kind. The last case below, which sets only cloze and gets no "basic" line, shows that basic is
  // not simply on by default.
  CardPromptOptions none;
  // Without focus, language or label their lines and the brackets are gone entirely, with no blank
  // line left in their place.
  EXPECT_EQ(ai_prompt_flashcards("Mitosis.", none),
      "Create about 1 high-quality flashcards from the study material below. Rules: each card tests ONE fact or idea; no trivia, no duplicates; answers are short; cover the most important points first; don't invent facts that aren't in the material.\n"
      "Card kinds to use:\n"
      "- \"basic\": a clear question on the front, a short precise answer on the back\n"
      "Give each card one or two short topic tags (lowercase, use \"::\" for sub-topics, e.g. \"cardio::ecg\").\n"
      "Reply with ONLY a JSON array, no other text, in this shape:\n"
      "[{\"type\": \"basic\", \"front\": \"...\", \"back\": \"...\", \"tags\": [\"...\"]},\n"
      " {\"type\": \"cloze\", \"text\": \"... {{c1::...}} ...\", \"extra\": \"(optional note)\", \"tags\": [\"...\"]}]\n"
      "\n"
      "STUDY MATERIAL:\n"
      "Mitosis.");
  CardPromptOptions all;
  // A positive count is used as it is, after the word "about".
  all.count = 25;
  // The kinds are listed as basic, reversed, cloze, an order fixed by the builder and not by the
  // order of setting them.
  all.basic = all.cloze = all.reversed = true;
  // Focus and language each add a line between the list of kinds and the advice on tags, with
  // focus first.
  all.focus = "the phases";
  all.language = "Arabic";
  // The label goes in brackets after "the study material below", in the opening sentence and not
  // beside the material.
  all.material_label = "chapter 3 of Biology";
  EXPECT_EQ(ai_prompt_flashcards("Mitosis.", all),
      "Create about 25 high-quality flashcards from the study material below (chapter 3 of Biology). Rules: each card tests ONE fact or idea; no trivia, no duplicates; answers are short; cover the most important points first; don't invent facts that aren't in the material.\n"
      "Card kinds to use:\n"
      "- \"basic\": a clear question on the front, a short precise answer on the back\n"
      "- \"reversed\": a term and its meaning that should be learned both ways (studied in both directions)\n"
      "- \"cloze\": one sentence from the material with the key words hidden as {{c1::word}} (use c2, c3 for further gaps in the same sentence only when they belong together)\n"
      "Focus: the phases\n"
      "Write the cards in Arabic.\n"
      "Give each card one or two short topic tags (lowercase, use \"::\" for sub-topics, e.g. \"cardio::ecg\").\n"
      "Reply with ONLY a JSON array, no other text, in this shape:\n"
      "[{\"type\": \"basic\", \"front\": \"...\", \"back\": \"...\", \"tags\": [\"...\"]},\n"
      " {\"type\": \"cloze\", \"text\": \"... {{c1::...}} ...\", \"extra\": \"(optional note)\", \"tags\": [\"...\"]}]\n"
      "\n"
      "STUDY MATERIAL:\n"
      "Mitosis.");
  CardPromptOptions cloze_only;
  // A negative count is raised to 1 just like 0, so -3 gives "about 1".
  cloze_only.count = -3;
  // One chosen kind is enough to switch off the fallback, so only the cloze line is listed.
  cloze_only.cloze = true;
  // The sample JSON shows both the basic and the cloze form even though one kind was asked for:
  // that part of the text is fixed and doesn't follow the options. The double braces are cloze
  // marks that must reach the model unchanged.
  EXPECT_EQ(ai_prompt_flashcards("", cloze_only),
      "Create about 1 high-quality flashcards from the study material below. Rules: each card tests ONE fact or idea; no trivia, no duplicates; answers are short; cover the most important points first; don't invent facts that aren't in the material.\n"
      "Card kinds to use:\n"
      "- \"cloze\": one sentence from the material with the key words hidden as {{c1::word}} (use c2, c3 for further gaps in the same sentence only when they belong together)\n"
      "Give each card one or two short topic tags (lowercase, use \"::\" for sub-topics, e.g. \"cardio::ecg\").\n"
      "Reply with ONLY a JSON array, no other text, in this shape:\n"
      "[{\"type\": \"basic\", \"front\": \"...\", \"back\": \"...\", \"tags\": [\"...\"]},\n"
      " {\"type\": \"cloze\", \"text\": \"... {{c1::...}} ...\", \"extra\": \"(optional note)\", \"tags\": [\"...\"]}]\n"
      "\n"
      "STUDY MATERIAL:\n"
      "");
}
