// Integer line stepping: the error-term walk that moves along the major axis
// on every step and along the minor axis when the error is not negative.
// Used wherever the library walks a line: line sampling, bar tracing and box
// measuring, the line family of the multi-line pass, the quadrilateral fill.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace zorv {

struct LineStep {
    int32_t sx;      // sign of dx (a zero d counts as positive)
    int32_t sy;      // sign of dy
    int32_t major;   // max(|dx|, |dy|)
    int32_t minor;   // min(|dx|, |dy|)
    bool xMajor;     // the major axis is x (|dx| >= |dy|)
    int64_t e;       // error term

    static LineStep Towards(int32_t dx, int32_t dy) {
        LineStep s{};
        s.sx = dx < 0 ? -1 : 1;
        s.sy = dy < 0 ? -1 : 1;
        const int32_t ax = std::abs(dx), ay = std::abs(dy);
        s.xMajor = ax >= ay;
        s.major = s.xMajor ? ax : ay;
        s.minor = s.xMajor ? ay : ax;
        s.e = 2 * int64_t{s.minor} - s.major;
        return s;
    }

    // One step of (x, y).
    void Step(int32_t& x, int32_t& y) {
        if (e < 0) {
            if (xMajor) x += sx; else y += sy;
            e += 2 * int64_t{minor};
        } else {
            x += sx;
            y += sy;
            e += 2 * int64_t{minor} - 2 * int64_t{major};
        }
    }

    // The same step applied to two points at once (a segment moving sideways).
    void Step(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) {
        const int64_t before = e;
        Step(x0, y0);
        const int64_t after = e;
        e = before;
        Step(x1, y1);
        e = after;
    }

    // n steps of Step(x, y) at once, for a walk that has not stepped yet.
    void Advance(int32_t& x, int32_t& y, int64_t n) {
        if (n <= 0) return;
        int32_t unusedX = 0, unusedY = 0;
        Advance(static_cast<uint32_t>(n), x, y, unusedX, unusedY);
    }

    // k steps of Step(x0, y0, x1, y1) at once, in constant time: after k
    // steps the minor axis has moved floor((2 minor k + major) / (2 major))
    // times (every time when major is 0).
    void Advance(uint32_t k, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) {
        uint64_t minorMoves = k;
        if (major != 0) {
            const uint64_t M = uint64_t(major), m = uint64_t(minor);
            const uint64_t q = k / M, r = k % M;   // split so that no product overflows
            minorMoves = m * q + (2 * m * r + M) / (2 * M);
            e = 2 * int64_t{minor} - major + int64_t(2 * m * r) - int64_t(2 * M * (minorMoves - m * q));
        }
        const int32_t majorMoves = int32_t(k), sideMoves = int32_t(minorMoves);
        const int32_t ddx = sx * (xMajor ? majorMoves : sideMoves);
        const int32_t ddy = sy * (xMajor ? sideMoves : majorMoves);
        x0 += ddx;
        y0 += ddy;
        x1 += ddx;
        y1 += ddy;
    }

    // Border values of a walk in this direction inside a width x height image.
    int32_t BorderX(int32_t width) const { return sx < 0 ? 0 : width - 1; }
    int32_t BorderY(int32_t height) const { return sy < 0 ? 0 : height - 1; }
};

}  // namespace zorv
