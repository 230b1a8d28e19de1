// DIB sections, fills, blits, device contexts and GDI objects.
#include <climits>
#include <cstring>

#include "platform_fixture.h"

namespace {

using platform_test::PlatformTest;

// The block a caller hands CreateDIBSection: the header and three masks.
struct InfoBlock {
    BITMAPINFOHEADER header;
    DWORD masks[3];
};
// 40 bytes of header and 3 * 4 of masks. Padding between them would move the masks away from where
// CreateDIBSection looks for them, directly behind the header.
static_assert(sizeof(InfoBlock) == 52, "header and three masks");

// Builds a description that is accepted as it stands for 16 and 32 bpp; the refusal test starts
// from it and spoils one aspect per case.
InfoBlock info_for(int width, int height, int bpp) {
    InfoBlock block{};
    block.header.biSize = sizeof(BITMAPINFOHEADER);
    block.header.biWidth = width;
    block.header.biHeight = height;
    block.header.biPlanes = 1;
    block.header.biBitCount = static_cast<WORD>(bpp);
    // 16 bpp has to name its channel masks, here 5 bits of red, 6 of green and 5 of blue. For 32
    // bpp the masks stay zero.
    block.header.biCompression = bpp == 16 ? BI_BITFIELDS : BI_RGB;
    if (bpp == 16) {
        block.masks[0] = 0xF800;
        block.masks[1] = 0x07E0;
        block.masks[2] = 0x001F;
    }
    return block;
}

// A plain view of a section and its pixels. It does not own the bitmap: copies share it, and the
// test deletes it once.
struct Dib {
    HBITMAP bitmap = nullptr;
    uint8_t *bits = nullptr;
    int width = 0;
    int height = 0;  // as given: negative for top-down
    int bpp = 32;

    // Rows are padded to whole 32-bit words: 3 pixels of 16 bpp are 48 bits, (48 + 31) / 32 = 2
    // words, so 8 bytes.
    int stride() const { return (width * bpp + 31) / 32 * 4; }
    // y counts from the top of the picture in both layouts. In a bottom-up section of height 2,
    // row 0 is the second row in memory.
    uint8_t *row(int y) const {
        const int rows = height < 0 ? -height : height;
        return bits + static_cast<std::size_t>(height < 0 ? y : rows - 1 - y) * stride();
    }
    // Puts the bytes together lowest first, two for 16 bpp and four otherwise, so the value does
    // not depend on the machine's byte order.
    DWORD pixel(int x, int y) const {
        const uint8_t *at = row(y) + x * (bpp / 8);
        return bpp == 16 ? DWORD(at[0] | at[1] << 8) : DWORD(at[0] | at[1] << 8 | at[2] << 16 | DWORD(at[3]) << 24);
    }
    // Copies the low bytes of the value, which are the first ones in memory on a little-endian
    // machine.
    void set(int x, int y, DWORD value) const { std::memcpy(row(y) + x * (bpp / 8), &value, bpp / 8); }
};

// A failed creation is not asserted here; the caller sees it as a null bitmap, which the injected
// failure test relies on.
Dib make_dib(int width, int height, int bpp) {
    Dib dib;
    dib.width = width;
    dib.height = height;
    dib.bpp = bpp;
    InfoBlock block = info_for(width, height, bpp);
    void *bits = nullptr;
    dib.bitmap =
        CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO *>(&block), DIB_RGB_COLORS, &bits, nullptr, 0);
    dib.bits = static_cast<uint8_t *>(bits);
    return dib;
}

// A memory DC with a bitmap selected, restored and deleted at the end of scope.
class MemoryDc {
public:
    explicit MemoryDc(HBITMAP bitmap) : dc_(CreateCompatibleDC(nullptr)), old_(SelectObject(dc_, bitmap)) {}
    // The old bitmap goes back first, because a bitmap that is still selected cannot be deleted.
    // Tests therefore close the scope of the DC before they call DeleteObject.
    ~MemoryDc() {
        SelectObject(dc_, old_);
        DeleteDC(dc_);
    }
    // A copy would restore and delete the same DC a second time.
    MemoryDc(const MemoryDc &) = delete;
    MemoryDc &operator=(const MemoryDc &) = delete;
    operator HDC() const { return dc_; }

private:
    // Must stay ahead of old_: members are initialised in declaration order, and old_ is made by
    // selecting into dc_.
    HDC dc_;
    HGDIOBJ old_;
};

