// The library's own GDI: bitmap objects, the 1-bit drawing surface and text,
// with Win32's answers for handles that are 0, deleted or unknown. Every test
// ends with as many live GDI objects as it started with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "api/platform.h"
#include "api/platform_test_hooks.h"

namespace {

using zorv::testing::FailGdiAfter;
using zorv::testing::LiveGdiObjects;

// Widening through uintptr_t first matches the pointer size, so the cast also compiles where
// handles are 64 bits wide. It makes handle values that no call returned, such as the 0x12345678
// fed to the bad-handle test.
template <typename H = HGDIOBJ>
H HandleOf(uint32_t value) { return reinterpret_cast<H>(static_cast<uintptr_t>(value)); }

// Turns every test into a leak check. SetUp notes the live count, TearDown expects the same count
// back, so a test has to delete whatever it creates and put back what it replaced in a DC before
// deleting. Tests may also read live_ as their own baseline.
class Gdi : public ::testing::Test {
protected:
    void SetUp() override { live_ = LiveGdiObjects(); }
    void TearDown() override {
        // Disarm before anything else: a test that left early through an ASSERT may still have a
        // failure armed, and it would otherwise strike in the next test.
        FailGdiAfter(-1);
        EXPECT_EQ(LiveGdiObjects(), live_);
    }
    uint32_t live_ = 0;
};

// A memory DC with a 1-bit bitmap of w x h selected, released on scope exit.
struct Surface {
    // The bitmap gets no initial bits, so a test that reads pixels first fills the surface or
    // loads bits. The object displaced by SelectObject is kept, because the destructor has to put
    // it back before the bitmap can be deleted.
    Surface(int w, int h) : width(w), height(h) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateBitmap(w, h, 1, 1, nullptr);
        previous = SelectObject(dc, bitmap);
    }
    // The order matters: DeleteObject refuses an object that is still selected, so font and bitmap
    // are each swapped out for their predecessor before being deleted, and the DC goes last.
    // Skipping a swap would leave an object alive and fail the count in TearDown.
    ~Surface() {
        if (font) {
            SelectObject(dc, previousFont);
            DeleteObject(font);
        }
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    void Fill(COLORREF colour) { FillArea({0, 0, width, height}, colour); }
    // The brush lives only for this one call and is passed to FillRect without being selected, so
    // it can be deleted at once and the live count is back where it was.
    void FillArea(RECT r, COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
    // Takes ownership of the font; the destructor deletes it. Call it once per Surface, since a
    // second call would overwrite both fields and lose the first font and the DC's original one. A
    // null font leaves the field null and the destructor then skips the font part.
    void Use(HFONT f) {
        font = f;
        previousFont = SelectObject(dc, f);
    }
    // Bytes per row with rows padded to 16-bit words. A width of 20 gives 35 / 16 = 2 words, so 4
    // bytes; a width of 16 gives 31 / 16 = 1 word, so 2 bytes.
    int Stride() const { return (width + 15) / 16 * 2; }
    // A snapshot of all rows, padding included. It does not follow later drawing, so tests fetch
    // it again after each output they want to examine.
    std::vector<uint8_t> Bits() const {
        std::vector<uint8_t> bits(static_cast<size_t>(Stride() * height));
        GetBitmapBits(bitmap, static_cast<LONG>(bits.size()), bits.data());
        return bits;
    }
    // 1 white, 0 black.
    static int Pixel(const std::vector<uint8_t>& bits, int stride, int x, int y) {
        // The leftmost pixel is the highest bit of its byte. For x = 10 that is byte 1 of the row,
        // shifted right by 7 - 2 = 5. There is no range check: x may run into the padding up to
        // stride * 8 - 1, but y has to lie inside the bitmap.
        return (bits[static_cast<size_t>(y * stride + x / 8)] >> (7 - x % 8)) & 1;
    }
    int width, height;
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previous;
    HFONT font = nullptr;
    HGDIOBJ previousFont = nullptr;
};

HFONT MakeFont(LONG height, LONG width, LONG weight = FW_BOLD, const char* face = "Arial") {
    // The zeroed structure leaves every field not set here at 0, including italic. snprintf cuts a
    // long face name to the array and still terminates it. The result may be null, so callers
    // check it, and the caller owns the font.
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfWeight = weight;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
    return CreateFontIndirectA(&lf);
}

// ---- Bitmap objects ----------------------------------------------------------

TEST_F(Gdi, CreateBitmapKeepsWin32DepthsAndWordAlignedRows) {
    // keptBpp is the depth expected back after rounding up to a supported one, so 2 becomes 4 and
    // 25 becomes 32; 0 marks a request that has to be refused. widthBytes follows from the kept
    // depth: 3 pixels at 24 bits are 9 bytes, padded to 10, and 5 pixels at 4 bits are 20 bits,
    // padded to 4 bytes.
    struct Case { int width, height; UINT planes, bpp; int keptBpp, widthBytes; };
    const Case cases[] = {
        {1, 1, 1, 1, 1, 2},    {16, 3, 1, 1, 1, 2},   {17, 3, 1, 1, 1, 4},
        {3, 2, 1, 4, 4, 2},    {5, 2, 1, 2, 4, 4},    {3, 2, 1, 8, 8, 4},
        {3, 2, 1, 24, 24, 10}, {7, 1, 1, 16, 16, 14}, {1, 1, 1, 32, 32, 4},
        {1, 1, 1, 25, 32, 4},
        {10, 10, 1, 0, 0, 0},  {10, 10, 1, 33, 0, 0}, {10, 10, 2, 1, 0, 0},
        {-4, 10, 1, 1, 0, 0},  {10, -4, 1, 1, 0, 0},
        {0x40000000, 0x40000000, 1, 32, 0, 0},  // more than a 32-bit process can hold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " planes " << c.planes << " bpp " << c.bpp);
        HBITMAP bm = CreateBitmap(c.width, c.height, c.planes, c.bpp, nullptr);
        if (c.keptBpp == 0) {
            EXPECT_EQ(bm, nullptr);
            continue;
        }
        ASSERT_NE(bm, nullptr);
        // Larger than the 24 bytes expected and filled with a marker, so that the byte just behind
        // the description shows whether GetObjectA wrote too far even though it was offered all
        // 32.
        uint8_t raw[32];
        std::memset(raw, 0xEE, sizeof raw);
        ASSERT_EQ(GetObjectA(bm, sizeof raw, raw), 24);
        BITMAP info;
        // Copied rather than cast, because a byte array need not be aligned for a BITMAP.
        std::memcpy(&info, raw, sizeof info);
        EXPECT_EQ(info.bmType, 0);
        EXPECT_EQ(info.bmWidth, c.width);
        EXPECT_EQ(info.bmHeight, c.height);
        EXPECT_EQ(info.bmWidthBytes, c.widthBytes);
        EXPECT_EQ(info.bmPlanes, 1);
        EXPECT_EQ(info.bmBitsPixel, c.keptBpp);
        EXPECT_EQ(info.bmBits, nullptr);
        EXPECT_EQ(raw[24], 0xEE) << "nothing written past the 24 bytes";
        // A null buffer with count 0 asks for the total size instead of copying. For the 17 x 3
        // case that is 4 bytes a row times 3 rows, 12.
        EXPECT_EQ(GetBitmapBits(bm, 0, nullptr), c.widthBytes * c.height);
        EXPECT_EQ(DeleteObject(bm), TRUE);
    }
}

TEST_F(Gdi, GetObjectAnswersSizeQueriesAndRefusesShortBuffers) {
    // The size is deliberately not 0, so the bmWidth of 0 checked after the short read can only be
    // the zero initialisation of info.
    HBITMAP bm = CreateBitmap(9, 9, 1, 1, nullptr);
    BITMAP info{};
    EXPECT_EQ(GetObjectA(bm, 0, nullptr), 24);
    // One byte short of the full 24: there is no partial copy, the call answers 0.
    EXPECT_EQ(GetObjectA(bm, 23, &info), 0);
    EXPECT_EQ(info.bmWidth, 0) << "a short buffer stays untouched";

    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetObjectA(dc, sizeof info, &info), 0) << "a DC has no object description";
    DeleteDC(dc);
    DeleteObject(bm);
}

TEST_F(Gdi, ZeroSizedBitmapIsTheSharedStockBitmap) {
    // One zero dimension is enough, and the other arguments stop mattering: the first request asks
    // for 8 bits and the second for 1, yet both get the same 1 x 1 bitmap of 1 bit.
    HBITMAP a = CreateBitmap(0, 5, 1, 8, nullptr);
    HBITMAP b = CreateBitmap(5, 0, 1, 1, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(LiveGdiObjects(), live_) << "stock objects are not counted";
    BITMAP info{};
    ASSERT_EQ(GetObjectA(a, sizeof info, &info), 24);
    EXPECT_EQ(info.bmWidth, 1);
    EXPECT_EQ(info.bmHeight, 1);
    EXPECT_EQ(info.bmBitsPixel, 1);
    // Success is reported although the object stays usable, so code that deletes every handle it
    // got from CreateBitmap needs no special case for this one.
    EXPECT_EQ(DeleteObject(a), TRUE);
    EXPECT_EQ(GetObjectA(a, sizeof info, &info), 24) << "deleting a stock object does nothing";
}

TEST_F(Gdi, BitmapBitsFollowWin32RowsAndClampSizes) {
    // 20 x 3 at 1 bit: rows of 4 bytes, the last 12 bits of each row padding.
    uint8_t initial[12];
    // Each byte gets its own value, 0x10 to 0x1B, so a shifted or reordered row would show up in
    // the comparison.
    for (int i = 0; i < 12; ++i) initial[i] = static_cast<uint8_t>(0x10 + i);
    HBITMAP bm = CreateBitmap(20, 3, 1, 1, initial);
    ASSERT_NE(bm, nullptr);

    uint8_t out[16];
    std::memset(out, 0xCC, sizeof out);
    EXPECT_EQ(GetBitmapBits(bm, sizeof out, out), 12);
    EXPECT_EQ(std::memcmp(out, initial, 12), 0) << "the initial bits are taken in the same layout";
    EXPECT_EQ(out[12], 0xCC) << "no more than the bitmap holds";

    std::memset(out, 0xCC, sizeof out);
    EXPECT_EQ(GetBitmapBits(bm, 5, out), 5);
    // Byte 4 is the first byte of the second row. The copy stops in the middle of that row, so
    // counts are in bytes and need not end on a row.
    EXPECT_EQ(out[4], 0x14);
    EXPECT_EQ(out[5], 0xCC) << "a short buffer is filled only as far as asked";
    // With a real buffer a count of 0 copies nothing and answers 0; only the null buffer turns it
    // into a size query.
    EXPECT_EQ(GetBitmapBits(bm, 0, out), 0);
    EXPECT_EQ(GetBitmapBits(bm, -1, out), 0);

    uint8_t in[20];
    for (int i = 0; i < 20; ++i) in[i] = static_cast<uint8_t>(0xA0 + i);
    // Three writes build up the final contents. The first stores 0xA0 to 0xAB, the second replaces
    // bytes 0 and 1 with 0x10 and 0x11, and the one with a null source has to change nothing. That
    // is why byte 2 reads 0xA2 and byte 11 reads 0xAB below.
    EXPECT_EQ(SetBitmapBits(bm, sizeof in, in), 12) << "a long buffer is clamped to the bitmap";
    EXPECT_EQ(SetBitmapBits(bm, 2, initial), 2) << "a short one changes only its bytes";
    EXPECT_EQ(SetBitmapBits(bm, 12, nullptr), 0);
    EXPECT_EQ(GetBitmapBits(bm, 12, out), 12);
    EXPECT_EQ(out[0], 0x10);
    EXPECT_EQ(out[1], 0x11);
    EXPECT_EQ(out[2], 0xA2);
    EXPECT_EQ(out[11], 0xAB);
    DeleteObject(bm);
}

TEST_F(Gdi, BadHandlesGetWin32FailureAnswers) {
    // The dead handles are made before the live objects further down. The checks hold only if
    // those later creations do not get the same handle values back, because a reused value would
    // name a live object again.
    HBITMAP deletedBitmap = CreateBitmap(8, 8, 1, 1, nullptr);
    DeleteObject(deletedBitmap);
    HDC deletedDc = CreateCompatibleDC(nullptr);
    DeleteDC(deletedDc);
    HGLOBAL memory = GlobalAlloc(GHND, 16);
    HBRUSH brush = CreateSolidBrush(0);
    HBITMAP bitmap = CreateBitmap(8, 8, 1, 1, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);

    // Covers null, deleted objects, a live handle of another kind (global memory), plain numbers
    // and the address of a local array. The calls have to recognise each as not theirs rather than
    // follow it as a pointer.
    const void* bad[] = {nullptr, deletedBitmap, deletedDc, memory, HandleOf<void*>(0x12345678u),
                         HandleOf<void*>(0xFFFFFFFFu), HandleOf<void*>(2u), &bad};
    for (const void* h : bad) {
        SCOPED_TRACE(testing::Message() << "handle " << h);
        auto* any = const_cast<void*>(h);
        uint8_t buf[64] = {};
        RECT r{0, 0, 4, 4};
        SIZE size{};
        // The buffer is large enough for any answer tested here, so the 0 can only come from the
        // handle.
        EXPECT_EQ(GetObjectA(any, sizeof buf, buf), 0);
        EXPECT_EQ(GetBitmapBits(static_cast<HBITMAP>(any), sizeof buf, buf), 0);
        EXPECT_EQ(SetBitmapBits(static_cast<HBITMAP>(any), sizeof buf, buf), 0);
        EXPECT_EQ(DeleteObject(any), FALSE);
        EXPECT_EQ(DeleteDC(static_cast<HDC>(any)), FALSE);
        // Null is left out because it is a valid argument here: it is how the tests ask for a DC
        // in the first place.
        if (h) {
            EXPECT_EQ(CreateCompatibleDC(static_cast<HDC>(any)), nullptr);
        }
        // The bad handle is tried on both sides, first as the DC with a good bitmap and then as
        // the object with a good DC, so neither argument can hide behind the other.
        EXPECT_EQ(SelectObject(static_cast<HDC>(any), bitmap), nullptr);
        EXPECT_EQ(SelectObject(dc, any), nullptr);
        // The failure value depends on the call: CLR_INVALID for colours, 0 for the background
        // mode, GDI_ERROR for alignment. Black is 0 and a valid previous colour, so 0 could not
        // signal failure for SetTextColor.
        EXPECT_EQ(SetTextColor(static_cast<HDC>(any), 0), CLR_INVALID);
        EXPECT_EQ(SetBkColor(static_cast<HDC>(any), 0), CLR_INVALID);
        EXPECT_EQ(SetBkMode(static_cast<HDC>(any), OPAQUE), 0);
        EXPECT_EQ(GetTextAlign(static_cast<HDC>(any)), GDI_ERROR);
        EXPECT_EQ(SetTextAlign(static_cast<HDC>(any), TA_LEFT), GDI_ERROR);
        EXPECT_EQ(FillRect(static_cast<HDC>(any), &r, brush), 0);
        EXPECT_EQ(FillRect(dc, &r, static_cast<HBRUSH>(any)), 0);
        EXPECT_EQ(GetTextExtentPointA(static_cast<HDC>(any), "A", 1, &size), FALSE);
        EXPECT_EQ(SetTextJustification(static_cast<HDC>(any), 3, 1), FALSE);
        EXPECT_EQ(TextOutA(static_cast<HDC>(any), 0, 0, "A", 1), FALSE);
    }
    // Objects of the wrong kind.
    RECT r{0, 0, 4, 4};
    // These handles are all live, so only their kind can be the reason for refusal.
    EXPECT_EQ(SelectObject(dc, dc), nullptr);
    EXPECT_EQ(SelectObject(reinterpret_cast<HDC>(bitmap), brush), nullptr);
    EXPECT_EQ(FillRect(dc, &r, reinterpret_cast<HBRUSH>(bitmap)), 0);
    // The refusal leaves the DC alive, so it still needs the DeleteDC below.
    EXPECT_EQ(DeleteObject(dc), FALSE) << "a DC goes with DeleteDC";
    EXPECT_EQ(FillRect(dc, nullptr, brush), 0);

    DeleteDC(dc);
    DeleteObject(bitmap);
    DeleteObject(brush);
    GlobalFree(memory);
}

// ---- DCs and selection -------------------------------------------------------

TEST_F(Gdi, NewDcStartsWithMonochromeBitmapAndDefaults) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    // Only the DC itself is counted; the bitmap, brush and font it starts with add nothing.
    EXPECT_EQ(LiveGdiObjects(), live_ + 1);
    // Each setter returns the value it replaces. The first call of a pair therefore reveals the
    // default, and the second proves that the first value was stored, while putting the default
    // back.
    EXPECT_EQ(SetTextColor(dc, 0x123456), 0x000000u);
    EXPECT_EQ(SetTextColor(dc, 0), 0x123456u);
    EXPECT_EQ(SetBkColor(dc, 0x0000FF), 0xFFFFFFu);
    EXPECT_EQ(SetBkColor(dc, 0xFFFFFF), 0x0000FFu);
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    // A rejected mode must not be stored. The next call shows this by still getting TRANSPARENT as
    // the previous mode.
    EXPECT_EQ(SetBkMode(dc, 7), 0) << "not a mode";
    EXPECT_EQ(SetBkMode(dc, OPAQUE), TRANSPARENT);
    EXPECT_EQ(GetTextAlign(dc), static_cast<UINT>(TA_LEFT | TA_TOP));
    EXPECT_EQ(SetTextAlign(dc, TA_RIGHT), static_cast<UINT>(TA_LEFT | TA_TOP));
    EXPECT_EQ(GetTextAlign(dc), static_cast<UINT>(TA_RIGHT));

    HBITMAP bm = CreateBitmap(40, 4, 1, 1, nullptr);
    // Selecting a bitmap is how the test gets hold of the one the DC was born with: it comes back
    // as the previous object and can then be described.
    HGDIOBJ original = SelectObject(dc, bm);
    ASSERT_NE(original, nullptr);
    BITMAP info{};
    ASSERT_EQ(GetObjectA(original, sizeof info, &info), 24);
    EXPECT_EQ(info.bmWidth, 1);
    EXPECT_EQ(info.bmHeight, 1);
    EXPECT_EQ(info.bmBitsPixel, 1);
    EXPECT_EQ(SelectObject(dc, bm), bm) << "selecting the selected bitmap again";
    // With the original back in place bm is selected nowhere, so it can be deleted before the DC
    // at the end.
    EXPECT_EQ(SelectObject(dc, original), bm);

    HDC other = CreateCompatibleDC(dc);
    ASSERT_NE(other, nullptr) << "compatible with a memory DC";
    // At this point the original is also selected in dc, which would be refused for an ordinary
    // bitmap.
    EXPECT_NE(SelectObject(other, original), nullptr) << "the stock bitmap may be in many DCs";
    DeleteDC(other);
    DeleteObject(bm);
    DeleteDC(dc);
}

TEST_F(Gdi, SelectionRulesAndDeletingSelectedObjects) {
    HDC a = CreateCompatibleDC(nullptr);
    HDC b = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateBitmap(16, 2, 1, 1, nullptr);
    HBITMAP deep = CreateBitmap(16, 2, 1, 8, nullptr);
    HBRUSH brush = CreateSolidBrush(0);
    HFONT font = MakeFont(20, 10);
    ASSERT_NE(font, nullptr);

    HGDIOBJ originalBitmap = SelectObject(a, bm);
    // A refused selection leaves the DC as it was; that is checked further down, where b hands
    // back its first bitmap.
    EXPECT_EQ(SelectObject(b, bm), nullptr) << "a bitmap is in one DC at a time";
    EXPECT_EQ(SelectObject(b, deep), nullptr) << "only 1-bit bitmaps fit a monochrome DC";
    HGDIOBJ originalBrush = SelectObject(a, brush);
    HGDIOBJ originalFont = SelectObject(a, font);
    EXPECT_NE(originalBrush, nullptr);
    EXPECT_NE(originalFont, nullptr);
    EXPECT_NE(SelectObject(b, brush), nullptr) << "brushes and fonts may be in several DCs";
    EXPECT_NE(SelectObject(b, font), nullptr);

    for (HGDIOBJ selected : {static_cast<HGDIOBJ>(bm), static_cast<HGDIOBJ>(brush), static_cast<HGDIOBJ>(font)})
        EXPECT_EQ(DeleteObject(selected), FALSE) << "an object selected into a DC stays";

    // The original objects go back into a only. That frees bm completely, while the brush and the
    // font are still held by b, so use in several DCs has to be tracked per DC and not as a single
    // flag.
    EXPECT_EQ(SelectObject(a, originalBitmap), bm);
    EXPECT_EQ(SelectObject(a, originalBrush), brush);
    EXPECT_EQ(SelectObject(a, originalFont), font);
    EXPECT_EQ(DeleteObject(brush), FALSE) << "still in the other DC";
    // The value returned is the bitmap b started with. It equals the one from a, since both DCs
    // start with the same stock bitmap.
    EXPECT_EQ(SelectObject(b, bm), originalBitmap) << "free for the other DC now";
    EXPECT_EQ(DeleteDC(b), TRUE) << "deleting a DC releases its selections";
    // After DeleteDC(b) none of the three is selected anywhere, although nobody swapped them out
    // of b. The deep bitmap was refused by b and so was free all along.
    for (HGDIOBJ released : {static_cast<HGDIOBJ>(bm), static_cast<HGDIOBJ>(brush), static_cast<HGDIOBJ>(font),
                             static_cast<HGDIOBJ>(deep)})
        EXPECT_EQ(DeleteObject(released), TRUE);
    EXPECT_EQ(DeleteObject(bm), FALSE) << "deleted once";
    DeleteDC(a);
}

TEST_F(Gdi, CountedCallsFailOnceWhenArmed) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateBitmap(8, 1, 1, 1, nullptr);
    LOGFONTA lf{};
    lf.lfHeight = 20;
    lf.lfWeight = FW_BOLD;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Arial");
    uint8_t buf[2] = {};
    // One entry per counted call. The lambdas capture nothing, so they convert to plain function
    // pointers, and what they need comes in as parameters. Each returns whether its call worked
    // and undoes its own effect, which keeps the live count level over repeated runs.
    struct Call { const char* name; bool (*succeeds)(HDC, HBITMAP, const LOGFONTA&, uint8_t*); };
    const Call calls[] = {
        {"CreateBitmap", [](HDC, HBITMAP, const LOGFONTA&, uint8_t*) {
             HBITMAP b = CreateBitmap(4, 4, 1, 1, nullptr);
             // If creation fails, the null handle ends the expression and nothing is left to
             // delete.
             return b && DeleteObject(b); }},
        {"CreateCompatibleDC", [](HDC, HBITMAP, const LOGFONTA&, uint8_t*) {
             HDC d = CreateCompatibleDC(nullptr);
             return d && DeleteDC(d); }},
        {"CreateSolidBrush", [](HDC, HBITMAP, const LOGFONTA&, uint8_t*) {
             HBRUSH b = CreateSolidBrush(0);
             return b && DeleteObject(b); }},
        {"CreateFontIndirectA", [](HDC, HBITMAP, const LOGFONTA& lf, uint8_t*) {
             HFONT f = CreateFontIndirectA(&lf);
             return f && DeleteObject(f); }},
        {"SelectObject", [](HDC d, HBITMAP b, const LOGFONTA&, uint8_t*) {
             HGDIOBJ old = SelectObject(d, b);
             // The second selection both restores the DC and confirms that the bitmap was really
             // in it. It has to be restored, or the next run would get the bitmap itself back as
             // the previous object.
             return old && SelectObject(d, old) == b; }},
        {"GetBitmapBits", [](HDC, HBITMAP b, const LOGFONTA&, uint8_t* buf) {
             return GetBitmapBits(b, 2, buf) == 2; }},
        {"SetBitmapBits", [](HDC, HBITMAP b, const LOGFONTA&, uint8_t* buf) {
             return SetBitmapBits(b, 2, buf) == 2; }},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        // The argument is the number of counted calls allowed through before one fails: 0 hits the
        // very next call, 1 the one after it.
        FailGdiAfter(0);
        EXPECT_FALSE(c.succeeds(dc, bm, lf, buf)) << "the next call fails";
        EXPECT_TRUE(c.succeeds(dc, bm, lf, buf)) << "and only that one";
        FailGdiAfter(1);
        // If this call were counted it would use up the one allowed success, and GetBitmapBits
        // below would fail instead of the call under test.
        EXPECT_EQ(GetObjectA(bm, 0, nullptr), 24) << "GetObjectA is not counted";
        EXPECT_EQ(GetBitmapBits(bm, 2, buf), 2);
        EXPECT_FALSE(c.succeeds(dc, bm, lf, buf)) << "the second call fails";
        FailGdiAfter(-1);
    }
    DeleteObject(bm);
    DeleteDC(dc);
}

