#include "views/mt4groupsview.h"
