// Stand-ins for Fit Model's other personalities: none is needed while the
// nonlinear fit is built.
#include "fit/personalities/services.h"