// ---- Fills -----------------------------------------------------------------

TEST_F(Gdi, FillRectIsHalfOpenAndClipped) {
    struct Case { RECT r; };
    // The lowest 32-bit value is written as a subtraction because 0x80000000 does not fit a signed
    // 32-bit literal.
    const LONG big = 0x7FFFFFFF, small = -0x7FFFFFFF - 1;
    // Besides plain rectangles there are ones across a byte boundary (columns 7 and 8), partly or
    // wholly outside, empty, and with the edges swapped. Those at the limits of LONG have a width
    // that a 32-bit subtraction cannot hold, for example from small to big.
    const Case cases[] = {
        {{3, 1, 11, 3}},   {{7, 0, 9, 1}},     {{0, 0, 20, 4}},     {{-5, -5, 2, 2}},
        {{18, 2, 40, 10}}, {{5, 1, 5, 3}},     {{8, 3, 2, 1}},      {{4, 2, 9, 2}},
        {{20, 0, 30, 4}},  {{0, 4, 20, 9}},    {{small, small, big, big}}, {{big - 1, 0, big, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r.left << "," << c.r.top << " - " << c.r.right << "," << c.r.bottom);
        Surface s(20, 4);
        // Padding bits of the rows set too, to show the fill stays inside the width.
        std::vector<uint8_t> ones(static_cast<size_t>(s.Stride() * s.height), 0xFF);
        SetBitmapBits(s.bitmap, static_cast<DWORD>(ones.size()), ones.data());
        s.FillArea(c.r, 0x000000);
        const std::vector<uint8_t> bits = s.Bits();
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.Stride() * 8; ++x) {
                // The expected pixel is worked out directly from the half-open rule. A swapped
                // rectangle such as 8 to 2 is empty by itself, since no x is both at least 8 and
                // below 2. Columns 20 to 31 are padding and have to stay 1.
                const bool inside = x < s.width && x >= c.r.left && x < c.r.right && y >= c.r.top && y < c.r.bottom;
                ASSERT_EQ(Surface::Pixel(bits, s.Stride(), x, y), inside ? 0 : 1) << "pixel " << x << "," << y;
            }
    }
}

