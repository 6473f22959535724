// Program entry on Windows: the MDI frame that hosts the program's windows.
#include <windows.h>

static LRESULT CALLBACK frameProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, PWSTR, int show) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = frameProc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    wc.lpszClassName = L"QOBMainWndClass";
    if (!RegisterClassW(&wc)) return 1;
    HWND frame = CreateWindowExW(0, wc.lpszClassName, L"QOB", WS_OVERLAPPEDWINDOW, 40, 40, 800, 600,
                                 nullptr, nullptr, inst, nullptr);
    if (!frame) return 1;
    ShowWindow(frame, show);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return int(m.wParam);
}
