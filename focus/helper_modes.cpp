// The focus feature is not built yet: both helper processes end at once with
// exit code 0, so a caller that starts them sees a clean end and no window.
#include "focus/helper_modes.h"

int companion_main(const std::string&) { return 0; }

int guard_site_main(const std::string&, const std::string&) { return 0; }
