#include "ai/material/generator.h"
#include "ai/material/screens/material_screens.h"

// Scaffolding: the review dialog is not built yet.
void aigen_review_dialog(AigenState&, App&) {}
