/*
 * Draws one muted line in place of a feature's page.
 */
#include "app/screen.h"

#include "ui/widgets.h"

void app_draw_not_available() { ui_muted_textf("%s", "This part of Vardel Dedur is not available yet."); }