TEST_F(Gdi, BrushColoursMapToTheNearerOfBlackAndWhite) {
    // The expected pixels fit a midpoint on the sum of the three channels, half of 765, so 382.5.
    // 0x7F7F80 sums to 382 and is black, 0x7F8080 sums to 383 and is white. Pure 0x0000FF with 255
    // is black, 0x00FFFF with 510 white.
    struct Case { COLORREF colour; int pixel; };
    const Case cases[] = {{0x000000, 0}, {0xFFFFFF, 1}, {0x7F7F7F, 0}, {0x808080, 1},
                          {0x7F7F80, 0}, {0x7F8080, 1}, {0x0000FF, 0}, {0x00FFFF, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour);
        Surface s(8, 1);
        // The surface first gets the opposite colour, so a fill that did nothing could not pass.
        s.Fill(c.pixel ? 0x000000 : 0xFFFFFF);
        s.Fill(c.colour);
        EXPECT_EQ(Surface::Pixel(s.Bits(), s.Stride(), 3, 0), c.pixel);
    }
}

// ---- Fonts and text --------------------------------------------------------

int Extent(HDC dc, const char* text, int length = -1) {
    // Starts at -1, so a failed call that leaves size alone does not pass for a width of 0. The
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    SIZE size{-1, -1};
    EXPECT_EQ(GetTextExtentPointA(dc, text, length < 0 ? static_cast<int>(std::strlen(text)) : length, &size), TRUE);
    return size.cx;
}

