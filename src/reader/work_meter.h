// The work meter of a read: every kind of work the reader does is counted
// (State.Work) and charged against one budget per read (State.WorkLeft), in
// proportion to the pixels of the region searched. Once the budget is spent
// every search, trace and decode ends as if it had found nothing, so that no
// content can make a read cost more than a fixed multiple of a plain scan.
// Both forms of the hot paths charge the same work at the same points.
#pragma once

#include <cstdint>

#include "api/call_state.h"

namespace zorv {

// Charges `units` of work about to be done, counted in `counter`; false
// when fewer are left: the work is not to be done, and nothing is left.
inline bool ChargeWork(uint64_t& counter, uint64_t units) {
    if (State.WorkLeft < units) {
        State.WorkLeft = 0;
        return false;
    }
    State.WorkLeft -= units;
    counter += units;
    return true;
}

// Counts work that is done whatever is left (what leaves the reader's state
// whole, or finishes a step under way); what it takes beyond the budget is
// not taken from the next work.
inline void CountWork(uint64_t& counter, uint64_t units) {
    counter += units;
    State.WorkLeft -= State.WorkLeft < units ? State.WorkLeft : units;
}

inline bool WorkSpent() { return State.WorkLeft == 0; }

// The work counted since `before` was taken.
inline ReadWork WorkSince(const ReadWork& before) {
    const ReadWork& w = State.Work;
    return {w.scanPixels - before.scanPixels, w.tracePixels - before.tracePixels, w.sampledSteps - before.sampledSteps,
            w.walkSteps - before.walkSteps, w.lineDecodes - before.lineDecodes};
}

// Charges again, as done, work a step whose outcome is known charged before:
// `charged` units of the budget, counted as `work`.
inline void ReplayWork(uint64_t charged, const ReadWork& work) {
    State.WorkLeft -= charged;
    State.Work.scanPixels += work.scanPixels;
    State.Work.tracePixels += work.tracePixels;
    State.Work.sampledSteps += work.sampledSteps;
    State.Work.walkSteps += work.walkSteps;
    State.Work.lineDecodes += work.lineDecodes;
}

// The steps of a sampled line from (x0, y0) to (x1, y1).
inline uint64_t LineSteps(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
    const uint64_t ax = static_cast<uint64_t>(dx < 0 ? -dx : dx), ay = static_cast<uint64_t>(dy < 0 ? -dy : dy);
    return ax > ay ? ax : ay;
}

// The budget of a read of a region of `pixels` pixels, and the meter reset.
inline void StartWork(uint64_t pixels) {
    State.Work = {};
    State.WorkLeft = kWorkFloor + kWorkPerPixel * pixels;
}

// Outside a read nothing is limited.
inline void EndWork() { State.WorkLeft = UINT64_MAX; }

}  // namespace zorv