// Deletes its brush before returning, so that the object count at the end of the test is not
// disturbed.
void fill(HDC dc, RECT rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    EXPECT_EQ(FillRect(dc, &rect, brush), 1);
    DeleteObject(brush);
}

class Gdi : public PlatformTest {
protected:
    // Makes every test in this fixture a leak check too: a DC or object left behind fails it. The
    // counts are read before the base tears down.
    void TearDown() override {
        EXPECT_EQ(w32test::dc_count(), 0u);
        EXPECT_EQ(w32test::gdi_object_count(), 0u);
        PlatformTest::TearDown();
    }
};

TEST_F(Gdi, ThirtyTwoBitFillsStoreBlueInTheFirstByte) {
    struct Case {
        COLORREF colour;
        DWORD pixel;
    };
    // A COLORREF holds red in its low byte, a 32-bpp pixel holds blue there. RGB(0x11, 0x22, 0x33)
    // is 0x00332211 as a COLORREF and 0x00112233 as a pixel. The last colour has equal red and
    // blue and so reads the same both ways.
    const Case cases[] = {
        {RGB(0x11, 0x22, 0x33), 0x00112233},
        {0x0000FFFF, 0x00FFFF00},  // red 255, green 255, blue 0
        {0x00BCE2BC, 0x00BCE2BC},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.colour);
        Dib dib = make_dib(3, -2, 32);
        ASSERT_NE(dib.bitmap, nullptr);
        EXPECT_EQ(dib.pixel(0, 0), 0u);  // a new section is zeroed
        {
            MemoryDc dc(dib.bitmap);
            fill(dc, RECT{0, 0, 3, 2}, c.colour);
        }
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                EXPECT_EQ(dib.pixel(x, y), c.pixel) << x << "," << y;
            }
        }
        EXPECT_EQ(dib.bits[0], c.pixel & 0xFF);
        EXPECT_EQ(dib.bits[2], (c.pixel >> 16) & 0xFF);
        DeleteObject(dib.bitmap);
    }
}

TEST_F(Gdi, SixteenBitFillsPackRgb565IntoPaddedRows) {
    struct Case {
        COLORREF colour;
        DWORD pixel;
    };
    // Low bits are cut off, not rounded. RGB(8, 4, 8) keeps 1 in each channel: 1 << 11 | 1 << 5 |
    // 1 = 0x0821. RGB(7, 3, 7) lies just below the lowest step of each channel and becomes 0.
    const Case cases[] = {
        {RGB(255, 0, 0), 0xF800},     {RGB(0, 255, 0), 0x07E0},        {RGB(0, 0, 255), 0x001F},
        {RGB(255, 255, 255), 0xFFFF}, {RGB(0x08, 0x04, 0x08), 0x0821}, {RGB(0x07, 0x03, 0x07), 0x0000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.colour);
        Dib dib = make_dib(3, -2, 16);  // 6 bytes of pixels, rows of 8
        ASSERT_NE(dib.bitmap, nullptr);
        {
            MemoryDc dc(dib.bitmap);
            fill(dc, RECT{0, 0, 3, 2}, c.colour);
        }
        EXPECT_EQ(dib.pixel(2, 1), c.pixel);
        EXPECT_EQ(dib.bits[0], c.pixel & 0xFF);  // little-endian words
        EXPECT_EQ(dib.bits[1], c.pixel >> 8);
        EXPECT_EQ(dib.bits[8], c.pixel & 0xFF);   // the second row starts at byte 8
        EXPECT_EQ(dib.bits[6] | dib.bits[7], 0);  // padding untouched
        DeleteObject(dib.bitmap);
    }
}

TEST_F(Gdi, NegativeHeightsRunTopDownPositiveOnesBottomUp) {
    for (int height : {-3, 3}) {
        SCOPED_TRACE(height);
        Dib dib = make_dib(2, height, 32);
        ASSERT_NE(dib.bitmap, nullptr);
        {
            MemoryDc dc(dib.bitmap);
            fill(dc, RECT{0, 0, 2, 1}, RGB(1, 2, 3));  // the top row
        }
        // Reads the raw memory instead of using row(), which would even out the very difference
        // under test.
        const uint8_t *first_row_in_memory = dib.bits;
        const uint8_t *last_row_in_memory = dib.bits + 2 * dib.stride();
        // The first byte of a pixel is blue, which is 3 in the fill colour. Top-down memory begins
        // with the filled row, bottom-up memory ends with it.
        EXPECT_EQ(first_row_in_memory[0], height < 0 ? 3 : 0);
        EXPECT_EQ(last_row_in_memory[0], height < 0 ? 0 : 3);
        DeleteObject(dib.bitmap);
    }
}

