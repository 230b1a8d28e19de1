// The pad's drawing surface: one colour in the window system's channel
// order, what Draw copies or stretches, and a surface that could not be made.
#include "module/dib.h"
#include "module_fixture.h"

namespace {

using module_test::expect_surface;
using module_test::ModuleTest;

constexpr int kCanvas = 8;  // the window the surfaces are painted into

class Dib : public ModuleTest {
protected:
    // The canvas is made after the base set-up and destroyed before the base tear-down, so it
    // lives wholly within the base fixture's span.
    void SetUp() override {
        ModuleTest::SetUp();
        canvas =
            CreateWindowExW(0, u"Static", u"", WS_VISIBLE, 0, 0, kCanvas, kCanvas, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(canvas, nullptr);
    }
    void TearDown() override {
        DestroyWindow(canvas);
        ModuleTest::TearDown();
    }

    // Runs `draw` on a DC of the canvas.
    template <typename Draw>
    void on_canvas(Draw draw) {
        CDC dc;
        dc.Attach(GetDC(canvas));
        draw(&dc);
        // Detach hands the DC back for ReleaseDC; left attached, CDC's destructor would call
        // DeleteDC on a DC that came from GetDC.
        ReleaseDC(canvas, dc.Detach());
    }

    HWND canvas = nullptr;
};

// The colour inside (left, top, right, bottom), 0 (the canvas's own) outside.
std::function<DWORD(int, int)> box(int left, int top, int right, int bottom, DWORD colour) {
    // Right and bottom are exclusive: box(0, 0, 1, 1, c) colours the single pixel (0, 0). The
    // bounds are captured by value because the function is called after box has returned.
    return [=](int x, int y) { return x >= left && x < right && y >= top && y < bottom ? colour : 0u; };
}

TEST_F(Dib, TheSurfaceHoldsItsColourInTheChannelOrderOfTheWindowSystem) {
    struct Case {
        const char *what;
        int width;
        int height;
        // A COLORREF is 0x00BBGGRR, the reverse of `pixel`: 0x0000FFFF has red FF and green FF,
        // hence 0x00FFFF00. The pad colour has equal red and blue and reads the same both ways.
        COLORREF colour;
        int bpp;
        DWORD pixel;  // as the canvas holds it: 0x00RRGGBB
    };
    const Case cases[] = {
        {"the pad's first surface: red and green", 1, 1, 0x0000FFFF, 32, 0x00FFFF00},
        {"the pad colour", 3, 2, 0x00BCE2BC, 32, 0x00BCE2BC},
        {"16-bit red", 2, 3, 0x000000FF, 16, 0x00FF0000},
        {"16-bit green", 2, 3, 0x0000FF00, 16, 0x0000FF00},
        {"16-bit blue", 2, 3, 0x00FF0000, 16, 0x000000FF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one canvas, so it is blackened first; otherwise the 3 x 2 surface would
        // still show in column 2 beside the 2 x 3 one that follows.
        on_canvas([](CDC *dc) { dc->FillSolidRect(0, 0, kCanvas, kCanvas, 0); });

        CDib dib;
        ASSERT_EQ(dib.Create(c.width, c.height, c.colour, c.bpp), 1);
        EXPECT_EQ(dib.GetWidth(), c.width);
        EXPECT_EQ(dib.GetHeight(), c.height);
        on_canvas([&](CDC *dc) { dib.Paint(dc); });
        expect_surface(w32test::window_surface(canvas), kCanvas, kCanvas, box(0, 0, c.width, c.height, c.pixel),
                       c.what);
    }
}

TEST_F(Dib, DrawCopiesOrStretchesOntoTheGivenRectangle) {
    constexpr DWORD kPixel = 0x00FFFF00;
    struct Case {
        const char *what;
        int x, y, cx, cy, xSrc, ySrc, srcWidth, srcHeight;
        bool stretch;
        RECT covered;
    };
    // The surface is 3 x 2 in one colour, so a case checks which pixels are covered, not which
    // source pixels they came from. A copy from (2, 1) has only 3 - 2 by 2 - 1 pixels left, so 1 x
    // 1 of the 4 x 4 is painted. A stretch fills its whole target: 1 + 6 = 7 and 1 + 4 = 5 in the
    // third case.
    const Case cases[] = {
        {"a copy at an offset", 2, 3, 2, 2, 0, 0, -1, -1, false, {2, 3, 4, 5}},
        {"a copy from inside the surface is cut at its edge", 0, 0, 4, 4, 2, 1, -1, -1, false, {0, 0, 1, 1}},
        {"the whole surface stretched", 1, 1, 6, 4, 0, 0, -1, -1, true, {1, 1, 7, 5}},
        {"part of it stretched", 0, 0, 5, 5, 1, 1, 2, 1, true, {0, 0, 5, 5}},
    };
    CDib dib;
    ASSERT_EQ(dib.Create(3, 2, 0x0000FFFF, 32), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        on_canvas([&](CDC *dc) {
            dc->FillSolidRect(0, 0, kCanvas, kCanvas, 0);
            dib.Draw(dc, c.x, c.y, c.cx, c.cy, c.xSrc, c.ySrc, c.srcWidth, c.srcHeight, c.stretch);
        });
        expect_surface(w32test::window_surface(canvas), kCanvas, kCanvas,
                       box(c.covered.left, c.covered.top, c.covered.right, c.covered.bottom, kPixel), c.what);
    }
}

TEST_F(Dib, ASurfaceThatCouldNotBeMadeKeepsItsSizeAndPaintsNothing) {
    CDib dib;
    // The failure armed here hits one creation only: the later Creates succeed without it being
    // reset.
    w32test::fail_dib_section();
    EXPECT_EQ(dib.Create(240, 120, 0x00BCE2BC, 32), 0);
    EXPECT_EQ(dib.GetWidth(), 240);
    EXPECT_EQ(dib.GetHeight(), 120);
    EXPECT_EQ(w32test::gdi_object_count(), 0u);
    on_canvas([&](CDC *dc) {
        // A background other than black would show up even zero pixels being painted. Red is 56,
        // green 34 and blue 12, which the canvas holds as 0x00563412.
        dc->FillSolidRect(0, 0, kCanvas, kCanvas, 0x00123456);
        dib.Paint(dc);
        dib.Draw(dc, 0, 0, 4, 4, 0, 0, -1, -1, true);
    });
    expect_surface(
        w32test::window_surface(canvas), kCanvas, kCanvas, [](int, int) { return 0x00563412u; }, "untouched");

    // A later attempt works, and replacing a surface frees the old one.
    EXPECT_EQ(dib.Create(1, 1, 0x0000FFFF, 32), 1);
    EXPECT_EQ(dib.Create(2, 2, 0x0000FFFF, 16), 1);
    EXPECT_EQ(w32test::gdi_object_count(), 1u);
    dib.Free();
    EXPECT_EQ(w32test::gdi_object_count(), 0u);
}

}  // namespace
