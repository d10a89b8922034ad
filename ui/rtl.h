// The right-to-left text layer: Arabic shaping, text hooks, mirrored layout and
// on-screen selection.
#pragma once

#include "ui/rtl_hooks.h"
#include "ui/rtl_mirror.h"
#include "ui/rtl_select.h"
#include "ui/rtl_shape.h"
