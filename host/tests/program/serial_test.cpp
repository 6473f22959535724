// Serial capture from a real port: the end-to-end run (win_serial.sh) backs
// COM<QOB_SERIAL_PORT> with one end of a pseudo-terminal pair and gives the
// other end as QOB_SERIAL_PEER; this test writes readings into the peer and
// finds them in the column. Without the pair it skips.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/hostglobals.h"
#include "host/tests/program/program.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

namespace {
std::string cell(SmdTable *t, SmdVar *v, int32_t row) {
    unsigned char buf[256] = {0};
    smdVarValue(t, v, row, buf);
    return std::string(reinterpret_cast<char *>(buf + 1), buf[0]);
}

void choose(HWND dlg, int id, const char *text) {
    SendDlgItemMessageA(dlg, id, CB_SELECTSTRING, WPARAM(-1), LPARAM(text));
}

bool writePeer(HANDLE peer, const char *text) {
    DWORD n = 0;
    return WriteFile(peer, text, DWORD(std::strlen(text)), &n, nullptr) != 0;
}
}  // namespace

// The settings chosen in the dialog reach the port (win_serial.sh reads
// back from the pseudo-terminal afterwards what one keeps: 4800 baud, odd
// parity, 2 stop bits, RTS/CTS and XON/XOFF), each burst becomes one row
// cut to the column's width less one, and stopping ends the thread by
// itself and frees the port.
TEST(SerialCapture, ReadingsFromThePortFillTheColumnUntilStopped) {
    const char *portText = std::getenv("QOB_SERIAL_PORT"), *peerPath = std::getenv("QOB_SERIAL_PEER");
    if (!progRunning() || !portText || !peerPath) GTEST_SKIP() << "no pseudo-terminal port (win_serial.sh gives one)";
    int port = std::atoi(portText);
    ASSERT_TRUE(port >= 1 && port <= 4);
    HANDLE peer =
        CreateFileA(peerPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(peer, INVALID_HANDLE_VALUE) << peerPath;
    char iniBefore[256] = "", iniAfter[256] = "";
    int16_t hadIni = iniReadRealTimeCapture(iniBefore);

    SmdTable *t = smdNew(1, 0);
    SmdVar *v = smdVarNew(t,
                          reinterpret_cast<const unsigned char *>("\x04"
                                                                  "data"),
                          41, smdCharacter, -1, 0);
    ASSERT_TRUE(v);
    smdAddVar(t, v, -1);
    const int32_t width = smdVarWidth(v) - 1;
    ASSERT_GE(width, 32);
    ASSERT_LT(width, 45);

    char portName[8];
    std::snprintf(portName, sizeof portName, "COM%d", port);
    std::string chosen = portName;
    progAnswerWindow("Communication Settings", [chosen](HWND dlg) {
        choose(dlg, 1050, chosen.c_str());
        choose(dlg, 1051, "4800");
        choose(dlg, 1052, "8");
        SendDlgItemMessageA(dlg, 1053, CB_SETCURSEL, 1, 0);  // ODD
        choose(dlg, 1054, "2");
        CheckDlgButton(dlg, 1055, BST_UNCHECKED);
        CheckDlgButton(dlg, 1056, BST_CHECKED);
        CheckDlgButton(dlg, 1057, BST_CHECKED);
        CheckDlgButton(dlg, 1058, BST_UNCHECKED);
        PostMessageA(dlg, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(commConfigureCapture(t, v), 0);
    EXPECT_FALSE(progAnswerPending());
    // The column's notes keep the settings: COM port, baud, bits, parity, stop bits, switches.
    char notes[64];
    std::snprintf(notes, sizeof notes, "%d,4800,8,1,2,0,1,1,", port);
    const unsigned char *n = smdVarGetNotes(v);
    ASSERT_TRUE(n);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(n + 1), n[0]), notes);
    progPump(300);  // the thread opens and sets up the port

    const std::string longBurst = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijkl";  // 48 bytes
    ASSERT_TRUE(writePeer(peer, "12.5\r"));
    progPump(400);
    ASSERT_TRUE(writePeer(peer, "13.75\r"));
    progPump(400);
    ASSERT_TRUE(writePeer(peer, longBurst.c_str()));
    EXPECT_TRUE(progPump(8000, [t] { return smdGetRowCount(t) >= 3; })) << smdGetRowCount(t) << " rows";
    progPump(300);
    ASSERT_EQ(smdGetRowCount(t), 3);
    EXPECT_EQ(cell(t, v, 0), "12.5\r");
    EXPECT_EQ(cell(t, v, 1), "13.75\r");
    EXPECT_EQ(cell(t, v, 2), longBurst.substr(0, size_t(width)));

    CommCapture *c = commCaptureOfColumn(v);
    ASSERT_TRUE(c);
    HANDLE thread = OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, commCaptureThreadId(c));
    ASSERT_TRUE(thread);
    EXPECT_EQ(WaitForSingleObject(thread, 0), DWORD(WAIT_TIMEOUT));
    commStopCapture(c);
    EXPECT_EQ(commCaptureOfColumn(v), nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "the capture thread is still running";
    DWORD code = 1;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 0u) << "ended by TerminateThread, not by itself";
    CloseHandle(thread);
    // The port is free again, and what arrives now goes nowhere.
    char device[16];
    std::snprintf(device, sizeof device, "\\\\.\\COM%d", port);
    HANDLE again = CreateFileA(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(again, INVALID_HANDLE_VALUE) << "the port stayed open";
    if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
    writePeer(peer, "99\r");
    progPump(400);
    EXPECT_EQ(smdGetRowCount(t), 3);
    // "Make these settings the default" was left unchecked.
    EXPECT_EQ(iniReadRealTimeCapture(iniAfter), hadIni);
    EXPECT_STREQ(iniAfter, iniBefore);
    CloseHandle(peer);
    smdDispose(t);
}
