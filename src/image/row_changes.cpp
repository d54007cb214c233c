// The row-change map: built with one comparison of each row with the row
// before (band by band only where the whole rows differ).
#include "image/row_changes.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "api/call_state.h"
#include "image/class_plane.h"
#include "image/colour.h"
#include "image/hot_paths.h"
#include "image/row_edges.h"
#include "image/vector_bytes.h"
#include "zorv32.h"

namespace zorv {

namespace {

uint32_t RowBytes() { return static_cast<uint32_t>((uint64_t{State.ImageWidth} * State.ImageBpp + 7) / 8); }

uint32_t Bands() { return (State.ImageWidth + kRowChangeBand - 1) / kRowChangeBand; }

const uint8_t* Row(uint32_t y) { return State.ImageBits + static_cast<ptrdiff_t>(int64_t{y} * State.ImageStride); }

void SetBit(uint32_t band, uint32_t y, bool on) {
    uint32_t& w = State.RowChangeWords[size_t{band} * State.RowChangeStride + y / 32];
    const uint32_t bit = 1u << (y % 32);
    w = on ? (w | bit) : (w & ~bit);
}

// An empty map for the image; false when the image can have none.
bool ClearRowChanges() {
    const uint32_t bpp = State.ImageBpp;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) return false;
    const uint32_t bands = Bands(), stride = (State.ImageHeight + 31) / 32;
    if (bands == 0 || stride == 0 || uint64_t{bands} * stride > kRowChangeWords) return false;
    State.RowChangeStride = stride;
    std::memset(State.RowChangeWords, 0, size_t{bands} * stride * sizeof(uint32_t));
    return true;
}

uint32_t BandBytes() { return kRowChangeBand * State.ImageBpp / 8; }

// Row 0's bits: it always differs.
void MarkFirstRow(uint32_t bands) {
    for (uint32_t b = 0; b < bands; ++b) SetBit(b, 0, true);
}

// ---- Turned column bands (1-bit images) ----
// A column walked down the image touches a new cache line at every row it
// visits, and the search asks for several columns of the same band (a
// search's columns, the ten beside a candidate, the same columns again after
// each candidate). So the 32 columns of a band are turned into rows once,
// a tile of 32 x 32 pixels at a time, and kept: each column's list is then
// read from its own words as a row's is. Masking turns its tiles again.

constexpr uint32_t kTurnedBand = 32;
static_assert(kRowChangeBand % kTurnedBand == 0);

// Band b's 32 pixels of row y as a word, its first byte lowest; bytes past
// the row's end read 0.
uint32_t BandWord(uint32_t band, uint32_t y) { return BitRowWord(Row(y), int64_t{band} * 4, RowBytes(), true); }

// Forgets every turned band, for a map just built.
void ResetColumnTiles() {
    const uint64_t words = uint64_t{kTurnedBand} * State.RowChangeStride;
    State.ColumnTileSlotCount =
        static_cast<uint32_t>(std::min<uint64_t>(kColumnTileSlots, words != 0 ? kColumnTileWords / words : 0));
    std::memset(State.ColumnTileBand, 0, sizeof State.ColumnTileBand);
    std::memset(State.ColumnTileOwner, 0, sizeof State.ColumnTileOwner);
}

uint32_t* SlotWords(uint32_t slot) {
    return State.ColumnTiles + size_t{slot} * kTurnedBand * State.RowChangeStride;
}

// Tile w of a band (rows 32 w .. 32 w + 31) turned into the band's column
// words: a row whose bit in the map is clear repeats the row before, which
// for the tile's first row is `before`. Returns the tile's last row.
// A tile whose rows all repeat the row before (`fill` its columns' words,
// made for `filled`) takes those words.
struct TileFill {
    uint32_t filled = 0;
    uint32_t fill[kTurnedBand] = {};
};

uint32_t TurnTile(uint32_t band, uint32_t w, uint32_t before, uint32_t* columns, TileFill& repeat) {
    const uint32_t stride = State.RowChangeStride;
    uint32_t bits = State.RowChangeWords[size_t{band * kTurnedBand / kRowChangeBand} * stride + w];
    if (bits == 0) {
        if (repeat.filled != before) {
            for (uint32_t j = 0; j < kTurnedBand; ++j) repeat.fill[j] = 0u - (before >> j & 1);
            repeat.filled = before;
        }
        uint32_t* out = columns + w;
#pragma GCC unroll 32
        for (uint32_t j = 0; j < kTurnedBand; ++j) out[size_t{j} * stride] = repeat.fill[j];
        return before;
    }
    uint32_t rows[32];
    uint32_t i = 0, row = before;
    for (; bits != 0; bits &= bits - 1) {
        const uint32_t p = static_cast<uint32_t>(std::countr_zero(bits));
        for (; i < p; ++i) rows[i] = row;
        row = BandWord(band, w * 32 + p);
        rows[i++] = row;
    }
    for (; i < 32; ++i) rows[i] = row;
    TransposeBits32(rows, columns + w, stride);
    return row;
}

// Work estimates, in instructions: turning a band costs about kRepeatedTile
// per tile of repeated rows, kChangedTile per other tile and kTurnedRow per
// row it loads; a column walked on the map about 20 per row it visits, but
// its loads do not wait on each other, so it is counted at half that.
constexpr uint32_t kWalkedRow = 10, kRepeatedTile = 60, kChangedTile = 400, kTurnedRow = 25;

// The column words of band b when they are kept or worth turning now, else
// null (the column is then walked on the map). A band is turned once the
// walks of its columns since it took its slot would have paid for turning
// it: the columns a search asks for share their bands only sometimes, and a
// band of a page's blank margin costs more to turn than a walk of a column
// that visits few rows.
const uint32_t* TurnedBand(uint32_t band, uint32_t length) {
    const uint32_t slots = State.ColumnTileSlotCount;
    if (slots == 0) return nullptr;
    const uint32_t slot = band % slots;
    uint32_t* const columns = SlotWords(slot);
    if (State.ColumnTileBand[slot] == band + 1) return columns;
    const uint32_t stride = State.RowChangeStride;
    if (State.ColumnTileOwner[slot] != band + 1) {
        // The band's estimates, from its map as it is now.
        const uint32_t* const words = State.RowChangeWords + size_t{band * kTurnedBand / kRowChangeBand} * stride;
        uint32_t visited = 0, changed = 0;
        for (uint32_t w = 0; w < stride; ++w) {
            visited += BitCount(words[w]);
            changed += words[w] != 0;
        }
        State.ColumnTileOwner[slot] = band + 1;
        State.ColumnTileSpent[slot] = 0;
        State.ColumnTileVisited[slot] = visited;
        State.ColumnTileCost[slot] = kRepeatedTile * (stride - changed) + kChangedTile * changed + kTurnedRow * visited;
    }
    const uint64_t walk = uint64_t{kWalkedRow} * State.ColumnTileVisited[slot] * length / (uint64_t{stride} * 32);
    uint32_t& spent = State.ColumnTileSpent[slot];
    if (spent + walk < State.ColumnTileCost[slot]) {
        spent += static_cast<uint32_t>(walk);
        return nullptr;
    }
    uint32_t before = 0;
    TileFill repeat;
    for (uint32_t w = 0; w < stride; ++w) before = TurnTile(band, w, before, columns, repeat);
    State.ColumnTileBand[slot] = band + 1;
    return columns;
}

// The kept bands' tiles over rows y1 .. y2 of columns x1 .. x2 - 1 turned
// again, after their pixels were painted (the map already up to date).
void TurnPaintedTiles(uint32_t x1, uint32_t x2, uint32_t y1, uint32_t y2) {
    const uint32_t slots = State.ColumnTileSlotCount;
    if (slots == 0) return;
    for (uint32_t band = x1 / kTurnedBand; band <= (x2 - 1) / kTurnedBand; ++band) {
        const uint32_t slot = band % slots;
        if (State.ColumnTileBand[slot] != band + 1) continue;
        uint32_t before = y1 >= 32 ? BandWord(band, y1 / 32 * 32 - 1) : 0;
        TileFill repeat;
        for (uint32_t w = y1 / 32; w <= y2 / 32; ++w) before = TurnTile(band, w, before, SlotWords(slot), repeat);
    }
}

}  // namespace

