/*
 * Puts together the prompts that ask the AI for new questions, either from study material or from
 * questions a student got wrong. The exam prompt is built from top to bottom: count and source, a
 * line per kind, style, difficulty, level, focus, cases and language, then the fixed rules and
 * last the material. Settings that are left empty mostly add no line, while an empty kind list,
 * difficulty 0 and an empty level have their own defaults. Both prompts ask for JSON with the same
 * field names, so one shape of reply serves both.
 */
#include <string>

#include "ai/material/questions.h"
#include "quiz/marking.h"

namespace {

// Gives the line that tells the AI which JSON fields a kind needs. The quoted names come back in
// the reply, so a change here has to fit the code that reads the questions. An unknown id gives
// null, which must be tested before use: appending a null char pointer to a string is undefined.
const char* kind_line(std::string_view kind) {
  if (kind == "mcq") return "\"mcq\": single best answer, 4-5 options, \"answer\" = index of the right one";
  if (kind == "multi")
    return "\"multi\": select all that apply, 4-6 options, \"answers\" = list of right indexes (2 or more)";
  if (kind == "tf") return "\"tf\": a statement, \"answer\": true or false, \"reason\" = why";
  if (kind == "tfr")
    return "\"tfr\": true/false where the student must also give the reason, \"answer\": true/false, \"reason\" = "
           "the model reason";
  if (kind == "fill")
    return "\"fill\": a sentence with each gap written as ___ and \"blanks\": a list per gap of accepted answers "
           "(synonyms, spellings)";
  if (kind == "short")
    return "\"short\": a short-answer question, \"model\" = model answer, \"keywords\" = the key points needed "
           "(\"a|b\" = either)";
  if (kind == "numeric")
    return "\"numeric\": a calculation, \"value\" = the number, \"tolerance\" = how far off is still right, "
           "\"unit\"";
  if (kind == "match") return "\"match\": \"pairs\" = [[left, right], ...] 4-6 pairs to match";
  if (kind == "order") return "\"order\": \"items\" = 4-6 steps or stages in the right order";
  if (kind == "emq")
    return "\"emq\": extended matching: \"theme\", 8-12 \"options\", and 3-5 \"stems\" [{\"text\", \"answer\": "
           "index}] that each pick one option";
  return nullptr;
}

// Ends with the heading of the study material, so the material must follow at once and any other
// instruction has to go in before these rules. The sample shows only an mcq; the fields of the
// other kinds are described by kind_line alone.
const char kRules[] =
    "Rules: one clearly correct answer (or set); wrong options are plausible and based on common misconceptions; "
    "no \"all of the above\" / \"none of the above\"; no clues in grammar or length; avoid negative wording, and if "
    "you must, write NOT in capitals. Don't add facts that aren't in the material. For every question give a short "
    "explanation, an explanation for EACH option (why it's right or wrong) where there are options, its difficulty, "
    "its Bloom level, one or two lowercase topic tags (\"cardio::ecg\" for sub-topics), and the sentence from the "
    "material it is based on.\n"
    "Reply with ONLY JSON, no other text, in this shape:\n"
    "{\"cases\": [{\"id\": \"c1\", \"text\": \"A 54-year-old man ...\"}],\n"
    " \"questions\": [{\"type\": \"mcq\", \"case\": \"c1\", \"stem\": \"...\", \"options\": [\"...\"], \"answer\": "
    "0,\n"
    "   \"option_explanations\": [\"...\"], \"explanation\": \"...\", \"difficulty\": \"medium\", \"bloom\": "
    "\"apply\",\n"
    "   \"tags\": [\"...\"], \"source_quote\": \"...\"}]}\n"
    "(\"cases\" may be empty; leave out \"case\" for questions without one.)\n"
    "\n"
    "STUDY MATERIAL:\n";

}  // namespace

const std::vector<ExamStyle>& aigen_exam_styles() {
  // Built on the first call and kept until the program ends, so references to the list or its
  // entries stay valid. C++ runs this initialisation once even when several threads get here
  // together.
  static const std::vector<ExamStyle> styles = {
      {"", "General", ""},
      {"smsb", "SMSB (Sudan Medical Specialization Board) style",
       "Write like the Sudan Medical Specialization Board (SMSB) exams: single best answer questions with 5 options "
       "(A-E), short clinical or public-health scenarios set in Sudan and similar low-resource settings, testing "
       "application of knowledge rather than recall of trivia."},
      {"usmle", "USMLE style",
       "Write like USMLE: one-best-answer questions with a clinical vignette (age, sex, presentation, findings) and "
       "5 options, asking for the next step, the diagnosis, the mechanism or the most likely finding."},
      {"plab", "PLAB / UK finals style",
       "Write like PLAB / UK medical finals: single best answer with 5 options, practical UK clinical scenarios, "
       "following NICE-style guidance."},
      {"school", "School exam style",
       "Write clear school-level exam questions with simple language and no trick wording."},
      {"university", "University exam style",
       "Write university exam questions that test understanding and application, with a mix of recall and "
       "reasoning."},
  };
  return styles;
}

