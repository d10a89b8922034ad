// The tool bar's actions of the page tools that tests call directly. Main
// thread only.
#pragma once

#include "docs/screens/docs_state.h"

struct App;

// "Redact a copy": starts the job over a copy of every box; on a start the
// boxes are cleared and the tool goes back to 0, on a refusal both stay.
bool marks_redact_copy(DocsScreenState& s, App& app);
