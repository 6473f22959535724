// Where a test finds the checkout's files and the build's own. The
// checkout's and the build's folders are compiled into one small object of
// each build, not into every test, so the compiler cache serves the tests of
// one tree from any clone of it. QOB_TEST_DATA and the like expand to these.
#pragma once

// The file or folder at rel inside the checkout (inside the build folder for
// qobBuildPath); "" names the folder itself. The text lives as long as the
// program.
const char *qobSourcePath(const char *rel);
const char *qobBuildPath(const char *rel);
