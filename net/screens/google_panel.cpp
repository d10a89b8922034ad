#include "net/screens/account_panels.h"
