// Until the helper processes are built, both end at once with exit code 0.
#include "focus/helpers/helpers.h"

int companion_main(const std::string&) { return 0; }

int guard_site_main(const std::string&, const std::string&) { return 0; }
