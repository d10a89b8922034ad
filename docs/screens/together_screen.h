// Reading together in the documents screen, the parts its panels are made of:
// the lines they show and the shares they start. Main thread only.
#pragma once

#include <string>

#include "core/json_util.h"
#include "docs/screens/docs_state.h"
#include "groups/together.h"

struct App;

// "Version 1 of 3. 2 notes from the group." for the linked document.
std::string together_count_line(const TogetherState& t);
// A compare row's label: "Version " + v + " - " + by, then ": " + note when
// there is one.
std::string together_version_label(const json& entry);
// Asks for that shared version of the linked document, to compare with it.
bool together_compare_version(DocsScreenState& s, App& app, int32_t version);
// Shares the open document's file with the picked group (share_group), or,
// with new_version, as a new version of its linked document. A file that
// can't be read or is over 40 MiB gets its notice and no request. True when
// the request started.
bool together_share_file(DocsScreenState& s, App& app, bool new_version);
// Asks for the group list now, past any wait after failures.
bool together_ask_groups(DocsScreenState& s, App& app);
