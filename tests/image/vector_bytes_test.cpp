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
    // Two rows compared with the rows before them, as map rows 31 and 32
    // (the second in the next word of each band).
    constexpr uint32_t kStride = 3, kFirstRow = 31;
    Forms::Each([] {
        uint32_t seed = 99;
        for (const uint32_t bandBytes : {8u, 32u, 64u, 192u}) {
            for (uint32_t rowBytes = 1; rowBytes <= 3 * 192 + 17; rowBytes += rowBytes < 80 ? 1 : 13) {
                const uint32_t bands = (rowBytes + bandBytes - 1) / bandBytes;
                for (int trial = 0; trial < 6; ++trial) {
                    SCOPED_TRACE(::testing::Message() << bandBytes << "-byte bands, " << rowBytes << " bytes, trial "
                                                      << trial);
                    // Rows 0, 1, 2 one after the other, each the one before
                    // with no change, one byte (the first or the last) or a few.
                    std::vector<uint8_t> rows(3 * size_t{rowBytes});
                    for (uint32_t i = 0; i < rowBytes; ++i) rows[i] = uint8_t(Next(seed));
                    for (uint32_t r = 1; r < 3; ++r) {
                        uint8_t* row = &rows[size_t{r} * rowBytes];
                        std::memcpy(row, row - rowBytes, rowBytes);
                        const uint32_t changes = (trial + r) % 6 == 0 ? 0 : trial < 3 ? 1 : 1 + Next(seed) % 5;
                        for (uint32_t i = 0; i < changes; ++i) {
                            const uint32_t at = trial == 1 ? 0 : trial == 2 ? rowBytes - 1 : Next(seed) % rowBytes;
                            row[at] = uint8_t(row[at] ^ (1u << Next(seed) % 8));
                        }
                    }
                    std::vector<uint32_t> expected(size_t{bands} * kStride, 0), words = expected;
                    for (uint32_t r = 1; r < 3; ++r) {
                        const uint32_t y = kFirstRow + r - 1;
                        for (uint32_t b = 0; b < bands; ++b) {
                            const size_t start = size_t{r} * rowBytes + b * bandBytes;
                            const uint32_t n = std::min(bandBytes, rowBytes - b * bandBytes);
                            if (std::memcmp(&rows[start], &rows[start - rowBytes], n) != 0)
                                expected[size_t{b} * kStride + y / 32] |= 1u << (y % 32);
                        }
                    }
                    MarkChangedRows(&rows[rowBytes], rowBytes, kFirstRow, 2, rowBytes, bandBytes, words.data(),
                                    kStride);
                    ASSERT_EQ(words, expected);

                    // Copying rows 1 and 2 behind row 0, with and without
                    // padding after each row's bytes: the same bits, every
                    // byte copied, nothing written past them.
                    for (const uint32_t padding : {0u, 3u}) {
                        const size_t stride = rowBytes + padding;
                        std::vector<uint8_t> from(3 * stride), to(3 * stride + 1, 0xA5);
                        for (size_t r = 0; r < 3; ++r) {
                            std::memcpy(&from[r * stride], &rows[r * rowBytes], rowBytes);
                            for (uint32_t i = 0; i < padding; ++i)
                                from[r * stride + rowBytes + i] = uint8_t(Next(seed));
                        }
                        std::memcpy(to.data(), from.data(), stride);
                        std::fill(words.begin(), words.end(), 0);
                        CopyMarkingChangedRows(&to[stride], &from[stride], stride, kFirstRow, 2, rowBytes,
                                               uint32_t(stride), bandBytes, words.data(), kStride);
                        ASSERT_EQ(words, expected) << "padding " << padding;
                        ASSERT_TRUE(std::equal(from.begin(), from.end(), to.begin())) << "padding " << padding;
                        ASSERT_EQ(to[3 * stride], 0xA5) << "padding " << padding;
                    }
                }
            }
        }
    });
}

// A 32 x 32 tile turned: bit j of row i lands in bit i of column j, for a
// single pixel at every place and for random tiles; the words between the
// columns' words are not touched.
TEST(VectorBytes, TilesTurnedAcrossTheirDiagonal) {
    constexpr size_t kStride = 3;
    Forms::Each([] {
        uint32_t seed = 7;
        for (uint32_t k = 0; k < 1024 + 64; ++k) {
            uint32_t rows[32] = {};
            if (k < 1024) {
                rows[k / 32] = 1u << (k % 32);
            } else {
                for (uint32_t& r : rows) r = Next(seed) ^ Next(seed) << 16;
            }
            std::vector<uint32_t> columns(32 * kStride, 0xA5A5A5A5u);
            TransposeBits32(rows, columns.data(), kStride);
            for (uint32_t j = 0; j < 32; ++j) {
                uint32_t want = 0;
                for (uint32_t i = 0; i < 32; ++i) want |= (rows[i] >> j & 1) << i;
                ASSERT_EQ(columns[j * kStride], want) << "tile " << k << ", column " << j;
                for (size_t g = 1; g < kStride; ++g) ASSERT_EQ(columns[j * kStride + g], 0xA5A5A5A5u);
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
