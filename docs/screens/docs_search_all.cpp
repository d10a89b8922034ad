#include "docs/screens/docs_screen.h"

void docs_search_all(App&, DocsScreenState&) {}
