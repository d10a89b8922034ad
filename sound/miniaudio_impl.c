// miniaudio's implementation, compiled once; its configuration comes from the
// vd_miniaudio target.
#define MINIAUDIO_IMPLEMENTATION
#include "miniaudio.h"