std::string aigen_exam_questions_prompt(const ExamQuestionRequest& request, std::string_view material) {
  // A count of 0 or below asks for 1 question; there is no upper limit here.
  std::string out = "Write about " + std::to_string(request.count < 2 ? 1 : request.count) +
                    " high-quality exam questions from the study material below";
  if (!request.source_title.empty()) out += " (" + request.source_title + ")";
  out += ".\nQuestion kinds to use (mix them):\n";
  // A named const vector of the same type as request.kinds lets the ?: below give a reference to
  // one of the two, with no copy of the list.
  static const std::vector<std::string> just_mcq = {"mcq"};
  for (const std::string& kind : request.kinds.empty() ? just_mcq : request.kinds) {
    // An id that is no kind has no line to give.
    if (const char* line = kind_line(kind)) {
      out += "- ";
      out += line;
      out += "\n";
    }
  }
  // An id that matches no style adds nothing, just like "General", whose instruction is empty.
  for (const ExamStyle& style : aigen_exam_styles()) {
    if (style.id == request.style && !style.instruction.empty()) out += style.instruction + "\n";
  }
  if (request.difficulty == 0) {
    out += "Mix easy, medium and hard questions.\n";
  } else {
    out += "Difficulty: ";
    // Any value but 0, 1 and 2 comes out as "hard", so 3 and -1 do too.
    out += request.difficulty == 1 ? "easy" : request.difficulty == 2 ? "medium" : "hard";
    out += ".\n";
  }
  // Mixing is the default here as well, but it has to be asked for in words.
  if (!request.bloom.empty()) {
    out += "Cognitive level: mostly " + request.bloom + " (Bloom's taxonomy).\n";
  } else {
    out += "Mix recall with understanding, application and analysis questions.\n";
  }
  if (!request.focus.empty()) out += "Focus: " + request.focus + "\n";
  // Tested for exactly 1, so 2 adds no line. The request puts each case text once in "cases" and
  // lets questions point to it by id, as in the sample reply with "c1".
  if (request.cases == 1)
    out +=
        "Write some questions as case vignettes: put each case once in \"cases\" and let 2-3 questions refer to it "
        "with \"case\".\n";
  if (!request.language.empty()) out += "Write in " + request.language + ".\n";
  out += kRules;
  // The material goes in whole, without a cut to a size; a caller with a long text has to shorten
  // it first.
  out += material;
  return out;
}

// Lists each question as its stem, its answer and, if it has one, its explanation, so the AI sees
// the idea behind the mistake and not just the wording.
std::string aigen_followup_prompt(Store& s, const std::vector<std::string>& question_ids, int32_t count) {
  std::string list;
  for (const std::string& id : question_ids) {
    const json* record = store_get(s, "questions", id);
    // Ids whose question is no longer in the store are passed over.
    if (!record) continue;
    const Question q = question_from_json(*record);
    list += "- " + q.stem + "\n  Answer: " + question_answer_text(q);
    if (!q.explanation.empty()) list += "\n  Why: " + q.explanation;
    list += "\n";
  }
  // Unlike in the exam prompt, the count goes in as passed, so a 0 would be asked for as 0. The
  // sample uses the field names of kRules without the case, Bloom level and source quote, and the
  // list comes last, under its heading.
  return "A student got these questions wrong. Write " + std::to_string(count) +
         " NEW questions that test the same ideas from different angles (not the same questions reworded), so they "
         "really learn them. Use single best answer questions with 4-5 options.\nReply with ONLY JSON: "
         "{\"questions\": [{\"type\": \"mcq\", \"stem\": \"...\", \"options\": [\"...\"], \"answer\": 0, "
         "\"option_explanations\": [\"...\"], \"explanation\": \"...\", \"difficulty\": \"medium\", \"tags\": "
         "[\"...\"]}]}\n\nTHE QUESTIONS THEY GOT WRONG:\n" +
         list;
}
