// The resource compiler's language, built into the tests so they can run
// it in both builds.
#include "../../../tools/rtxt.cpp"
