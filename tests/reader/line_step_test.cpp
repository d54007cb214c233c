#include <gtest/gtest.h>

#include <cstdint>

#include "reader/line_step.h"

namespace zorv {
namespace {

// Advance(k) lands where k single steps land, with the same error term, so
// that a walk can go on from there either way.
TEST(LineStep, AdvanceEqualsRepeatedSteps) {
    const struct {
        int32_t dx, dy;
    } directions[] = {{0, 0},  {5, 0},   {0, -5},  {7, 3},    {-7, 3},  {3, 7},   {3, -7},
                      {1, 1},  {-4, -4}, {13, 12}, {100, 1},  {1, 100}, {-2, 9},  {640, -37},
                      {9, 2},  {2, -9},  {-1, 0},  {0, 1},    {1000, 999}};
    for (const auto& d : directions) {
        for (uint32_t k : {0u, 1u, 2u, 3u, 6u, 7u, 12u, 13u, 50u, 641u, 1999u}) {
            LineStep walked = LineStep::Towards(d.dx, d.dy);
            int32_t x0 = 10, y0 = -20, x1 = 300, y1 = 40;
            for (uint32_t i = 0; i < k; ++i) walked.Step(x0, y0, x1, y1);

            LineStep jumped = LineStep::Towards(d.dx, d.dy);
            int32_t a0 = 10, b0 = -20, a1 = 300, b1 = 40;
            jumped.Advance(k, a0, b0, a1, b1);
            SCOPED_TRACE(testing::Message() << "direction " << d.dx << "," << d.dy << ", " << k << " steps");
            EXPECT_EQ(a0, x0);
            EXPECT_EQ(b0, y0);
            EXPECT_EQ(a1, x1);
            EXPECT_EQ(b1, y1);
            EXPECT_EQ(jumped.e, walked.e);
        }
    }
}

}  // namespace
}  // namespace zorv
