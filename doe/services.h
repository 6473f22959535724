// Design of experiments: what the rest of the program sees of the design
// window, its generators and the design search engine.
#pragma once
#include <cstdint>

#include "doe/search.h"
#include "doe/zarith.h"
