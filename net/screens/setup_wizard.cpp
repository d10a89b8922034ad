#include "net/screens/setup_wizard.h"
