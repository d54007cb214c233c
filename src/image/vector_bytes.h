// Byte comparisons sixteen bytes at a time, on processors with SSE2 (the
// library is built for any i686, so the vector forms are chosen at run
// time). Every routine has a portable form with the same results.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorv {

// Whether the processor has SSE2, SSSE3 and AVX2 (the last with the
// system's support for its registers), found once when the library is loaded.
extern const bool ProcessorHasSse2, ProcessorHasSsse3, ProcessorHasAvx2;
inline bool VectorsAllowed = true;

// Whether the vector forms run: the processor has SSE2 and `VectorsAllowed`
// is set (only tests clear it, to compare the two forms).
inline bool VectorBytes() { return VectorsAllowed && ProcessorHasSse2; }

// For each of `rows` rows (row i at first + i * rowStride, compared with
// the row one rowStride before it), sets bit (y + i) % 32 of the map word of
// every band of `bandBytes` bytes (8, 32, 64 or 192) in which the rowBytes
// bytes differ; band b's words start at words + b * stride.
void MarkChangedRows(const uint8_t* first, ptrdiff_t rowStride, uint32_t y, uint32_t rows, uint32_t rowBytes,
                     uint32_t bandBytes, uint32_t* words, uint32_t stride);
// Rows y .. y + rows - 1 copied from `from` to `to` (row i at i * stride of
// each, copyBytes long) and marked as MarkChangedRows marks them, comparing
// their first rowBytes bytes (at most copyBytes) with the row copied before
// each, one stride before it in `to`. From and to do not overlap.
void CopyMarkingChangedRows(uint8_t* to, const uint8_t* from, size_t stride, uint32_t y, uint32_t rows,
                            uint32_t rowBytes, uint32_t copyBytes, uint32_t bandBytes, uint32_t* words,
                            uint32_t wordStride);

// Turns a tile of 32 x 32 pixels: bit j of rows[i] becomes bit i of
// columns[j * stride] (i, j below 32). TransposeVector with SSE2, else
// TransposePortable.
void TransposeVector(const uint32_t* rows, uint32_t* columns, size_t stride);
void TransposePortable(const uint32_t* rows, uint32_t* columns, size_t stride);
inline void TransposeBits32(const uint32_t* rows, uint32_t* columns, size_t stride) {
    if (VectorBytes()) TransposeVector(rows, columns, stride);
    else TransposePortable(rows, columns, stride);
}

// The first byte in [p, end) other than u, or end: SkipVector with SSE2,
// else SkipPortable. Inline, as the row scans call it once per run.
const uint8_t* SkipVector(const uint8_t* p, const uint8_t* end, uint8_t u);
const uint8_t* SkipPortable(const uint8_t* p, const uint8_t* end, uint8_t u);
inline const uint8_t* SkipBytesEqualTo(const uint8_t* p, const uint8_t* end, uint8_t u) {
    return VectorBytes() ? SkipVector(p, end, u) : SkipPortable(p, end, u);
}

}  // namespace zorv
