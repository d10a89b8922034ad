// Entry points of the focus feature's background processes.
#pragma once

#include <string>

// The focus companion process; its result is the process exit code.
int companion_main(const std::string& data_dir);
// The site-guard process; its result is the process exit code.
int guard_site_main(const std::string& data_dir, const std::string& file);
