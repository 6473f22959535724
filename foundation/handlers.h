// Handler lists: callback records kept in descending priority order, for
// idle tasks, table and column listeners, axis dependants and node hooks.
//
// A record stores its procedure untyped; each call form calls it with its
// own argument list, so install the procedure cast to HandlerProc and give it
// the signature of the call form that will run it. Arguments are
// pointer-sized, so records and objects may be passed through them.
#pragma once
#include <cstdint>

#include "kit/types.h"

typedef void (*HandlerProc)(void);
typedef int32_t (*HandlerProc2)(intptr_t arg1, intptr_t arg2);                            // hdlCallAll, hdlCallUntil
typedef int32_t (*HandlerProcWith)(intptr_t value, intptr_t arg1, intptr_t arg2);         // hdlCallAllWith
typedef int32_t (*HandlerProcPending)(intptr_t arg1, intptr_t arg2, int32_t a, void *b);  // hdlCallPending

struct HandlerRec {
    HandlerRec *next;
    intptr_t arg1;
    intptr_t arg2;
    HandlerProc proc;
    int32_t priority;
    int32_t pending;
};

struct HandlerList {
    int32_t changeCount;  // kept by the owner: +1 per install, -1 per removal
    HandlerRec *first;
};

HandlerRec *hdlInstall(HandlerRec **list, intptr_t arg1, intptr_t arg2, HandlerProc proc, int32_t priority);
HandlerRec *hdlInstallSelf(HandlerRec **list, intptr_t arg1, HandlerProc proc, int32_t priority);
void hdlDeinstall(HandlerRec **list, HandlerRec *rec);
int32_t hdlCountPriority(HandlerRec *first, int32_t priority);
intptr_t hdlGetArg(HandlerRec *rec, int32_t which);
void hdlCallAll(HandlerRec *first);
void hdlCallAllWith(HandlerRec *first, intptr_t value);
int32_t hdlCallUntil(HandlerRec *first);
int32_t hdlCallPending(HandlerList *list, int32_t a, void *b);