bool UseRowChanges() {
    if (State.RowChanges == kRowChangesBuilt) return true;
    if (State.RowChanges != kRowChangesAllowed) return false;
    State.RowChanges = kRowChangesNone;
    if (!ClearRowChanges()) return false;
    MarkFirstRow(Bands());
    WholePlane();
    if (State.ImageHeight > 1)
        MarkChangedRows(Row(1), State.ImageStride, 1, State.ImageHeight - 1, RowBytes(), BandBytes(),
                        State.RowChangeWords, State.RowChangeStride);
    ResetColumnTiles();
    State.RowChanges = kRowChangesBuilt;
    return true;
}

void CopyImage(uint8_t* copy, uint64_t used, bool mapRows) {
    const uint8_t* const from = State.ImageBits;
    State.ImageBits = copy;
    State.RowChanges = kRowChangesNone;
    // A read of every symbol ends with a search that finds none, over the
    // columns too when they are scanned: the map will be wanted, and each
    // row is compared while it is still in the cache from its copying.
    const bool build = mapRows && FastPaths() && State.Operation == ZORV_OP_READ_MANY &&
                       (State.Directions & 0xC) != 0 && used != 0 && ClearRowChanges();
    if (!build) {
        std::memcpy(copy, from, static_cast<size_t>(used));
        return;
    }
    // Each row's pixels copied and compared in one pass, its padding copied
    // as well; the last row ends at its pixels.
    const uint32_t stride = static_cast<uint32_t>(State.ImageStride);
    const uint32_t rowBytes = RowBytes(), height = State.ImageHeight;
    std::memcpy(copy, from, static_cast<size_t>(std::min<uint64_t>(stride, used)));
    MarkFirstRow(Bands());
    if (height > 2)
        CopyMarkingChangedRows(copy + stride, from + stride, stride, 1, height - 2, rowBytes, stride, BandBytes(),
                               State.RowChangeWords, State.RowChangeStride);
    if (height > 1) {
        const size_t last = size_t{height - 1} * stride;
        CopyMarkingChangedRows(copy + last, from + last, stride, height - 1, 1, rowBytes, rowBytes, BandBytes(),
                               State.RowChangeWords, State.RowChangeStride);
    }
    ResetColumnTiles();
    State.RowChanges = kRowChangesBuilt;
}