TEST_F(Gdi, FillsStayInsideTheSurface) {
    struct Case {
        const char *what;
        RECT rect;
        RECT expected;  // what is filled of the 4x4 surface
    };
    // In the huge case right minus left does not fit in an int, so clipping has to work on the
    // edges and not on a computed width.
    const Case cases[] = {
        {"over the top left corner", {-2, -2, 2, 2}, {0, 0, 2, 2}},
        {"over the bottom right corner", {3, 3, 10, 10}, {3, 3, 4, 4}},
        {"outside", {5, 5, 9, 9}, {0, 0, 0, 0}},
        {"inverted", {3, 3, 1, 1}, {0, 0, 0, 0}},
        {"huge", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 4, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Dib dib = make_dib(4, -4, 32);
        {
            MemoryDc dc(dib.bitmap);
            fill(dc, c.rect, RGB(0, 0, 9));
        }
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                // Right and bottom are exclusive, so the expected rectangle 0, 0, 0, 0 contains no
                // pixel at all.
                const bool inside =
                    x >= c.expected.left && x < c.expected.right && y >= c.expected.top && y < c.expected.bottom;
                EXPECT_EQ(dib.pixel(x, y), inside ? 9u : 0u) << x << "," << y;
            }
        }
        DeleteObject(dib.bitmap);
    }
}

TEST_F(Gdi, SectionsOfUnsupportedShapesAreRefused) {
    struct Case {
        const char *what;
        // Applied to a valid 4 by 4 block of 16 bpp, so that the refusal can be put down to the
        // change.
        void (*change)(InfoBlock &);
        UINT usage;
        bool section;
    };
    // The lowest height has no positive counterpart in 32 bits and cannot be negated. The
    // oversized case needs 70000 * 70000 * 2 bytes, about 9.8 thousand million, which would also
    // overflow a 32-bit size.
    const Case cases[] = {
        {"header size", [](InfoBlock &b) { b.header.biSize = 12; }, DIB_RGB_COLORS, false},
        {"two planes", [](InfoBlock &b) { b.header.biPlanes = 2; }, DIB_RGB_COLORS, false},
        {"no width", [](InfoBlock &b) { b.header.biWidth = 0; }, DIB_RGB_COLORS, false},
        {"negative width", [](InfoBlock &b) { b.header.biWidth = -4; }, DIB_RGB_COLORS, false},
        {"no height", [](InfoBlock &b) { b.header.biHeight = 0; }, DIB_RGB_COLORS, false},
        {"lowest height", [](InfoBlock &b) { b.header.biHeight = INT32_MIN; }, DIB_RGB_COLORS, false},
        {"24 bpp", [](InfoBlock &b) { b.header.biBitCount = 24; }, DIB_RGB_COLORS, false},
        {"16 bpp without masks", [](InfoBlock &b) { b.header.biCompression = BI_RGB; }, DIB_RGB_COLORS, false},
        {"16 bpp 555 masks", [](InfoBlock &b) { b.masks[0] = 0x7C00, b.masks[1] = 0x03E0; }, DIB_RGB_COLORS, false},
        {"palette colours", [](InfoBlock &) {}, 1, false},
        {"file section", [](InfoBlock &) {}, DIB_RGB_COLORS, true},
        {"over 256 MiB", [](InfoBlock &b) { b.header.biWidth = 70000, b.header.biHeight = -70000; }, DIB_RGB_COLORS,
         false},
    };
    // Serves merely as a non-null address, both for the section argument and as the starting value
    // of bits.
    int section_handle = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        InfoBlock block = info_for(4, -4, 16);
        c.change(block);
        // Starts non-null, so that finding null afterwards proves that the failing call cleared
        // it.
        void *bits = &section_handle;
        EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO *>(&block), c.usage, &bits,
                                   c.section ? &section_handle : nullptr, 0),
                  nullptr);
        EXPECT_EQ(bits, nullptr);
    }
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

