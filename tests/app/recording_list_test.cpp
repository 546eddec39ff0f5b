#include "app_environment.h"
