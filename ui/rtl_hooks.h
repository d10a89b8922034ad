// The text hooks inside the UI library: shaping, translation and right-to-left
// placement of every text it measures or draws, and the text-field hooks.
#pragma once

void rtl_install_hooks();