TEST_F(Gdi, BoldArialByCellHeightAndAverageWidth) {
    Surface s(8, 8);
    HFONT font = MakeFont(20, 10);
    ASSERT_NE(font, nullptr) << "a bold sans-serif stands in for Arial";
    s.Use(font);
    SIZE size{};
    ASSERT_EQ(GetTextExtentPointA(s.dc, "x", 1, &size), TRUE);
    EXPECT_EQ(size.cy, 20) << "ascent + descent is the cell height";
    // Digits and lower-case letters, 36 characters, give the average that lfWidth = 10 asks for.
    // The range below is wide because the face that stands in depends on the fonts installed.
    const char* sample = "0123456789abcdefghijklmnopqrstuvwxyz";
    const int average = Extent(s.dc, sample) / static_cast<int>(std::strlen(sample));
    EXPECT_GE(average, 7);
    EXPECT_LE(average, 12);

    LOGFONTA back{};
    // For a font GetObjectA returns the LOGFONTA as requested, so the name is still Arial
    // whichever face does the drawing.
    EXPECT_EQ(GetObjectA(font, sizeof back, &back), static_cast<int>(sizeof back));
    EXPECT_EQ(back.lfHeight, 20);
    EXPECT_EQ(back.lfWeight, FW_BOLD);
    EXPECT_STREQ(back.lfFaceName, "Arial");
}