void UpdateRowChanges(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    if (State.RowChanges != kRowChangesBuilt) return;
    const int64_t width = State.ImageWidth, height = State.ImageHeight;
    // Pixels painted in the padding at the end of a row share the last band.
    x1 = std::clamp<int64_t>(x1, 0, width - 1);
    x2 = std::clamp<int64_t>(x2, x1 + 1, width);
    y1 = std::clamp<int64_t>(y1, 0, height - 1);
    y2 = std::clamp<int64_t>(y2, y1, height - 1);
    const uint32_t firstBand = static_cast<uint32_t>(x1 / kRowChangeBand);
    const uint32_t lastBand = static_cast<uint32_t>((x2 - 1) / kRowChangeBand);
    const uint32_t bandBytes = BandBytes();
    const uint32_t start = firstBand * bandBytes;
    const uint32_t length = std::min((lastBand + 1) * bandBytes, RowBytes()) - start;
    // The bits of rows y1 .. y2 cleared in every band, a word at a time, then
    // set again where a row differs from the row before (row 0 always does).
    const uint32_t from = static_cast<uint32_t>(y1), to = static_cast<uint32_t>(y2);
    for (uint32_t b = firstBand; b <= lastBand; ++b) {
        uint32_t* const words = State.RowChangeWords + size_t{b} * State.RowChangeStride;
        for (uint32_t w = from / 32; w <= to / 32; ++w) {
            uint32_t keep = 0;
            if (w == from / 32) keep |= (1u << (from % 32)) - 1;
            if (w == to / 32 && to % 32 != 31) keep |= ~0u << (to % 32 + 1);
            words[w] &= keep;
        }
        if (from == 0) words[0] |= 1;
    }
    const uint32_t first = std::max(from, 1u);
    if (first <= to)
        MarkChangedRows(Row(first) + start, State.ImageStride, first, to - first + 1, length, bandBytes,
                        State.RowChangeWords + size_t{firstBand} * State.RowChangeStride, State.RowChangeStride);
    if (State.ImageBpp == 1)
        TurnPaintedTiles(static_cast<uint32_t>(x1), static_cast<uint32_t>(x2), from, to);
}

namespace {

// The class of column x's pixel on a row, for one depth.
template <uint32_t Bpp>
struct ColumnPixel {
    const uint8_t* column;   // the column's byte on row 0
    uint32_t stride;         // row offsets wrap as the row addresses do
    uint8_t mask;
    uint32_t zeroIsBar;
    const uint8_t* nibbles;
    const uint8_t* palette;
    uint32_t bar, space;
    // 24 bits: the last colour classified and its class, as ColumnEdges
    // keeps them (a column's pixels mostly repeat the colours before).
    uint32_t lastColour = 0xFFFFFFFFu, lastClass = 0;

    explicit ColumnPixel(uint32_t x)
        : column(State.ImageBits + static_cast<size_t>(uint64_t{x} * Bpp / 8)),
          stride(static_cast<uint32_t>(State.ImageStride)),
          mask(State.LsbFirst ? uint8_t(0x01 << (x & 7)) : uint8_t(0x80 >> (x & 7))),
          zeroIsBar(State.ZeroIsBar ? 1u : 0u),
          nibbles((x & 1) ? State.SecondPixelClass : State.FirstPixelClass),
          palette(State.PaletteClass),
          bar(State.BarColor),
          space(State.SpaceColor) {}

