// The whole program running for its tests: WinMain starts it as a user
// would, and once its event loop turns, every test runs from inside that
// loop, with the frame window, the menus and the optional libraries of the
// test's own folder in place.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

// True once the program's loop runs the tests (false: no display).
bool progRunning(void);
// Runs the program's messages and idle handlers for ms milliseconds, or
// until done() answers true; returns done()'s last answer.
bool progPump(DWORD ms, const std::function<bool()> &done = nullptr);
// Answers the next top-level window of this thread whose caption is
// `caption` with act(window), from a timer while a modal loop waits.
void progAnswerWindow(const char *caption, std::function<void(HWND)> act);
// Whether a pending answer is still waiting for its window.
bool progAnswerPending(void);
// A fresh empty folder under the temporary folder, ending in '\'.
std::string progTempFolder(const char *name);
// The text of a file, whole.
std::string progReadFile(const std::string &path);