TEST_F(Gdi, FontSizesFollowWin32Fields) {
    Surface s(8, 8);
    const char* sample = "0123456789";
    struct Case { LONG height, width; };
    // The order is fixed, as the checks below address the results by index. Entry 0 is the
    // reference, 1 doubles only the height, 2 only the width and 3 both; 4 and 5 leave the width
    // at 0, with a cell height and an em height.
    const Case cases[] = {{20, 10}, {40, 10}, {20, 20}, {40, 20}, {11, 0}, {-20, 0}};
    int widths[6] = {}, heights[6] = {};
    for (int i = 0; i < 6; ++i) {
        HFONT font = MakeFont(cases[i].height, cases[i].width);
        ASSERT_NE(font, nullptr);
        // Selected by hand and not with Use, since six fonts pass through one surface and Use can
        // hold only one. Each has to be swapped out again before it can be deleted.
        HGDIOBJ old = SelectObject(s.dc, font);
        SIZE size{};
        GetTextExtentPointA(s.dc, sample, 10, &size);
        widths[i] = size.cx;
        heights[i] = size.cy;
        SelectObject(s.dc, old);
        DeleteObject(font);
    }
    EXPECT_EQ(heights[0], 20);
    EXPECT_EQ(heights[1], 40);
    EXPECT_EQ(heights[2], 20);
    EXPECT_EQ(heights[4], 11);
    EXPECT_GT(heights[5], 20) << "a negative height is the em size, smaller than the cell";
    EXPECT_LT(heights[5], 26);
    // The tolerance leaves room for rounding of the individual advances: with a reference width of
    // 100, a result from 88 to 112 passes.
    EXPECT_NEAR(widths[1], widths[0], widths[0] / 8) << "the width follows lfWidth, not the height";
    EXPECT_NEAR(widths[2], 2 * widths[0], widths[0] / 4);
    EXPECT_NEAR(widths[3], widths[2], widths[2] / 8);
}