    uint32_t operator()(uint32_t y) {
        const uint8_t* px = column + static_cast<ptrdiff_t>(y * stride);
        if constexpr (Bpp == 1) {
            return uint32_t((*px & mask) != 0) ^ zeroIsBar;
        } else if constexpr (Bpp == 4) {
            return nibbles[*px];
        } else if constexpr (Bpp == 8) {
            return palette[*px];
        } else {
            const uint32_t colour = uint32_t{px[2]} << 16 | uint32_t{px[1]} << 8 | px[0];
            if (colour != lastColour) {
                lastClass = IsBarColour(colour, bar, space);
                lastColour = colour;
            }
            return lastClass;
        }
    }
};

// The set bits first .. last of a band's words, visited in ascending (or
// descending) order; visit(row) returns false to stop.
template <typename Visit>
bool ForSetBits(const uint32_t* words, uint32_t first, uint32_t last, bool ascending, Visit visit) {
    const auto masked = [&](uint32_t w) {
        uint32_t bits = words[w];
        if (w == first / 32) bits &= ~0u << (first % 32);
        if (w == last / 32 && last % 32 != 31) bits &= (2u << (last % 32)) - 1;
        return bits;
    };
    if (ascending) {
        for (uint32_t w = first / 32; w <= last / 32; ++w) {
            for (uint32_t bits = masked(w); bits != 0; bits &= bits - 1)
                if (!visit(w * 32 + static_cast<uint32_t>(std::countr_zero(bits)))) return false;
        }
        return true;
    }
    for (uint32_t w = last / 32 + 1; w-- > first / 32;) {
        for (uint32_t bits = masked(w); bits != 0;) {
            const uint32_t b = 31 - static_cast<uint32_t>(std::countl_zero(bits));
            bits &= ~(1u << b);
            if (!visit(w * 32 + b)) return false;
        }
    }
    return true;
}

// The first word from w on of a band's `count` map words that has a bit set,
// or count. Most words of a band are empty: runs of them are passed over a
// vector at a time.
inline uint32_t NextChangedWord(const uint32_t* words, uint32_t w, uint32_t count) {
    if (words[w] != 0) return w;
    const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(words);
    return static_cast<uint32_t>(SkipBytesEqualTo(bytes + size_t{w} * 4, bytes + size_t{count} * 4, 0) - bytes) / 4;
}

// Word w's bits of rows below length.
inline uint32_t RowsBelow(uint32_t bits, uint32_t w, uint32_t length) {
    return length - w * 32 < 32 ? bits & ((1u << (length - w * 32)) - 1) : bits;
}

// MapColumn of a 1-bit column: the raw bit of each visited row compared
// with the one before (the pixel before row 0 reads as space), and while the
// list has room for a whole word of rows, no check of its end per row. A
// word whose 32 rows all changed (a noisy band) is walked row by row.
uint32_t MapBitColumn(uint32_t x, uint32_t length, uint32_t* list) {
    const uint32_t* words = State.RowChangeWords + size_t{x / kRowChangeBand} * State.RowChangeStride;
    const uint8_t* const column = State.ImageBits + x / 8;
    const uint32_t stride = static_cast<uint32_t>(State.ImageStride);
    const uint32_t shift = State.LsbFirst ? x & 7 : 7 - (x & 7);
    uint32_t* out = list + 1;
    uint32_t* const limit = list + 1 + kEdgeMaxTransitions;
    uint32_t previous = State.ZeroIsBar ? 1u : 0u;
    const auto row = [&](uint32_t y) {
        const uint32_t c = uint32_t(column[static_cast<ptrdiff_t>(y * stride)] >> shift) & 1;
        *out = y;
        out += c ^ previous;
        previous = c;
    };
    list[0] = 0;
    const uint32_t count = (length + 31) / 32;
    for (uint32_t w = 0; w < count && (w = NextChangedWord(words, w, count)) < count; ++w) {
        uint32_t bits = RowsBelow(words[w], w, length);
        const uint32_t y0 = w * 32;
        if (limit - out > 32) {
            if (bits == ~0u) {
                for (uint32_t y = y0; y < y0 + 32; ++y) row(y);
            } else {
                for (; bits != 0; bits &= bits - 1) row(y0 + static_cast<uint32_t>(std::countr_zero(bits)));
            }
            continue;
        }
        for (; bits != 0; bits &= bits - 1) {
            row(y0 + static_cast<uint32_t>(std::countr_zero(bits)));
            if (out == limit) return uint32_t(CloseEdges(out, length) - list);
        }
    }
    return uint32_t(CloseEdges(out, length) - list);
}

// The list of a 1-bit column from its turned band: the band's words of the
// column read as a row of pixels, bit 0 first; MapBitColumn where no band
// fits.
uint32_t TurnedColumn(uint32_t x, uint32_t length, uint32_t* list) {
    const uint32_t* const columns = TurnedBand(x / kTurnedBand, length);
    if (columns == nullptr) return MapBitColumn(x, length, list);
    const uint32_t j = State.LsbFirst ? x % kTurnedBand : (x % kTurnedBand) ^ 7;
    return BitRowEdges(reinterpret_cast<const uint8_t*>(columns + size_t{j} * State.RowChangeStride), 0, list,
                       length, State.ZeroIsBar ? 1 : 0, 1);
}

// The column's EdgeList over rows 0 .. length - 1 (length at least 1) for
// one depth: the class of its pixel on each row whose bit is set.
template <uint32_t Bpp>
uint32_t MapColumn(uint32_t x, uint32_t length, uint32_t* list) {
    const uint32_t* words = State.RowChangeWords + size_t{x / kRowChangeBand} * State.RowChangeStride;
    ColumnPixel<Bpp> pixel(x);
    uint32_t* out = list + 1;
    uint32_t* const limit = list + 1 + kEdgeMaxTransitions;
    uint32_t s = 0;
    list[0] = 0;
    const uint32_t count = (length + 31) / 32;
    for (uint32_t w = 0; w < count && (w = NextChangedWord(words, w, count)) < count; ++w) {
        for (uint32_t bits = RowsBelow(words[w], w, length); bits != 0; bits &= bits - 1) {
            const uint32_t y = w * 32 + static_cast<uint32_t>(std::countr_zero(bits));
            const uint32_t c = pixel(y);
            *out = y;
            out += c ^ s;
            s = c;
            if (out == limit) return uint32_t(CloseEdges(out, length) - list);
        }
    }
    return uint32_t(CloseEdges(out, length) - list);
}

// The EdgeList of `length` pixels of column x from row y down (or up) for
// one depth, from the map: the class of the first pixel, then only the rows
// where the column can change. Going down, row r can differ from row r - 1
// only when its bit is set; going up, row r - 1 from row r likewise.
template <uint32_t Bpp>
uint32_t MapStretch(uint32_t x, uint32_t y, uint32_t length, bool up, uint32_t* list) {
    const uint32_t* words = State.RowChangeWords + size_t{x / kRowChangeBand} * State.RowChangeStride;
    ColumnPixel<Bpp> pixel(x);
    uint32_t* out = list + 1;
    uint32_t* const limit = list + 1 + kEdgeMaxTransitions;
    list[0] = 0;
    uint32_t s = pixel(y);
    *out = 0;
    out += s;   // a bar on the first pixel
    if (length > 1 && out != limit) {
        const auto at = [&](uint32_t position, uint32_t row) {
            const uint32_t c = pixel(row);
            *out = position;
            out += c ^ s;
            s = c;
            return out != limit;
        };
        if (up) {
            ForSetBits(words, y + 2 - length, y, false, [&](uint32_t r) { return at(y - r + 1, r - 1); });
        } else {
            ForSetBits(words, y + 1, y + length - 1, true, [&](uint32_t r) { return at(r - y, r); });
        }
    }
    return uint32_t(CloseEdges(out, length) - list);
}

}  // namespace

uint32_t ColumnEdgesByRowChanges(uint32_t x, uint32_t length, uint32_t* list) {
    if (length == 0) return EmptyEdges(list);
    switch (State.ImageBpp) {
        case 1: return FastPaths() ? TurnedColumn(x, length, list) : MapColumn<1>(x, length, list);
        case 4: return MapColumn<4>(x, length, list);
        case 8: return MapColumn<8>(x, length, list);
        default: return MapColumn<24>(x, length, list);
    }
}

uint32_t ColumnStretchByRowChanges(uint32_t x, uint32_t y, uint32_t length, bool up, uint32_t* list) {
    if (length == 0) return EmptyEdges(list);
    switch (State.ImageBpp) {
        case 1: return MapStretch<1>(x, y, length, up, list);
        case 4: return MapStretch<4>(x, y, length, up, list);
        case 8: return MapStretch<8>(x, y, length, up, list);
        default: return MapStretch<24>(x, y, length, up, list);
    }
}

}  // namespace zorv
