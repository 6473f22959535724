// Shared pieces of the probability modules: the program's missing value
// and the largest double less one unit that marks an overflowed result.
#pragma once

#include <stdint.h>

#include "foundation/numhelp.h"
#include "foundation/numtext.h"
#include "numeric/spline.h"

#define PROB_BIG 1.7976931348623155e308
#define PROB_EPS 1.110223024625157e-16
#define PROB_LOG_TINY (-708.3964185)
#define PROB_LOG_HUGE 709.7827129
