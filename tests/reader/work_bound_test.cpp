// The work of a read on content with nothing to find: binary noise at 1, 8
// and 24 bits, grey noise, bands of random bar-like strokes and stripes one
// or two pixels wide, read at settings that make the reader work hardest. The work is
// counted (State.Work), never timed: it stays within the read's budget of
// so much per pixel of the region, and nothing is reported (no clean read
// even when unconfirmed reads are accepted). A real symbol read on the same
// settings is still found.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "api/call_state.h"
#include "fixtures/painter.h"
#include "zorv32.h"

namespace {

using zorv::State;
using zorv::fixture::Code39Elements;
using zorv::fixture::Paint;
using zorv::fixture::PaintedImage;
using zorv::fixture::Placement;

constexpr uint32_t kWidth = 240, kHeight = 180;

enum class Content { BinaryNoise, GreyNoise, StrokeBands, Stripes };

PaintedImage Hostile(Content content, uint16_t bpp) {
    PaintedImage image(kWidth, kHeight, bpp);
    std::mt19937 random(19);
    switch (content) {
        case Content::BinaryNoise:
            for (uint32_t y = 0; y < kHeight; ++y)
                for (uint32_t x = 0; x < kWidth; ++x) image.Set(x, y, random() & 1);
            break;
        case Content::GreyNoise:   // 8 bits: every grey level
            for (uint32_t y = 0; y < kHeight; ++y)
                for (uint32_t x = 0; x < kWidth; ++x) image.Row(y)[x] = static_cast<uint8_t>(random() >> 24);
            break;
        case Content::StrokeBands:
            for (uint32_t top = 0; top < kHeight; top += 45)
                for (uint32_t x = random() % 8; x < kWidth;) {
                    const uint32_t w = 1 + random() % 7;
                    image.Fill(static_cast<int32_t>(x), static_cast<int32_t>(top), static_cast<int32_t>(x + w),
                               static_cast<int32_t>(top + 40), true);
                    x += w + 1 + random() % 8;
                }
            break;
        case Content::Stripes:
            for (uint32_t x = 0; x < kWidth; x += 2 + random() % 3)
                image.Fill(static_cast<int32_t>(x), 0, static_cast<int32_t>(x + 1 + random() % 2), kHeight, true);
            break;
    }
    return image;
}

struct Settings {
    const char* name;
    uint32_t options;
    uint8_t directions, lineSkip;
    uint16_t traceGap;
};

constexpr Settings kSettings[] = {
    {"defaults", 0, 0x0F, 9, 3},
    {"retries", ZORV_OPT_RETRY_LINES, 0x0F, 9, 3},
    {"retries, unconfirmed, every line, longest gap", ZORV_OPT_RETRY_LINES | ZORV_OPT_UNCONFIRMED, 0x0F, 0,
     0xFFFF},
    {"unconfirmed, every line", ZORV_OPT_UNCONFIRMED, 0x0F, 0, 3},
};

struct Read {
    uint16_t code;
    std::vector<ZorvResultEntry> entries;
};

Read ReadSeveral(PaintedImage& image, const Settings& s) {
    ImageInfo info = image.Info(300);
    BarcodeInfo request;
    ZorvInit32(&request, sizeof request);
    request.Units = ZORV_UNITS_PIXELS;
    request.Operation = ZORV_OP_READ_MANY;
    request.Options = s.options;
    request.Directions = s.directions;
    request.LineSkip = s.lineSkip;
    request.TraceGap = s.traceGap;
    Read read{0, std::vector<ZorvResultEntry>(16)};
    request.ResultArray = read.entries.data();
    request.MaxCount = static_cast<uint32_t>(read.entries.size());
    read.code = Zorv32(&info, &request);
    read.entries.resize(request.ResultCount);
    return read;
}

uint64_t TotalWork() {
    const zorv::ReadWork& w = State.Work;
    return w.scanPixels + w.tracePixels + w.sampledSteps + w.walkSteps + w.lineDecodes;
}

// The budget of a read of the whole image, and what the step under way
// when it is spent may still do: the candidate's two walks across its box
// and the return to the line being decoded.
uint64_t Budget(const PaintedImage& image) {
    return zorv::kWorkFloor + zorv::kWorkPerPixel * uint64_t{image.Width()} * image.Height();
}
uint64_t StepUnderWay(const PaintedImage& image) { return 3 * (uint64_t{image.Width()} + image.Height()); }

TEST(WorkBound, HostileContentStaysWithinTheBudgetAndGivesNothing) {
    const struct {
        const char* name;
        Content content;
        uint16_t bpp;
    } pages[] = {
        {"binary noise, 1 bit", Content::BinaryNoise, 1},   {"binary noise, 8 bits", Content::BinaryNoise, 8},
        {"binary noise, 24 bits", Content::BinaryNoise, 24}, {"grey noise", Content::GreyNoise, 8},
        {"stroke bands", Content::StrokeBands, 8},          {"stripes, 24 bits", Content::Stripes, 24},
    };
    for (const auto& page : pages) {
        PaintedImage image = Hostile(page.content, page.bpp);
        for (const Settings& s : kSettings) {
            SCOPED_TRACE(std::string(page.name) + ", " + s.name);
            const Read read = ReadSeveral(image, s);
            EXPECT_LE(TotalWork(), Budget(image) + StepUnderWay(image));
            const bool unconfirmedAccepted = (s.options & ZORV_OPT_UNCONFIRMED) != 0;
            if (!unconfirmedAccepted) {
                EXPECT_EQ(read.code, ZORV_NOT_FOUND);
                EXPECT_TRUE(read.entries.empty());
            }
            for (const ZorvResultEntry& e : read.entries) EXPECT_EQ(e.Code, ZORV_UNCONFIRMED) << e.Text;
        }
    }
}

// The meter of an ordinary read: a clean symbol costs a small part of the
// budget, and is found at every one of the settings above.
TEST(WorkBound, RealSymbolIsReadAtEverySetting) {
    PaintedImage image(kWidth, kHeight, 8);
    Placement at;
    at.x = 20;
    at.y = 40;
    at.module = 2;
    at.height = 60;
    Paint(image, Code39Elements("WORK"), at);
    for (const Settings& s : kSettings) {
        SCOPED_TRACE(s.name);
        PaintedImage copy = image;
        const Read read = ReadSeveral(copy, s);
        ASSERT_EQ(read.entries.size(), 1u);
        EXPECT_EQ(read.entries[0].Code, ZORV_OK);
        EXPECT_STREQ(read.entries[0].Text, "WORK");
        EXPECT_LT(TotalWork(), Budget(image) / 10);
    }
}

}  // namespace
