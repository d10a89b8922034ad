// The standard security handler, revision 4 with AES-128.
#include "pdf/security.h"
