// Candidate confirmation and the tracing of a candidate's outline: the
// confirmation bands, the bar traces across lines, the walks across the
// symbol and the box with its margin lines.
#pragma once

#include <cstdint>

#include "api/call_state.h"

namespace zorv {

// The end of a traced bar: for TraceBarUp/Down the bar start x on the row y
// reached; for TraceBarLeft/Right the column x reached and the bar start y
// on it. width is the average bar width (the reference width).
struct BarTrace {
    int32_t x;
    int32_t y;
    uint32_t width;
};

// Looks for the same symbol again in a 10-line band just below (right of)
// the candidate (left, top, width, height), in the direction it was located
// in (FoundDirection); the found values are restored, and CharWidth is the
// larger of the candidate's and the confirming find's.
bool ConfirmBelow(uint32_t left, uint32_t top, uint32_t width, uint32_t height);
bool ConfirmRight(uint32_t left, uint32_t top, uint32_t width, uint32_t height);

// Follows the bar at or after (x0 along the row y0) upwards / downwards
// until TraceGapLimit consecutive rows lack it; the result is the last row
// with a match, or the last row examined when the image ends first.
BarTrace TraceBarUp(uint32_t x0, int64_t y0);
BarTrace TraceBarDown(uint32_t x0, int64_t y0);
// The same across columns, the bar at or after y0 along column x0.
BarTrace TraceBarLeft(int64_t x0, uint32_t y0);
BarTrace TraceBarRight(int64_t x0, uint32_t y0);

// Walks from the middle of P-Q along P-Q turned by a quarter turn until a
// run of CharWidth equal pixels (or the image edge); the distance in steps
// to where the last run began.
uint32_t MeasureAcross(Point p, Point q);
// Moves P and Q together n steps along P-Q turned by a quarter turn,
// stopping before a step that would carry either out of the image.
void ShiftSegment(Point& p, Point& q, int64_t n);

// The read's memo of bar traces (fast form): opened empty at a read's first
// paint (a read that ends at its first candidate pays nothing for it; traces
// repeat when the search meets candidates again after painting others),
// closed after the read.
void OpenTraceMemo();
inline void CloseTraceMemo() {
    State.TraceMemoOpen = 0;
    State.TraceMemoArmed = 0;
}
// Forgets every kept trace whose pixels may lie in the rectangle x1 .. x2 - 1,
// y1 .. y2 - 1: they may have been painted.
void ForgetTraces(int64_t x1, int64_t y1, int64_t x2, int64_t y2);

// From the candidate of the scan-line search to BoxCorners, MarginLines and
// the bounding rectangle (FoundLeft ... FoundHeight), or the fallback
// rectangle when the candidate cannot be confirmed or traced far enough.
void TraceBoxHorizontal();
void TraceBoxVertical();

}  // namespace zorv
