#include "net/screens/welcome_screen.h"
