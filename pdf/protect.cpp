// The protected-copy writer.
#include "pdf/protect.h"
