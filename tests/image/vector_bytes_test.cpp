// The byte comparisons in both forms, vector and portable, against their
// definitions: rows of every length around the vector and band sizes, with
// differing bytes at every kind of place.
#include "image/vector_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zorv {
namespace {

struct Forms {
    // Runs `test` once with the vector forms (where the processor has them)
    // and once with the portable ones.
    template <typename Test>
    static void Each(Test test) {
        for (const bool vectors : {true, false}) {
            SCOPED_TRACE(vectors ? "vector form" : "portable form");
            VectorsAllowed = vectors;
            test();
        }
        VectorsAllowed = true;
    }
};

uint32_t Next(uint32_t& seed) {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
}

TEST(VectorBytes, BandsMarkedWhereTheRowsDiffer) {
    constexpr uint32_t kStride = 3, kBit = 1u << 5;
    Forms::Each([] {
        uint32_t seed = 99;
        for (const uint32_t bandBytes : {8u, 32u, 64u, 192u}) {
            for (uint32_t rowBytes = 1; rowBytes <= 3 * 192 + 17; rowBytes += rowBytes < 80 ? 1 : 13) {
                const uint32_t bands = (rowBytes + bandBytes - 1) / bandBytes;
                for (int trial = 0; trial < 6; ++trial) {
                    SCOPED_TRACE(::testing::Message() << bandBytes << "-byte bands, " << rowBytes << " bytes, trial "
                                                      << trial);
                    std::vector<uint8_t> above(rowBytes), row(rowBytes);
                    for (uint8_t& b : above) b = uint8_t(Next(seed));
                    row = above;
                    // No change, one byte, or a few (first and last bytes included).
                    const uint32_t changes = trial == 0 ? 0 : trial < 3 ? 1 : 1 + Next(seed) % 5;
                    for (uint32_t i = 0; i < changes; ++i) {
                        const uint32_t at = trial == 1 ? 0 : trial == 2 ? rowBytes - 1 : Next(seed) % rowBytes;
                        row[at] = uint8_t(row[at] ^ (1u << Next(seed) % 8));
                    }
                    std::vector<uint32_t> expected(size_t{bands} * kStride, 0), words = expected;
                    for (uint32_t b = 0; b < bands; ++b) {
                        const uint32_t start = b * bandBytes, n = std::min(bandBytes, rowBytes - start);
                        if (std::memcmp(&row[start], &above[start], n) != 0) expected[size_t{b} * kStride] = kBit;
                    }
                    MarkChangedBands(row.data(), above.data(), rowBytes, bandBytes, words.data(), kStride, kBit);
                    ASSERT_EQ(words, expected);

                    // Copying: the same bits, the bytes copied, nothing written past them.
                    std::vector<uint8_t> to(rowBytes + 1, 0xA5);
                    std::fill(words.begin(), words.end(), 0);
                    CopyMarkingChangedBands(to.data(), row.data(), above.data(), rowBytes, bandBytes, words.data(),
                                            kStride, kBit);
                    ASSERT_EQ(words, expected);
                    ASSERT_TRUE(std::equal(row.begin(), row.end(), to.begin()));
                    ASSERT_EQ(to[rowBytes], 0xA5);
                }
            }
        }
    });
}

TEST(VectorBytes, SkipStopsAtTheFirstOtherByte) {
    Forms::Each([] {
        for (const uint8_t u : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x7F}}) {
            for (uint32_t length = 0; length <= 70; ++length) {
                for (uint32_t other = 0; other <= length; ++other) {
                    SCOPED_TRACE(::testing::Message() << "byte " << int(u) << ", length " << length << ", other at "
                                                      << other);
                    // One byte past the end differs too: it must not be looked at.
                    std::vector<uint8_t> bytes(length + 1, u);
                    bytes[length] = uint8_t(u ^ 0x80);
                    if (other < length) bytes[other] = uint8_t(u ^ 1);
                    ASSERT_EQ(SkipBytesEqualTo(bytes.data(), bytes.data() + length, u) - bytes.data(),
                              std::ptrdiff_t(other));
                }
            }
        }
    });
}

}  // namespace
}  // namespace zorv
