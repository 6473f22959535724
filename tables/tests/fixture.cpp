// The data table tests' fixture (allocator, alerts with the program's
// resource file, small table builders), shared rather than copied.
#include "table/tests/tbltest.cpp"