TEST_F(Gdi, InjectedSectionFailureHitsTheChosenCall) {
    // Lets one call through and fails the next. The third succeeds again, so the failure strikes
    // once.
    w32test::fail_dib_section(1);
    Dib first = make_dib(1, -1, 32);
    Dib second = make_dib(1, -1, 32);
    Dib third = make_dib(1, -1, 32);
    EXPECT_NE(first.bitmap, nullptr);
    EXPECT_EQ(second.bitmap, nullptr);
    EXPECT_EQ(second.bits, nullptr);
    EXPECT_NE(third.bitmap, nullptr);
    EXPECT_EQ(w32test::gdi_object_count(), 2u);
    DeleteObject(first.bitmap);
    DeleteObject(third.bitmap);
}

TEST_F(Gdi, BlitsConvertBetweenFormatsAndClipToBothSurfaces) {
    Dib wide = make_dib(4, -2, 32);
    // Bottom-up against the top-down `wide`, so the blit has to turn the rows round as well as
    // convert them.
    Dib narrow = make_dib(3, 2, 16);  // bottom-up
    // The last colour holds red 1, green 2 and blue 1, which widen to 8 each. A full channel of 31
    // must widen to 255, not to 248.
    const DWORD rgb565[3] = {0xF800, 0x001F, 0x0841};
    const DWORD rgb888[3] = {0x00FF0000, 0x000000FF, 0x00080808};
    for (int x = 0; x < 3; ++x) {
        narrow.set(x, 0, rgb565[x]);
        narrow.set(x, 1, rgb565[x]);
    }
    {
        MemoryDc dst(wide.bitmap);
        MemoryDc src(narrow.bitmap);
        // Three columns from (0, 0) to (-1, 1): the first column falls off the
        // left edge, the second row of the destination's bottom.
        EXPECT_TRUE(BitBlt(dst, -1, 1, 3, 2, src, 0, 0, SRCCOPY));
    }
    // The destination starts at -1, so its column 0 receives source column 1, and column 1
    // receives column 2.
    EXPECT_EQ(wide.pixel(0, 1), rgb888[1]);
    EXPECT_EQ(wide.pixel(1, 1), rgb888[2]);
    // Beyond the three copied columns, so it keeps the zero of a new section.
    EXPECT_EQ(wide.pixel(2, 1), 0u);
    EXPECT_EQ(wide.pixel(0, 0), 0u);

    // And back: 888 to 565 and a round trip through both formats is exact.
    Dib again = make_dib(4, -2, 16);
    wide.set(3, 0, 0x00FF8040);
    {
        MemoryDc dst(again.bitmap);
        MemoryDc src(wide.bitmap);
        // The source runs past its right edge: those pixels are left out.
        EXPECT_TRUE(BitBlt(dst, 0, 0, 4, 2, src, 1, 0, SRCCOPY));
    }
    // Source column 3 lands in column 2. 0xFF8040 packs to 31 << 11 | 32 << 5 | 8 = 0xFC08.
    EXPECT_EQ(again.pixel(2, 0), 0xFC08u);
    EXPECT_EQ(again.pixel(0, 1), rgb565[2]);
    // It would have come from source column 4, which does not exist, and so stays as it was.
    EXPECT_EQ(again.pixel(3, 0), 0u);
    for (Dib *dib : {&wide, &narrow, &again}) {
        DeleteObject(dib->bitmap);
    }
}

TEST_F(Gdi, OverlappingCopiesReadBeforeWriting) {
    Dib dib = make_dib(4, -1, 32);
    for (int x = 0; x < 4; ++x) {
        dib.set(x, 0, DWORD(x + 1) | 0xAB000000u);  // the top byte survives 32-bpp copies
    }
    {
        MemoryDc dc(dib.bitmap);
        // Moves three pixels one place to the right within a row. Copying in place from left to
        // right would spread the first pixel over the row; the correct result is 1, 1, 2, 3.
        EXPECT_TRUE(BitBlt(dc, 1, 0, 3, 1, dc, 0, 0, SRCCOPY));
    }
    EXPECT_EQ(dib.pixel(0, 0), 0xAB000001u);
    EXPECT_EQ(dib.pixel(1, 0), 0xAB000001u);
    EXPECT_EQ(dib.pixel(2, 0), 0xAB000002u);
    EXPECT_EQ(dib.pixel(3, 0), 0xAB000003u);
    DeleteObject(dib.bitmap);
}

