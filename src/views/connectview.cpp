#include "views/connectview.h"
