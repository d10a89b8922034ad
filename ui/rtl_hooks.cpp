// Placeholder body: the text hooks are being built.
#include "ui/rtl_hooks.h"

void rtl_install_hooks() {}
