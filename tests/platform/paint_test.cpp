// The paint cycle: invalid areas, WM_PAINT, WM_ERASEBKGND, paint DCs and the
// window surfaces that tests read.
#include "platform_fixture.h"

namespace {

using platform_test::kScriptedClass;
using platform_test::PlatformTest;
using platform_test::script;

class Painting : public PlatformTest {
protected:
    // Checks that the test has given back its device contexts. The count is read before the base
    // class resets the layer, so that it is still the test's own.
    void TearDown() override {
        EXPECT_EQ(w32test::dc_count(), 0u);
        PlatformTest::TearDown();
    }
};

bool same(const RECT &a, const RECT &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A window that, on WM_PAINT, fills its whole client area with `colour`
// through the paint DC, and notes what BeginPaint said.
struct Painter {
    // RGB stores red in the lowest byte, whereas the surface has blue there: this blue is
    // 0x00FF0000 as a COLORREF and reads back as 0x000000FF.
    COLORREF colour = RGB(0, 0, 0xFF);
    // The answer to WM_ERASEBKGND. Zero says that the background was not erased, and BeginPaint
    // then reports fErase as true.
    LRESULT erase_answer = 0;
    int paints = 0;
    PAINTSTRUCT last{};
    // Stays null as long as no WM_ERASEBKGND arrives, so a test can set it back to null to find
    // out whether erasing was asked for.
    HDC erase_dc = nullptr;

    // The function holds a pointer to this Painter, which must stay alive while the script is
    // installed. In return, a colour changed by the test applies from the next paint on.
    platform_test::Script script() {
        return [this](HWND window, UINT message, WPARAM wParam, LPARAM, LRESULT *result) {
            if (message == WM_ERASEBKGND) {
                erase_dc = reinterpret_cast<HDC>(wParam);
                *result = erase_answer;
                return true;
            }
            if (message != WM_PAINT) {
                return false;
            }
            ++paints;
            PAINTSTRUCT paint{};
            // When erasing is due, BeginPaint sends WM_ERASEBKGND itself. This same function then
            // runs again, nested, and sets erase_dc before BeginPaint returns.
            HDC dc = BeginPaint(window, &paint);
            EXPECT_NE(dc, nullptr);
            RECT all{};
            GetClientRect(window, &all);
            HBRUSH brush = CreateSolidBrush(colour);
            FillRect(dc, &all, brush);  // the paint DC keeps it to rcPaint
            DeleteObject(brush);
            EndPaint(window, &paint);
            last = paint;
            *result = 0;
            return true;
        };
    }
};

TEST_F(Painting, AShownWindowIsPaintedWholeOnceAfterErasing) {
    Painter painter;
    script = painter.script();
    HWND window = top(0, 0, 6, 4);
    RECT update{};
    // Creating the window visible is enough to make its whole client area invalid; nothing has
    // been painted yet.
    ASSERT_TRUE(w32test::update_rect(window, &update));
    EXPECT_TRUE(same(update, RECT{0, 0, 6, 4}));

    ASSERT_TRUE(UpdateWindow(window));
    EXPECT_EQ(painter.paints, 1);
    EXPECT_NE(painter.erase_dc, nullptr);
    EXPECT_EQ(painter.erase_dc, painter.last.hdc);  // erasing uses the paint DC
    EXPECT_TRUE(painter.last.fErase);               // WM_ERASEBKGND answered 0: still to erase
    EXPECT_TRUE(same(painter.last.rcPaint, RECT{0, 0, 6, 4}));
    EXPECT_FALSE(w32test::update_rect(window, nullptr));

    const w32test::Surface surface = w32test::window_surface(window);
    ASSERT_EQ(surface.width, 6);
    ASSERT_EQ(surface.height, 4);
    EXPECT_EQ(surface.at(0, 0), 0x000000FFu);
    EXPECT_EQ(surface.at(5, 3), 0x000000FFu);

    // Nothing invalid, nothing sent.
    UpdateWindow(window);
    EXPECT_EQ(painter.paints, 1);
}

TEST_F(Painting, PaintingIsClippedToTheInvalidBoundingBox) {
    Painter painter;
    script = painter.script();
    HWND window = top(0, 0, 8, 8);
    UpdateWindow(window);

    painter.colour = RGB(0xFF, 0, 0);
    painter.erase_dc = nullptr;
    // The two areas do not touch. Their bounding box is {1, 1, 4, 5}, from the smaller left and
    // top and the larger right and bottom.
    const RECT first{1, 1, 3, 2};
    const RECT second{2, 4, 4, 5};
    InvalidateRect(window, &first, FALSE);
    InvalidateRect(window, &second, FALSE);
    RECT outside{-10, -10, -5, -5};
    InvalidateRect(window, &outside, TRUE);  // adds nothing, not even erasing
    UpdateWindow(window);
    EXPECT_EQ(painter.paints, 2);
    EXPECT_EQ(painter.erase_dc, nullptr);
    EXPECT_FALSE(painter.last.fErase);
    EXPECT_TRUE(same(painter.last.rcPaint, RECT{1, 1, 4, 5}));
    const w32test::Surface surface = w32test::window_surface(window);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Pixel (3, 1) lies in neither rectangle but inside the box, so it must turn red.
            // Outside the box the blue of the first paint stays, although the painter fills the
            // whole client area.
            const bool repainted = x >= 1 && x < 4 && y >= 1 && y < 5;
            EXPECT_EQ(surface.at(x, y), repainted ? 0x00FF0000u : 0x000000FFu) << x << "," << y;
        }
    }
}

