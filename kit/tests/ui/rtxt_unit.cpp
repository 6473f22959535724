// The resource compiler's language, built into the UI tests so they can
// make resource files in both builds.
#include "../../../tools/rtxt.cpp"
