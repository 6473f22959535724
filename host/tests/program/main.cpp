// Starts the program and runs the tests from its loop; see program.h.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "host/hostglobals.h"
#include "host/logic/iniprefs.h"
#include "host/tests/program/program.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/menus.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show);

namespace {
bool gRunning, gStarted;
int gResult = 1, gTicks;

struct Answer {
    std::string caption;
    std::function<void(HWND)> act;
    bool pending = false;
} gAnswer;

BOOL CALLBACK findCaption(HWND w, LPARAM found) {
    char text[128] = "";
    GetWindowTextA(w, text, sizeof text);
    if (IsWindowVisible(w) && gAnswer.caption == text) {
        *reinterpret_cast<HWND *>(found) = w;
        return FALSE;
    }
    return TRUE;
}

VOID CALLBACK answerTick(HWND, UINT, UINT_PTR id, DWORD) {
    if (!gAnswer.pending) return;
    HWND w = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findCaption, LPARAM(&w));
    if (!w) return;
    gAnswer.pending = false;
    KillTimer(nullptr, id);
    gAnswer.act(w);
}

int32_t runTests(intptr_t, intptr_t) {
    if (gStarted) return 0;
    gStarted = gRunning = true;
    gResult = RUN_ALL_TESTS();
    appSetLoopOption(0, 1);
    return 0;
}

// The tests go in once start-up has built the menus (it clears the idle
// list first); a program that never gets there is ended.
VOID CALLBACK startTick(HWND, UINT, UINT_PTR id, DWORD) {
    static bool installed;
    if (gStarted) {
        KillTimer(nullptr, id);
        return;
    }
    gTicks++;
    if (!installed && hostFrameWnd && menuHandleAt(menuWindow))
        installed = appAddIdleHandler(0, 0, runTests) != nullptr;
    if (gTicks > 600) {
        std::fprintf(stderr, "the program's event loop never ran\n");
        KillTimer(nullptr, id);
        appSetLoopOption(0, 1);
    }
}

bool haveDisplay(void) {
    HWND w = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (w) DestroyWindow(w);
    return w != nullptr;
}

// The program takes its command line for files to open.
template <typename C>
void dropArgumentsOf(C *c) {
    if (*c == '"') {
        c++;
        while (*c && *c != '"') c++;
        if (*c) c++;
    } else {
        while (*c && *c != ' ' && *c != '\t') c++;
    }
    *c = 0;
}
void dropArguments(void) {
    dropArgumentsOf(GetCommandLineA());
    dropArgumentsOf(GetCommandLineW());
}
}  // namespace

bool progRunning(void) { return gRunning; }

bool progPump(DWORD ms, const std::function<bool()> &done) {
    DWORD end = GetTickCount() + ms;
    for (;;) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        appRunIdleHandlers();
        if (done && done()) return true;
        if (int32_t(GetTickCount() - end) >= 0) return done ? done() : true;
        Sleep(10);
    }
}

void progAnswerWindow(const char *caption, std::function<void(HWND)> act) {
    gAnswer.caption = caption;
    gAnswer.act = std::move(act);
    gAnswer.pending = true;
    // Windows' shortest timer: the answer comes as soon as the window shows,
    // as the headless build's does, so a timed job waits on no user.
    SetTimer(nullptr, 0, USER_TIMER_MINIMUM, answerTick);
}

bool progAnswerPending(void) { return gAnswer.pending; }

std::string progTempFolder(const char *name) {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    char folder[MAX_PATH + 64];
    std::snprintf(folder, sizeof folder, "%sqob-%s-%lu\\", tmp, name, GetCurrentProcessId());
    CreateDirectoryA(folder, nullptr);
    return folder;
}

std::string progReadFile(const std::string &path) {
    std::string s;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char b[4096];
        size_t n;
        while ((n = std::fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
        std::fclose(f);
    }
    return s;
}

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!haveDisplay() || FindWindowA("QOBMainWndClass", nullptr)) {
        // No display, or a copy already runs in this Wine session: each test skips.
        return RUN_ALL_TESTS();
    }
    dropArguments();
    // The stand-in libraries write down what they were asked from the start.
    std::string log = progTempFolder("standin") + "standin.log";
    DeleteFileA(log.c_str());
    SetEnvironmentVariableA("QOB_STANDIN_LOG", log.c_str());
    // No untitled table at start-up (preference bit 0x400), for this run only.
    int16_t pref2 = iniRulesReadInt(&hostWinProfile, "Pref2", 12);
    iniRulesWriteInt(&hostWinProfile, "Pref2", pref2 | 0x400);
    UINT_PTR timer = SetTimer(nullptr, 0, 50, startTick);
    wWinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOWNOACTIVATE);
    KillTimer(nullptr, timer);
    iniRulesWriteInt(&hostWinProfile, "Pref2", pref2);
    if (!gStarted) return 1;
    return gResult;
}