TEST_F(Painting, HiddenWindowsWaitUntilShownAndTheDefaultValidates) {
    Painter painter;
    script = painter.script();
    HWND hidden = top(0, 0, 4, 4, 0);
    EXPECT_FALSE(w32test::update_rect(hidden, nullptr));
    ShowWindow(hidden, SW_SHOW);
    // Hidden again before anything was painted, so UpdateWindow must not paint it; the paint comes
    // after it is next shown.
    ShowWindow(hidden, SW_HIDE);
    UpdateWindow(hidden);
    EXPECT_EQ(painter.paints, 0);
    ShowWindow(hidden, SW_SHOWNORMAL);
    UpdateWindow(hidden);
    EXPECT_EQ(painter.paints, 1);

    // A control that leaves WM_PAINT to the default procedure is validated
    // too, so nothing stays pending.
    HWND label = child(hidden, u"Static", 7, 0, 0, 2, 2);
    ASSERT_TRUE(w32test::update_rect(label, nullptr));
    UpdateWindow(label);
    EXPECT_FALSE(w32test::update_rect(label, nullptr));
}

TEST_F(Painting, ResizingClearsTheSurfaceAndInvalidatesIt) {
    Painter painter;
    script = painter.script();
    HWND window = top(0, 0, 4, 4);
    UpdateWindow(window);
    SetWindowPos(window, nullptr, 0, 0, 6, 2, SWP_NOMOVE);
    RECT update{};
    ASSERT_TRUE(w32test::update_rect(window, &update));
    EXPECT_TRUE(same(update, RECT{0, 0, 6, 2}));
    const w32test::Surface surface = w32test::window_surface(window);
    EXPECT_EQ(surface.width, 6);
    EXPECT_EQ(surface.at(5, 1), 0u);
    SetWindowPos(window, nullptr, 3, 3, 0, 0, SWP_NOSIZE);  // a move alone keeps the pixels
    // Paints what the resize left invalid. Without this the check after the next move could not
    // tell whether the move had invalidated anything.
    UpdateWindow(window);
    SetWindowPos(window, nullptr, 5, 5, 0, 0, SWP_NOSIZE);
    EXPECT_FALSE(w32test::update_rect(window, nullptr));
    EXPECT_EQ(w32test::window_surface(window).at(5, 1), 0x000000FFu);
}

// The order is by window tree: a child comes right after its parent and before the next top-level
// window. The hidden window is left out even though it was invalidated, and a second pass finds
// nothing to do.
TEST_F(Painting, APendingPassPaintsParentsBeforeChildren) {
    std::vector<HWND> painted;
    script = [&](HWND window, UINT message, WPARAM, LPARAM, LRESULT *) {
        if (message == WM_PAINT) {
            painted.push_back(window);
        }
        return false;  // the default procedure validates
    };
    HWND first = top(0, 0, 10, 10);
    HWND inner = child(first, kScriptedClass, 1, 0, 0, 5, 5);
    HWND second = top(20, 0, 10, 10);
    HWND hidden = top(40, 0, 10, 10, 0);
    InvalidateRect(hidden, nullptr, TRUE);
    w32test::paint_pending();
    EXPECT_EQ(painted, (std::vector<HWND>{first, inner, second}));
    painted.clear();
    w32test::paint_pending();
    EXPECT_TRUE(painted.empty());
}

TEST_F(Painting, WindowDcsDrawOnTheWholeSurface) {
    // Not visible, yet GetDC gives a usable DC and what is drawn reaches the surface.
    HWND window = top(10, 10, 3, 3, 0);
    HDC dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0x80, 0));
    // Reaches past the 3 by 3 surface on all sides, so the fill must be cut to it.
    RECT all{-5, -5, 50, 50};
    EXPECT_EQ(FillRect(dc, &all, brush), 1);
    DeleteObject(brush);
    // A release that names the wrong window is refused and leaves the DC held, so the correct
    // release after it still succeeds.
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0);  // it belongs to the window
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    const w32test::Surface surface = w32test::window_surface(window);
    EXPECT_EQ(surface.at(0, 0), 0x00008000u);
    EXPECT_EQ(surface.at(2, 2), 0x00008000u);
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(uintptr_t{0x7777})), nullptr);
}

}  // namespace
