/*
 * Holds the fixed wording for the AI, each text built once on the first call and returned by
 * reference for the life of the program. The user prompt and timetable_parse_reply form one
 * contract: a key renamed here has to be renamed there too.
 */
#include "plan/timetable/prompts.h"

const std::string& timetable_system_prompt() {
  static const std::string text =
      "You read class timetables (photos, scans, PDFs, text) and copy them out exactly as structured data. You "
      "never invent classes, times or rooms that aren't shown. You answer with JSON only.";
  return text;
}

// The reader drops an entry without "course", "start" or "end", or with neither "day" nor "date",
// and takes times only as HH:MM without am or pm. Since a type that timetable_kinds doesn't list
// is saved as "other", the types named here have to agree with that list.
const std::string& timetable_user_prompt() {
  static const std::string text =
      "Read this weekly class timetable and return every class as JSON in exactly this shape:\n"
      "{\"classes\": [{\"course\": \"<the course>\", \"code\": \"<its code>\", \"type\": \"lecture\", \"day\": "
      "\"<weekday>\", \"start\": \"<HH:MM>\", \"end\": \"<HH:MM>\", \"location\": \"<room>\", \"teacher\": "
      "\"<teacher>\"}, ...one per class],\n"
      " \"warnings\": [\"anything you couldn't read clearly\"]}\n"
      "(\"classes\" lists EVERY class in the timetable, one entry each, with the values read from it.)\n"
      "\n"
      "Rules:\n"
      "- One entry per class per day. A class on Monday and Wednesday is two entries.\n"
      "- \"day\" is the English weekday name (Monday ... Sunday). If the timetable shows dates instead of "
      "weekdays, give \"date\": \"YYYY-MM-DD\" instead.\n"
      "- \"start\" and \"end\" are 24-hour HH:MM. A class spanning several time slots (a merged cell) is one "
      "entry from the first slot's start to the last slot's end.\n"
      "- \"type\" is one of: lecture, lab, tutorial, seminar, clinical, exam, other (practicals are lab).\n"
      "- \"course\" is the course or subject name as written (keep its language). \"code\", \"location\" and "
      "\"teacher\" are \"\" when not shown.\n"
      "- Leave out breaks, lunch, prayer times and empty slots.\n"
      "- If something is unreadable, leave that class out and say so in \"warnings\". Don't guess.\n"
      "- Reply with the JSON only, no other text.";
  return text;
}
