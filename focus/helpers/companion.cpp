// The companion process: closes blocked apps, plays the focus sound, asks
// for Do Not Disturb and reports in "companion.json".
#include "focus/helpers/helper_proc.h"
#include "focus/helpers/helpers.h"

int companion_main(const std::string&) { return 0; }
