#include "ui/translate.h"