TEST_F(Gdi, StretchingPicksTheNearestPixel) {
    struct Case {
        const char *what;
        int dst_x, dst_width;
        int src_x, src_width;
        std::vector<DWORD> row;  // the destination's first row after the copy
    };
    // Sampling is at the centre of a destination pixel: when 4 are halved to 2, the centres fall
    // at 1 and 3, which pick the values 2 and 4. A start of 3 with width -3 covers columns 2, 1
    // and 0 in that order, so one negative width mirrors and two cancel out.
    const Case cases[] = {
        {"double", 0, 4, 0, 2, {1, 1, 2, 2}},
        {"halve", 0, 2, 0, 4, {2, 4, 0, 0}},
        {"mirror by the destination", 3, -3, 0, 3, {3, 2, 1, 0}},
        {"mirror by the source", 0, 3, 3, -3, {3, 2, 1, 0}},
        {"both negative do not mirror", 3, -3, 3, -3, {1, 2, 3, 0}},
        {"same size copies", 1, 3, 0, 3, {0, 1, 2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Dib src = make_dib(4, -1, 32);
        Dib dst = make_dib(4, -2, 32);
        for (int x = 0; x < 4; ++x) {
            src.set(x, 0, DWORD(x + 1));
        }
        {
            MemoryDc s(src.bitmap);
            MemoryDc d(dst.bitmap);
            // Returns the former mode, here that of a fresh DC. Setting HALFTONE does not bring in
            // averaging: the rows below hold nothing but source values.
            EXPECT_EQ(SetStretchBltMode(d, HALFTONE), COLORONCOLOR);
            EXPECT_TRUE(StretchBlt(d, c.dst_x, 0, c.dst_width, 2, s, c.src_x, 0, c.src_width, 1, SRCCOPY));
        }
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(dst.pixel(x, 0), c.row[x]) << x;
            EXPECT_EQ(dst.pixel(x, 1), c.row[x]) << x;  // one source row onto two
        }
        DeleteObject(src.bitmap);
        DeleteObject(dst.bitmap);
    }
}

TEST_F(Gdi, ABitmapLivesInOneMemoryDcAtATime) {
    Dib dib = make_dib(2, -2, 32);
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(first);
    HGDIOBJ stock = SelectObject(first, dib.bitmap);
    EXPECT_NE(stock, nullptr);                             // the stock bitmap a new DC starts with
    // Null reports the refusal, and the bitmap stays with `first`.
    EXPECT_EQ(SelectObject(second, dib.bitmap), nullptr);  // already in `first`
    EXPECT_FALSE(DeleteObject(dib.bitmap));                // still selected
    EXPECT_EQ(SelectObject(first, stock), dib.bitmap);
    // Success is reported but the handle remains valid; it comes back from `second` on the next
    // line and again further down.
    EXPECT_TRUE(DeleteObject(stock));  // stock objects are never deleted
    EXPECT_EQ(SelectObject(second, dib.bitmap), stock);

    // Nothing to draw on: the stock bitmap, the screen, a window DC for bitmaps.
    HBRUSH brush = CreateSolidBrush(0);
    RECT all{0, 0, 2, 2};
    EXPECT_EQ(FillRect(first, &all, brush), 0);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(FillRect(screen, &all, brush), 0);
    EXPECT_FALSE(BitBlt(screen, 0, 0, 2, 2, second, 0, 0, SRCCOPY));
    EXPECT_EQ(SelectObject(screen, dib.bitmap), nullptr);
    EXPECT_EQ(SelectObject(first, brush), nullptr);
    // The refusal leaves `first` usable, and it must still be removed with DeleteDC.
    EXPECT_EQ(ReleaseDC(nullptr, first), 0);  // not a GetDC DC
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    // The first release ended the screen DC, so the same handle is no longer known.
    EXPECT_EQ(ReleaseDC(nullptr, screen), 0);
    EXPECT_FALSE(BitBlt(second, 0, 0, 1, 1, second, 0, 0, 0x42));  // only SRCCOPY

    // Deleting the DC leaves its bitmap alive and selectable elsewhere.
    EXPECT_TRUE(DeleteDC(second));
    EXPECT_FALSE(DeleteDC(second));
    // `second` was deleted with the bitmap still selected, and that alone has freed it for another
    // DC.
    EXPECT_EQ(SelectObject(first, dib.bitmap), stock);
    // Needed before the deletion below, which would fail while the bitmap is selected.
    SelectObject(first, stock);
    EXPECT_TRUE(DeleteDC(first));
    EXPECT_TRUE(DeleteObject(dib.bitmap));
    EXPECT_FALSE(DeleteObject(dib.bitmap));
    EXPECT_TRUE(DeleteObject(brush));
}

}  // namespace
