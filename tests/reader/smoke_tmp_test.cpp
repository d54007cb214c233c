/*
 * Paints the Code 39 text ABCD into a fresh 1-bit image at different angles, edges and cut-offs,
 * reads each with Zorv32 and prints one line per case. Nothing is asserted, so the printed lines
 * are the result.
 */
#include <gtest/gtest.h>
#include "fixtures/painter.h"
#include "zorv32.h"
#include "api/call_state.h"
using namespace zorv;
struct Case { const char* name; uint32_t w, h; int x, y; double angle; uint32_t module, height; uint8_t dirs; };
TEST(ReaderSmokeTmp, Many) {
  // A 0xF mask leaves four direction bits set; rtl, ttb and btt leave one, paired with angles 180,
  // 90 and 270.
  Case cases[] = {
    {"upright", 400, 120, 60, 20, 0, 2, 60, 0xF},
    {"rtl", 400, 120, 60, 20, 180, 2, 60, 0x2},
    {"ttb", 120, 400, 20, 60, 90, 2, 60, 0x4},
    {"btt", 120, 400, 20, 60, 270, 2, 60, 0x8},
    {"tilt3", 400, 160, 60, 20, 3, 3, 80, 0xF},
    {"tilt-3", 400, 160, 60, 20, -3, 3, 80, 0xF},
    {"tilt6", 400, 200, 60, 20, 6, 3, 80, 0xF},
    {"top", 400, 120, 60, 0, 0, 2, 60, 0xF},
    {"bottom", 400, 120, 60, 60, 0, 2, 60, 0xF},
    {"left", 400, 120, 0, 20, 0, 2, 60, 0xF},
    {"right", 250, 120, 60, 20, 0, 2, 60, 0xF},
    {"cuttop", 400, 120, 60, -20, 0, 2, 60, 0xF},
    {"cuttoptilt", 400, 160, 60, -15, -3, 3, 80, 0xF},
    {"cutbottomtilt", 400, 160, 60, 100, 3, 3, 80, 0xF},
    {"vleft", 120, 400, 0, 60, 90, 2, 60, 0xF},
    {"vtop", 120, 400, 20, 0, 90, 2, 60, 0xF},
    {"vtilt", 200, 400, 20, 60, 93, 3, 80, 0xF},
  };
  for (auto& c : cases) {
    fixture::PaintedImage img(c.w, c.h, 1);
    fixture::Placement at; at.x = c.x; at.y = c.y; at.angle = c.angle; at.module = c.module; at.height = c.height;
    fixture::Paint(img, fixture::Code39Elements("ABCD"), at);
    ImageInfo ii = img.Info();
    BarcodeInfo bi; ZorvInit32(&bi, sizeof bi);
    bi.Units = 0; bi.Directions = c.dirs;
    uint16_t r = Zorv32(&ii, &bi);
    // FoundDirection and Votes come from the global State, not from bi, so they must be printed
    // before the next case's read.
    printf("%-14s r=%u text=%s rect %u %u %u %u dir %u votes %u\n", c.name, r, bi.Text, bi.ResultLeft, bi.ResultTop, bi.ResultWidth, bi.ResultHeight, State.FoundDirection, State.Votes[0]);
  }
}
