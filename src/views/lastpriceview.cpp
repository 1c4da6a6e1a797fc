#include "views/lastpriceview.h"
