// The evaluation queue's requests and its unlinking.
#include "formula/queue.h"
#include "formula/services.h"
#include "formula/check.h"
#include "formula/eval.h"

// Keeps the records that await evaluation in a list linked through queueLink, in order of arrival,
// with one pending row range per record. A request first runs the correctness and type checks that
// are due, and a failed check or a skip flag ends it before the record is linked. New records join
// at gTail, and gHead is where a reader starts.
static ExprRecord *gHead, *gTail;

ExprRecord *exprQueueHead(void) { return gHead; }
void exprQueueClear(void) { gHead = gTail = nullptr; }

void exprQueueRows(ExprRecord *rec, int32_t first, int32_t end) {
    if (!rec || rec == exprAnnouncingRecord()) return;
    if (rec->nodes && (rec->flags & exprModified)) exprCheckCorrectness(&rec->nodes);
    if (rec->flags & (exprNeedsTypeCheck | exprTypeCheckFailed)) {
        exprTypeCheck(rec);
        exprCycleCheck(rec);
        if (rec->flags & exprTypeCheckFailed) {
            rec->flags &= ~exprSkipNextQueue;
            return;
        }
    }
    if (rec->flags & exprSkipNextQueue) {
        rec->flags &= ~(exprNeedsTypeCheck | exprSkipNextQueue);
        return;
    }
    exprNoteQueueRequest();
    if (rec->queued) {
        // One range is kept, so it can take in rows nobody named: 2 to 5 pending plus a request
        // for 8 to 10 gives 2 to 10.
        if (first < rec->firstPending) rec->firstPending = first;
        if (end > rec->endPending) rec->endPending = end;
        return;
    }
    rec->firstPending = first;
    rec->endPending = end;
    rec->queued = 1;
    rec->queueLink = nullptr;
    if (gTail) gTail->queueLink = rec;
    else gHead = rec;
    gTail = rec;
}

int32_t exprQueueAll(ExprRecord *rec) {
    exprQueueRows(rec, 0, rec && rec->table ? smdGetRowCount(rec->table) : 0);
    return -1;
}

void exprDequeue(ExprRecord *rec) { exprQueueRemove(rec); }

// Takes a record off the queue wherever it stands.
void exprQueueRemove(ExprRecord *rec) {
    if (!rec || !rec->queued) return;
    ExprRecord *prev = nullptr;
    for (ExprRecord *r = gHead; r; prev = r, r = r->queueLink) {
        if (r != rec) continue;
        if (prev) prev->queueLink = r->queueLink;
        else gHead = r->queueLink;
        // When the last record leaves, its predecessor becomes the tail; a lone record leaves both
        // ends null.
        if (gTail == r) gTail = prev;
        break;
    }
    rec->queueLink = nullptr;
    rec->queued = 0;
}
