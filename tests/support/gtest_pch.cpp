// The object that makes the test programs' precompiled header (cmake/qob.cmake):
// it holds nothing of its own.
