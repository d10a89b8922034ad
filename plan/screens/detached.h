// The detached worker helper moved below the screens (plan/detached.h), so
// that the calendar exchange's model can start its jobs the same way.
#pragma once

#include "plan/detached.h"
