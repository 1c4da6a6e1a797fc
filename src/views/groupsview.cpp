#include "views/groupsview.h"
