// The site-guard process: keeps the hosts-file block in line with the
// saved focus session.
#include "focus/helpers/helper_proc.h"
#include "focus/helpers/helpers.h"

int guard_site_main(const std::string&, const std::string&) { return 0; }