TEST_F(Gdi, WeightSevenHundredIsBold) {
    // Counts the black pixels of a word drawn on white. Every call has its own surface, so the two
    // weights cannot affect each other.
    auto ink = [](LONG weight) {
        Surface s(120, 30);
        s.Fill(0xFFFFFF);
        s.Use(MakeFont(24, 12, weight));
        EXPECT_NE(s.font, nullptr);
        TextOutA(s.dc, 0, 0, "HOMER", 5);
        const std::vector<uint8_t> bits = s.Bits();
        int count = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) count += Surface::Pixel(bits, s.Stride(), x, y) == 0;
        return count;
    };
    // Bold has to put down more than a quarter more ink than normal, so a request answered with
    // the same face for both weights fails.
    EXPECT_GT(ink(FW_BOLD), ink(FW_NORMAL) * 5 / 4);
}

TEST_F(Gdi, TextExtentIsTheSumOfAdvancesAndCellHeight) {
    Surface s(8, 8);
    s.Use(MakeFont(20, 10));
    ASSERT_NE(s.font, nullptr);
    // The sum holds only if advances are whole pixels and do not depend on the neighbouring
    // character, so no kerning may be applied.
    EXPECT_EQ(Extent(s.dc, "A1 W"), Extent(s.dc, "A") + Extent(s.dc, "1") + Extent(s.dc, " ") + Extent(s.dc, "W"));
    SIZE size{-1, -1};
    // Empty text is a valid request and still reports the cell height. A negative length or a null
    // pointer, in contrast, makes the calls below fail.
    EXPECT_EQ(GetTextExtentPointA(s.dc, "", 0, &size), TRUE);
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 20);
    EXPECT_EQ(GetTextExtentPointA(s.dc, "A", -1, &size), FALSE);
    EXPECT_EQ(GetTextExtentPointA(s.dc, nullptr, 3, &size), FALSE);
    EXPECT_EQ(GetTextExtentPointA(s.dc, "A", 1, nullptr), FALSE);
    EXPECT_EQ(TextOutA(s.dc, 0, 0, nullptr, 2), FALSE);
    EXPECT_EQ(TextOutA(s.dc, 0, 0, "A", -1), FALSE);
    EXPECT_EQ(TextOutA(s.dc, 0, 0, "", 0), TRUE);
}

