// The two fixed prompts of the AI's timetable read; the reply reader expects
// the JSON shape the user prompt asks for. Pure; any thread.
#pragma once

#include <string>

const std::string& timetable_system_prompt();
const std::string& timetable_user_prompt();
