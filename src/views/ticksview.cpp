#include "views/ticksview.h"