// Columns [first, last] where the row band [top, top + rows) of an image
// filled black has any white pixel; -1 when none.
std::pair<int, int> WhiteColumns(const Surface& s, int top, int rows) {
    const std::vector<uint8_t> bits = s.Bits();
    // Only the outermost white columns are kept, so black gaps between them go unnoticed. The band
    // has to lie inside the image, because Pixel does not check y.
    int first = -1, last = -1;
    for (int x = 0; x < s.width; ++x)
        for (int y = top; y < top + rows; ++y)
            if (Surface::Pixel(bits, s.Stride(), x, y)) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

TEST_F(Gdi, JustificationWidensByExactlyTheExtra) {
    // The extra is in pixels and may be negative; breaks is the number of spaces it is meant for.
    // The number of spaces in the text may differ from it, and still the whole extra has to appear
    // in the width.
    struct Case { const char* text; int extra, breaks; };
    const Case cases[] = {
        {"1 2 3", 7, 2},  {"1 2 3", 1, 2},   {"1 2 3", -3, 2}, {"1 2 3 4 5 6", 23, 5},
        {"A   B", 5, 2},  // more spaces than breaks (a space among the characters)
        {"A   B", -4, 2}, {"1 2 3", 6, 4},   // fewer spaces than breaks
        {"12", 5, 0},     {"123", -2, 0},    // no space: the gaps take it
        {"7", 4, 0},      {"7", -3, 0},      // a lone character takes it after itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.text << "' extra " << c.extra << " breaks " << c.breaks);
        Surface s(300, 24);
        s.Use(MakeFont(20, 10));
        ASSERT_NE(s.font, nullptr);
        // Measured before any justification is set, as the setting stays in the DC and changes
        // each later extent until it is reset with 0, 0.
        const int plain = Extent(s.dc, c.text);
        ASSERT_EQ(SetTextJustification(s.dc, c.extra, c.breaks), TRUE);
        EXPECT_EQ(Extent(s.dc, c.text), plain + c.extra);
        // The opaque background of the output covers exactly that width.
        s.Fill(0x000000);
        TextOutA(s.dc, 10, 2, c.text, static_cast<int>(std::strlen(c.text)));
        // Row 2 is the top row of the cell, as the text is placed at y = 2. With a plain width of
        // 50 and 7 extra pixels the white would run from column 10 to 66.
        const auto [first, last] = WhiteColumns(s, 2, 1);
        EXPECT_EQ(first, 10);
        EXPECT_EQ(last, 10 + plain + c.extra - 1);
        ASSERT_EQ(SetTextJustification(s.dc, 0, 0), TRUE);
        EXPECT_EQ(Extent(s.dc, c.text), plain) << "reset";
    }
    Surface s(8, 8);
    s.Use(MakeFont(20, 10));
    // A negative number of breaks is refused, while a negative extra is fine.
    EXPECT_EQ(SetTextJustification(s.dc, 3, -1), FALSE);
}

TEST_F(Gdi, JustificationSpreadsEvenlyOverTheSpaces) {
    for (int extra : {4, -4, 2, 5, -7}) {
        SCOPED_TRACE(testing::Message() << "extra " << extra);
        Surface s(300, 24);
        s.Use(MakeFont(20, 10));
        ASSERT_NE(s.font, nullptr);
        // Without the opaque background only the strokes are black, so each letter shows as a
        // separate run of inked columns.
        SetBkMode(s.dc, TRANSPARENT);
        const int step = Extent(s.dc, "I ");
        s.Fill(0xFFFFFF);
        SetTextJustification(s.dc, extra, 3);
        TextOutA(s.dc, 20, 0, "I I I I", 7);
        // The left edge of each I's stem.
        const std::vector<uint8_t> bits = s.Bits();
        std::vector<int> starts;
        // Scans the columns from the left, with inside remembering whether the previous column had
        // ink. A start is recorded only on the change from blank to inked, so a stem several
        // pixels wide counts once.
        for (int x = 0, inside = 0; x < s.width; ++x) {
            int ink = 0;
            for (int y = 0; y < s.height; ++y) ink |= Surface::Pixel(bits, s.Stride(), x, y) == 0;
            if (ink && !inside) starts.push_back(x);
            inside = ink;
        }
        ASSERT_EQ(starts.size(), 4u);
        int smallest = 1 << 30, largest = -(1 << 30);
        for (int i = 1; i < 4; ++i) {
            // What this gap received beyond the normal distance. For extra 5 over three spaces the
            // shares have to be 1, 2 and 2 in some order: they add up to 5 and differ by at most
            // one pixel.
            const int share = starts[static_cast<size_t>(i)] - starts[static_cast<size_t>(i) - 1] - step;
            smallest = std::min(smallest, share);
            largest = std::max(largest, share);
        }
        EXPECT_EQ(starts[3] - starts[0] - 3 * step, extra);
        EXPECT_LE(largest - smallest, 1) << "whole pixels, as even as they go";
    }
}

TEST_F(Gdi, TextOutPaintsItsExtentAndKeepsGlyphsInsideTheCell) {
    struct Case { const char* text; int extra; COLORREF ink, paper; };
    const Case cases[] = {
        {"Wjg|(Q)", 0, 0x000000, 0xFFFFFF}, {"1 2 3", 9, 0x000000, 0xFFFFFF},
        {"W", -8, 0x000000, 0xFFFFFF},  // narrower than its glyph: it is cut at the extent
        {"Wjg|", 0, 0xFFFFFF, 0x000000},  // white on black
    };
    // Neither offset is a round one: x0 = 13 starts at bit 5 of a byte, so the output has to be
    // shifted and its edges masked within bytes.
    const int x0 = 13, y0 = 7, cell = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.text << "' extra " << c.extra << " ink " << std::hex << c.ink);
        const int length = static_cast<int>(std::strlen(c.text));
        // The surroundings get the value opposite to the paper, so a paper pixel inside the extent
        // can only come from TextOutA painting its background.
        const int around = c.paper ? 0 : 1;  // the surface outside differs from the background
        Surface s(160, 40);
        s.Use(MakeFont(cell, 10));
        ASSERT_NE(s.font, nullptr);
        SetTextColor(s.dc, c.ink);
        SetBkColor(s.dc, c.paper);
        SetTextJustification(s.dc, c.extra, 1);
        // Taken after the justification is set, so it includes the extra; for the W with -8 it is
        // 8 pixels less than the plain advance.
        const int width = Extent(s.dc, c.text);
        const int paper = c.paper ? 1 : 0, ink = c.ink ? 1 : 0;

        // Opaque: every pixel of the extent is paper or ink, both present,
        // nothing outside touched.
        s.Fill(around ? 0xFFFFFF : 0x000000);
        ASSERT_EQ(TextOutA(s.dc, x0, y0, c.text, length), TRUE);
        std::vector<uint8_t> bits = s.Bits();
        int inkCount = 0, paperCount = 0, outside = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const int p = Surface::Pixel(bits, s.Stride(), x, y);
                // The expected area is exactly the measured extent by the cell height. A glyph
                // part that reaches beyond its advance or its cell would be counted in the other
                // branch.
                if (x >= x0 && x < x0 + width && y >= y0 && y < y0 + cell) {
                    inkCount += p == ink;
                    paperCount += p == paper;
                } else {
                    outside += p != around;
                }
            }
        EXPECT_EQ(outside, 0) << "the output stays inside its extent";
        EXPECT_GT(inkCount, 0);
        EXPECT_GT(paperCount, 0);

        // Transparent on a surface of paper colour: the ink alone, still inside.
        s.Fill(c.paper);
        SetBkMode(s.dc, TRANSPARENT);
        TextOutA(s.dc, x0, y0, c.text, length);
        bits = s.Bits();
        outside = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                if (!(x >= x0 && x < x0 + width && y >= y0 && y < y0 + cell))
                    outside += Surface::Pixel(bits, s.Stride(), x, y) != paper;
        EXPECT_EQ(outside, 0);
        SetBkMode(s.dc, OPAQUE);
    }
}

TEST_F(Gdi, TextOutClipsAtTheSurfaceEdges) {
    Surface s(40, 12);
    s.Use(MakeFont(20, 10));
    ASSERT_NE(s.font, nullptr);
    s.Fill(0x000000);
    // The surface is only 40 x 12, so the first two outputs are cut at opposite corners and the
    // next two miss it entirely. The last two sit near the int limits: 0x7FFFFFF0 plus the cell
    // height of 20 exceeds 0x7FFFFFFF, so clipping has to cope with sums that do not fit 32 bits.
    const int points[][2] = {{-15, -9}, {30, 5}, {-1000, 0}, {5, 100}, {0x7FFFFFF0, 0x7FFFFFF0},
                             {-0x7FFFFFF0, -0x7FFFFFF0}};
    for (const auto& p : points) EXPECT_EQ(TextOutA(s.dc, p[0], p[1], "W8g W8g", 7), TRUE);
    const std::vector<uint8_t> bits = s.Bits();
    EXPECT_EQ(Surface::Pixel(bits, s.Stride(), 0, 0), 1) << "the part inside was drawn";
}

