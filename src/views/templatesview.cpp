#include "views/templatesview.h"
