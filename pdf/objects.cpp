// The PDF object reader.
#include "pdf/objects.h"
