// A mail library of our own for the tests: it sends nothing and writes
// down each call and the message it was given.
#include "record.h"

#include <mapi.h>

#include <cstdio>

static HMODULE gSelf;
// The one session handle MAPILogon gives out; the other two calls compare theirs with it.
static const LHANDLE kSession = 0x5157;

// Keeps the module handle, from which the log's folder is found when QOB_STANDIN_LOG gives no
// usable path.
BOOL WINAPI DllMain(HINSTANCE self, DWORD why, LPVOID) {
    if (why == DLL_PROCESS_ATTACH) gSelf = self;
    return TRUE;
}

extern "C" __declspec(dllexport) ULONG WINAPI
    MAPILogon(ULONG_PTR, LPSTR profile, LPSTR, FLAGS flags, ULONG, LPLHANDLE session) {
    // standinRecord takes only text, so the number is printed first.
    char f[16];
    std::snprintf(f, sizeof f, "%lu", flags);
    standinRecord(gSelf, "logon profile=%s flags=%s", profile, f);
    *session = kSession;
    return SUCCESS_SUCCESS;
}

extern "C" __declspec(dllexport) ULONG WINAPI MAPILogoff(LHANDLE session, ULONG_PTR, FLAGS, ULONG) {
    // A foreign handle shows in the log but is still answered with success.
    standinRecord(gSelf, "logoff %s", session == kSession ? "same session" : "other session");
    return SUCCESS_SUCCESS;
}

extern "C" __declspec(dllexport) ULONG WINAPI
    MAPISendMail(LHANDLE session, ULONG_PTR, lpMapiMessage m, FLAGS flags, ULONG) {
    // A wrong session or a null message is refused before anything is logged.
    if (session != kSession || !m) return MAPI_E_INVALID_SESSION;
    char n[96];
    std::snprintf(n, sizeof n, "flags=%lu message-flags=%lu recipients=%lu files=%lu", flags, m->flFlags,
                  m->nRecipCount, m->nFileCount);
    standinRecord(gSelf, "send %s%s", n, "");
    standinRecord(gSelf, "subject=[%s] note=[%s]", m->lpszSubject, m->lpszNoteText);
    standinRecord(gSelf, "date=[%s] type=[%s]", m->lpszDateReceived, m->lpszMessageType);
    // The originator is optional: without one, its line is missing from the log.
    if (m->lpOriginator) {
        char c[16];
        std::snprintf(c, sizeof c, "%lu", m->lpOriginator->ulRecipClass);
        standinRecord(gSelf, "originator=[%s] class=%s", m->lpOriginator->lpszName, c);
    }
    return SUCCESS_SUCCESS;
}
