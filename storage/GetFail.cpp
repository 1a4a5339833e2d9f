#include "GetFail.h"
