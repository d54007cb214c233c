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

    // Border values of a walk in this direction inside a width x height image.
    int32_t BorderX(int32_t width) const { return sx < 0 ? 0 : width - 1; }
    int32_t BorderY(int32_t height) const { return sy < 0 ? 0 : height - 1; }
};

}  // namespace zorv