TEST_F(Gdi, TextAlignMovesTheReferencePoint) {
    Surface s(200, 60);
    s.Use(MakeFont(20, 10));
    ASSERT_NE(s.font, nullptr);
    const int width = Extent(s.dc, "AB");
    struct Case { UINT align; int left, top; };
    // left and top are where the cell should start when the point is (100, 30). With TA_BOTTOM the
    // point is the lower edge, so the 20-pixel cell starts at 30 - 20 = 10.
    const Case cases[] = {
        {TA_LEFT | TA_TOP, 100, 30}, {TA_RIGHT | TA_TOP, 100 - width, 30},
        {TA_CENTER | TA_BOTTOM, 100 - width / 2, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        s.Fill(0x000000);
        SetTextAlign(s.dc, c.align);
        TextOutA(s.dc, 100, 30, "AB", 2);
        const auto [first, last] = WhiteColumns(s, c.top, 1);
        EXPECT_EQ(first, c.left);
        EXPECT_EQ(last, c.left + width - 1);
        // The rows directly above and below the cell have to be blank, which pins down its
        // vertical position and not just one row of it.
        EXPECT_EQ(WhiteColumns(s, c.top - 1, 1).first, -1);
        EXPECT_EQ(WhiteColumns(s, c.top + 20, 1).first, -1);
    }
    // With TA_UPDATECP the outputs follow each other from the current position.
    s.Fill(0x000000);
    SetTextAlign(s.dc, TA_UPDATECP);
    // The coordinates passed in are ignored in this mode; 77 would be below the surface of 60
    // rows. The position starts at (0, 0) and moves on by the width of each output, so two of them
    // cover columns 0 to 2 * width - 1 without a gap.
    TextOutA(s.dc, 77, 77, "AB", 2);
    TextOutA(s.dc, 77, 77, "AB", 2);
    EXPECT_EQ(WhiteColumns(s, 0, 1), std::make_pair(0, 2 * width - 1));
}

TEST_F(Gdi, NoUsableFontGivesNoFont) {
    // A writable array, because mkdtemp replaces the X characters in place with the name it
    // picked.
    char dir[] = "/tmp/zorv-gdi-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string conf = std::string(dir) + "/fonts.conf";
    FILE* f = std::fopen(conf.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // Well-formed but without any font directory, so the configuration loads and simply offers
    // nothing to match.
    std::fputs("<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n", f);
    std::fclose(f);

    // The face resolved under the system configuration is not reused
    // under another one.
    HFONT before = MakeFont(20, 10);
    ASSERT_NE(before, nullptr);
    DeleteObject(before);
    // The setting outlasts the test unless it is reset. The checks up to the reset are all
    // EXPECTs, so a failing one does not leave the function early and the system configuration
    // does come back.
    zorv::testing::UseFontConfigFile(conf.c_str());
    EXPECT_EQ(MakeFont(20, 10), nullptr) << "a configuration without fonts";
    {
        // No font is selected here, so the text calls fall back on the DC's own font, and that has
        // to fail as well.
        Surface s(8, 8);
        SIZE size{};
        EXPECT_EQ(GetTextExtentPointA(s.dc, "A", 1, &size), FALSE) << "nor a system font";
        EXPECT_EQ(TextOutA(s.dc, 0, 0, "A", 1), FALSE);
    }
    zorv::testing::UseFontConfigFile(nullptr);
    HFONT font = MakeFont(20, 10);
    EXPECT_NE(font, nullptr) << "the system configuration again";
    DeleteObject(font);
    // The file goes first, since rmdir removes only an empty directory.
    std::remove(conf.c_str());
    rmdir(dir);
}

// Requests for more faces than are kept resolved, in and out of order: a
// request answered from the kept resolutions draws as one matched afresh
// (a change of configuration forgets them all).
TEST_F(Gdi, RepeatedFontRequestsGetTheSameFace) {
    struct Request {
        const char* face;
        LONG weight;
        BYTE italic;
    };
    // The first three entries are compared with each other below and have to stay in place: same
    // name, differing only in weight or italic. The others vary name, weight and slant, so that
    // the requests exceed what is kept.
    const Request requests[] = {
        {"Arial", FW_BOLD, 0},       {"Arial", FW_NORMAL, 0},    {"Arial", FW_BOLD, 1},
        {"Arial", FW_NORMAL, 1},     {"sans-serif", FW_BOLD, 0}, {"serif", FW_BOLD, 0},
        {"monospace", FW_NORMAL, 0}, {"Arial", 100, 0},          {"Arial", 900, 0},
        {"", FW_BOLD, 0},            {"serif", FW_NORMAL, 1},    {"Arial", 600, 0},
    };
    constexpr int kCount = sizeof requests / sizeof requests[0];
    // Returns the complete image of the text for one request, so two faces count as equal only if
    // they draw the same pixels. The surface takes over the font and releases it on return.
    auto draw = [](const Request& r) {
        LOGFONTA lf{};
        lf.lfHeight = 30;
        lf.lfWeight = r.weight;
        lf.lfItalic = r.italic;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", r.face);
        Surface s(160, 32);
        s.Use(CreateFontIndirectA(&lf));
        EXPECT_EQ(TextOutA(s.dc, 0, 0, "Wi0 Ag", 6), TRUE) << r.face;
        return s.Bits();
    };
    std::vector<uint8_t> fresh[kCount];
    for (int i = 0; i < kCount; ++i) {
        // Reset before each request and not once before the loop, so that every reference image
        // comes from a match of its own.
        zorv::testing::UseFontConfigFile(nullptr);
        fresh[i] = draw(requests[i]);
    }
    EXPECT_NE(fresh[0], fresh[1]) << "bold and regular";
    EXPECT_NE(fresh[0], fresh[2]) << "upright and italic";
    // No reset happens from here on. The first pass runs through the requests in order, the second
    // backwards, so with k = 0 it begins with entry 11, the one used last. Both recent and
    // displaced resolutions are asked for that way.
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < kCount; ++k) {
            const int i = pass == 0 ? k : kCount - 1 - k;
            SCOPED_TRACE(::testing::Message() << "pass " << pass << ": " << requests[i].face << " "
                                              << requests[i].weight << " " << int(requests[i].italic));
            EXPECT_EQ(draw(requests[i]), fresh[i]);
        }
    }
}

TEST_F(Gdi, StockFontServesTextWithoutASelectedFont) {
    Surface s(100, 30);
    SIZE size{};
    ASSERT_EQ(GetTextExtentPointA(s.dc, "AB", 2, &size), TRUE);
    EXPECT_GT(size.cx, 0);
    // The height of the default font is fixed, but its width is only required to be positive, as
    // that depends on the face found.
    EXPECT_EQ(size.cy, 16);
    EXPECT_EQ(TextOutA(s.dc, 0, 0, "AB", 2), TRUE);
}

}  // namespace
