// Device contexts, DIB sections, brushes, fills and blits.
//
// Pixels are 32-bpp words 0x00RRGGBB (blue in byte 0, the top byte kept as
// it is between 32-bpp surfaces) or 16-bpp RGB565 words, stored little-endian
// like the platform's own. Copies between the two formats convert; 565 to
// 888 repeats the top bits into the low ones, so a round trip is exact.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "win32/state.h"

using namespace w32;

namespace {

// Limit for one window surface or one DIB section. Both checks use a strict comparison, so a
// surface of exactly this size passes: 8192 x 8192 pixels at 4 bytes each just fits.
constexpr uint64_t kMaxSurfaceBytes = uint64_t{256} << 20;

// A borrowed view of pixels owned by a window or a bitmap. It must not outlive the drawing call
// that asked for it, since resizing the surface or erasing the bitmap frees what `bits` points to.
struct Pixels {
    uint8_t *bits = nullptr;
    int width = 0;
    int height = 0;
    int bpp = 32;
    int stride = 0;
    bool top_down = true;

    // Does no bounds check, so callers clip first. In a bottom-up bitmap of height 10, y = 0 lies
    // in the last stored row, 9.
    uint8_t *at(int64_t x, int64_t y) const {
        const int64_t row = top_down ? y : height - 1 - y;
        return bits + row * stride + x * (bpp / 8);
    }
};

// A COLORREF keeps red in its low byte and a pixel keeps blue there, so the channels swap ends:
// 0x000080FF becomes 0x00FF8000.
DWORD pixel32_from_colour(COLORREF colour) {
    return (DWORD{GetRValue(colour)} << 16) | (DWORD{GetGValue(colour)} << 8) | GetBValue(colour);
}

// Drops the low bits of each channel without rounding: 0x00FF8040 becomes 0xFC08.
DWORD rgb565_from_pixel32(DWORD pixel) {
    return ((pixel >> 8) & 0xF800u) | ((pixel >> 5) & 0x07E0u) | ((pixel >> 3) & 0x001Fu);
}

// Repeating the top bits lets full intensity stay full: 31 becomes 248 | 7 = 255. The word 0xFC08
// expands to 0x00FF8242, with the top byte zero.
DWORD pixel32_from_rgb565(DWORD pixel) {
    const DWORD r = (pixel >> 11) & 0x1F;
    const DWORD g = (pixel >> 5) & 0x3F;
    const DWORD b = pixel & 0x1F;
    return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

DWORD load(const Pixels &p, int64_t x, int64_t y) {
    const uint8_t *at = p.at(x, y);
    if (p.bpp == 16) {
        return DWORD{at[0]} | (DWORD{at[1]} << 8);
    }
    return DWORD{at[0]} | (DWORD{at[1]} << 8) | (DWORD{at[2]} << 16) | (DWORD{at[3]} << 24);
}

void store(const Pixels &p, int64_t x, int64_t y, DWORD value) {
    uint8_t *at = p.at(x, y);
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    if (p.bpp == 32) {
        at[2] = static_cast<uint8_t>(value >> 16);
        at[3] = static_cast<uint8_t>(value >> 24);
    }
}

// Equal depths return first, which is what keeps the top byte intact between 32-bpp surfaces.
// Beyond that only the pair 16 and 32 is expected.
DWORD convert(DWORD value, int from_bpp, int to_bpp) {
    if (from_bpp == to_bpp) {
        return value;
    }
    return to_bpp == 16 ? rgb565_from_pixel32(value) : pixel32_from_rgb565(value);
}

// Rectangles that do not meet give a result with right below left or bottom below top. The fill
// loop then runs zero times, so no separate test for emptiness is needed.
RECT intersect(const RECT &a, const RECT &b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// The pixels a DC draws on and the part of them it may change; false when it
// has none (the screen, the stock bitmap, a dead window or bitmap).
bool dc_pixels(const DeviceContext &context, Pixels *pixels, RECT *clip) {
    State &s = state();
    switch (context.kind) {
        case DcKind::Screen:
            return false;
        case DcKind::Window:
        case DcKind::Paint: {
            Window *window = find_window(context.window);
            // ensure_surface brings the pixel store to the window's present size before its
            // address is taken. A window with zero width or height passes that call but has no
            // pixels, hence the extra test.
            if (window == nullptr || !ensure_surface(*window) || window->pixels.empty()) {
                return false;
            }
            *pixels = Pixels{reinterpret_cast<uint8_t *>(window->pixels.data()),
                             window->surface_width,
                             window->surface_height,
                             32,
                             window->surface_width * 4,
                             true};
            break;
        }
        case DcKind::Memory: {
            auto found = s.bitmaps.find(key(context.bitmap));
            // The stock bitmap is in the map but has no bits, so a memory DC with nothing else
            // selected ends here.
            if (found == s.bitmaps.end() || found->second.bits == nullptr) {
                return false;
            }
            const Bitmap &bitmap = found->second;
            *pixels =
                Pixels{bitmap.bits.get(), bitmap.width, bitmap.height, bitmap.bpp, bitmap.stride, bitmap.top_down};
            break;
        }
    }
    // A source passes null because copy_pixels tests each source pixel against the bounds itself.
    // For a destination, the DC's own clip can only narrow the surface bounds, never widen them.
    if (clip != nullptr) {
        const RECT bounds{0, 0, pixels->width, pixels->height};
        *clip = context.has_clip ? intersect(bounds, context.clip) : bounds;
    }
    return true;
}

// Puts a negative extent the right way round; each flip mirrors the axis.
void normalise(int64_t &position, int64_t &extent, bool &mirror) {
    // Position 10 with extent -4 becomes position 6 with extent 4, covering 6 to 9.
    if (extent < 0) {
        position += extent;
        extent = -extent;
        mirror = !mirror;
    }
}

struct Span {
    int64_t position;
    int64_t extent;
};

// Source index of destination offset i (0 <= i < dst.extent), sampling at
// pixel centres; i itself when the extents are equal.
int64_t source_index(int64_t i, const Span &dst, const Span &src, bool mirror) {
    // The doubled terms stand for the half-pixel centre without fractions. Shrinking 4 pixels to 2
    // picks 1 and 3; enlarging 2 to 4 picks 0, 0, 1, 1. The result stays below src.extent because
    // 2 * i + 1 is less than 2 * dst.extent.
    const int64_t j = ((2 * i + 1) * src.extent) / (2 * dst.extent);
    // Mirroring counts from the far end: with 4 source pixels, j = 1 reads pixel 2.
    return src.position + (mirror ? src.extent - 1 - j : j);
}

// Shared by BitBlt and StretchBlt. It works out the visible destination area, gathers converted
// source values into a buffer, then stores them.
BOOL copy_pixels(HDC dst_dc, Span dx, Span dy, HDC src_dc, Span sx, Span sy, DWORD rop) {
    const DeviceContext *dst_context = find_dc(dst_dc);
    const DeviceContext *src_context = find_dc(src_dc);
    Pixels dst;
    Pixels src;
    RECT clip{};
    // The order of the tests matters: the contexts are known to exist before dc_pixels
    // dereferences them.
    if (rop != SRCCOPY || dst_context == nullptr || src_context == nullptr || !dc_pixels(*dst_context, &dst, &clip) ||
        !dc_pixels(*src_context, &src, nullptr)) {
        return FALSE;
    }
    // Source and destination share one flag per axis, so flipping both cancels out and the image
    // is copied unmirrored.
    bool mirror_x = false;
    bool mirror_y = false;
    normalise(dx.position, dx.extent, mirror_x);
    normalise(sx.position, sx.extent, mirror_x);
    normalise(dy.position, dy.extent, mirror_y);
    normalise(sy.position, sy.extent, mirror_y);
    // An empty area is a success that draws nothing. Returning here also keeps source_index from
    // dividing by zero.
    if (dx.extent == 0 || dy.extent == 0 || sx.extent == 0 || sy.extent == 0) {
        return TRUE;
    }
    // Only the loop range is clipped. Offsets are still taken from the unclipped position, so a
    // partly hidden image keeps its scale and alignment.
    const int64_t x0 = std::max<int64_t>(dx.position, clip.left);
    const int64_t x1 = std::min<int64_t>(dx.position + dx.extent, clip.right);
    const int64_t y0 = std::max<int64_t>(dy.position, clip.top);
    const int64_t y1 = std::min<int64_t>(dy.position + dy.extent, clip.bottom);
    if (x0 >= x1 || y0 >= y1) {
        return TRUE;
    }
    // Read everything before writing anything: source and destination may be
    // the same pixels.
    const std::size_t columns = static_cast<std::size_t>(x1 - x0);
    std::vector<DWORD> values(columns * static_cast<std::size_t>(y1 - y0));
    // Marks the pixels that have a source. Without it, places that map outside the source would be
    // overwritten with zero instead of keeping their old contents.
    std::vector<bool> inside(values.size(), false);
    std::size_t n = 0;
    for (int64_t y = y0; y < y1; ++y) {
        const int64_t from_y = source_index(y - dy.position, dy, sy, mirror_y);
        for (int64_t x = x0; x < x1; ++x, ++n) {
            const int64_t from_x = source_index(x - dx.position, dx, sx, mirror_x);
            if (from_x >= 0 && from_x < src.width && from_y >= 0 && from_y < src.height) {
                values[n] = convert(load(src, from_x, from_y), src.bpp, dst.bpp);
                inside[n] = true;
            }
        }
    }
    n = 0;
    for (int64_t y = y0; y < y1; ++y) {
        for (int64_t x = x0; x < x1; ++x, ++n) {
            if (inside[n]) {
                store(dst, x, y, values[n]);
            }
        }
    }
    return TRUE;
}

// Gives null for a brush handle as well as for an unknown one, which is how SelectObject and
// DeleteObject tell bitmaps from other objects.
Bitmap *find_bitmap(HGDIOBJ object) {
    State &s = state();
    auto found = s.bitmaps.find(key(object));
    return found == s.bitmaps.end() ? nullptr : &found->second;
}

bool masks_are_rgb565(const BITMAPINFO *info) {
    DWORD masks[3];
    // The three masks follow the header directly. The caller must have checked the header size and
    // BI_BITFIELDS first, because only then are those 12 bytes expected to be there.
    std::memcpy(masks, reinterpret_cast<const uint8_t *>(info) + sizeof(BITMAPINFOHEADER), sizeof masks);
    return masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F;
}

}  // namespace

namespace w32 {

// Stores a copy of the context under a fresh handle. GetDC, CreateCompatibleDC and BeginPaint all
// register their DCs here, and each kind has its own call that removes it.
HDC add_dc(const DeviceContext &context) {
    HDC dc = make_handle<HDC>(new_handle());
    state().dcs.emplace(key(dc), context);
    return dc;
}

// Makes the pixel store match the window's size. A change of size discards the old picture and
// starts again from zeroed pixels; an unchanged size keeps everything.
bool ensure_surface(Window &window) {
    const int width = window.width();
    const int height = window.height();
    if (window.surface_width == width && window.surface_height == height) {
        return true;
    }
    // The recorded size is zeroed before the limit is tested, so a refused size leaves an empty
    // store with matching dimensions rather than the old ones.
    window.pixels.clear();
    window.surface_width = 0;
    window.surface_height = 0;
    if (uint64_t(width) * uint64_t(height) * 4 > kMaxSurfaceBytes) {
        return false;
    }
    window.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    window.surface_width = width;
    window.surface_height = height;
    return true;
}

void reset_gdi() {
    State &s = state();
    s.dcs.clear();
    s.brushes.clear();
    for (auto it = s.bitmaps.begin(); it != s.bitmaps.end();) {
        // The stock bitmap must survive a reset, because each new memory DC starts with it
        // selected. Erasing returns the next iterator, so the loop must not advance by itself.
        it = it->first == key(s.stock_bitmap) ? std::next(it) : s.bitmaps.erase(it);
    }
}

}  // namespace w32

extern "C" {

HDC GetDC(HWND window) {
    DeviceContext context;
    if (window != nullptr) {
        // Checked before anything is registered, so an unknown window leaves no DC behind.
        if (find_window(window) == nullptr) {
            return nullptr;
        }
        context.kind = DcKind::Window;
        context.window = window;
    }
    return add_dc(context);
}

int ReleaseDC(HWND window, HDC dc) {
    // Accepts only a DC that GetDC could have made, and only with the same window it was made for.
    // Paint DCs end in EndPaint and memory DCs in DeleteDC.
    const DeviceContext *context = find_dc(dc);
    if (context == nullptr || context->window != window ||
        (context->kind != DcKind::Screen && context->kind != DcKind::Window)) {
        return 0;
    }
    state().dcs.erase(key(dc));
    return 1;
}

HDC CreateCompatibleDC(HDC reference) {
    // The reference is only checked for existence. The pixel format comes from whichever bitmap is
    // selected later.
    if (reference != nullptr && find_dc(reference) == nullptr) {
        return nullptr;
    }
    DeviceContext context;
    context.kind = DcKind::Memory;
    // Starting with the stock bitmap gives the first SelectObject a previous object to return,
    // which callers select back before they delete their own.
    context.bitmap = state().stock_bitmap;
    return add_dc(context);
}

BOOL DeleteDC(HDC dc) {
    const DeviceContext *context = find_dc(dc);
    if (context == nullptr || context->kind != DcKind::Memory) {
        return FALSE;
    }
    // The bitmap outlives the DC. Clearing its mark lets it be deleted or selected into another DC
    // afterwards.
    if (Bitmap *selected = find_bitmap(context->bitmap)) {
        selected->selected_into = nullptr;
    }
    state().dcs.erase(key(dc));
    return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    State &s = state();
    DeviceContext *context = find_dc(dc);
    Bitmap *bitmap = find_bitmap(object);
    // Only bitmaps go into memory DCs; a brush is not found by find_bitmap and gives null.
    if (context == nullptr || bitmap == nullptr || context->kind != DcKind::Memory) {
        return nullptr;
    }
    const bool stock = object == s.stock_bitmap;
    // A bitmap can be in one DC at a time, though selecting it again into the same DC is allowed.
    // The stock bitmap is exempt, since many DCs hold it at once.
    if (!stock && bitmap->selected_into != nullptr && bitmap->selected_into != dc) {
        return nullptr;
    }
    HBITMAP previous = context->bitmap;
    // The old mark is cleared before the new one is set. When both are the same bitmap, the
    // reverse order would leave it selected but unmarked.
    if (Bitmap *old = find_bitmap(previous)) {
        old->selected_into = nullptr;
    }
    if (!stock) {
        bitmap->selected_into = dc;
    }
    context->bitmap = static_cast<HBITMAP>(object);
    return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
    State &s = state();
    // Reports success but keeps the stock bitmap, which other DCs rely on.
    if (object != nullptr && object == s.stock_bitmap) {
        return TRUE;
    }
    if (Bitmap *bitmap = find_bitmap(object)) {
        // A bitmap selected into a live DC is kept, because drawing through that DC looks it up. A
        // mark naming a DC that no longer exists does not block deletion.
        if (bitmap->selected_into != nullptr && find_dc(bitmap->selected_into) != nullptr) {
            return FALSE;
        }
        s.bitmaps.erase(key(object));
        return TRUE;
    }
    return s.brushes.erase(key(object)) != 0 ? TRUE : FALSE;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO *info, UINT usage, void **bits, HANDLE section, DWORD) {
    // Cleared before any check, so every failure leaves the caller with null rather than a stale
    // pointer.
    if (bits != nullptr) {
        *bits = nullptr;
    }
    if (info == nullptr || usage != DIB_RGB_COLORS || section != nullptr) {
        return nullptr;
    }
    const BITMAPINFOHEADER &header = info->bmiHeader;
    // INT32_MIN is refused because its magnitude does not fit the int that stores the height.
    if (header.biSize != sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 || header.biWidth <= 0 ||
        header.biHeight == 0 || header.biHeight == INT32_MIN) {
        return nullptr;
    }
    const bool rgb32 = header.biBitCount == 32 && header.biCompression == BI_RGB;
    const bool rgb565 = header.biBitCount == 16 && header.biCompression == BI_BITFIELDS && masks_are_rgb565(info);
    if (!rgb32 && !rgb565) {
        return nullptr;
    }
    const int64_t height = header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight;
    // Rows are padded to whole 32-bit words: 3 pixels at 16 bpp are 48 bits, (48 + 31) / 32 = 2
    // words, so 8 bytes rather than 6.
    const int64_t stride = (int64_t{header.biWidth} * header.biBitCount + 31) / 32 * 4;
    const uint64_t bytes = uint64_t(stride) * uint64_t(height);
    State &s = state();
    // The injected failure is tested last, so its countdown moves only for requests that passed
    // every other check.
    if (bytes > kMaxSurfaceBytes || take_injected_failure(s.fail_dib_in)) {
        return nullptr;
    }
    Bitmap bitmap;
    // The trailing parentheses zero the pixels, and nothrow turns exhausted memory into a null
    // return instead of an exception.
    bitmap.bits.reset(new (std::nothrow) uint8_t[bytes]());
    if (bitmap.bits == nullptr) {
        return nullptr;
    }
    bitmap.width = header.biWidth;
    bitmap.height = static_cast<int>(height);
    bitmap.bpp = header.biBitCount;
    bitmap.stride = static_cast<int>(stride);
    bitmap.top_down = header.biHeight < 0;
    HBITMAP handle = make_handle<HBITMAP>(new_handle());
    // Read before the bitmap is moved into the map. The move hands over the heap block itself, so
    // the address stays good until the bitmap is erased.
    if (bits != nullptr) {
        *bits = bitmap.bits.get();
    }
    s.bitmaps.emplace(key(handle), std::move(bitmap));
    return handle;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    HBRUSH brush = make_handle<HBRUSH>(new_handle());
    state().brushes.emplace(key(brush), Brush{colour});
    return brush;
}

int FillRect(HDC dc, const RECT *rect, HBRUSH brush) {
    State &s = state();
    const DeviceContext *context = find_dc(dc);
    auto found = s.brushes.find(key(brush));
    Pixels pixels;
    RECT clip{};
    if (context == nullptr || rect == nullptr || found == s.brushes.end() || !dc_pixels(*context, &pixels, &clip)) {
        return 0;
    }
    // Converted once to the surface's own depth, so the loop stores a ready value.
    const DWORD value = convert(pixel32_from_colour(found->second.colour), 32, pixels.bpp);
    // A rectangle wholly outside the clip fills nothing and still counts as success.
    const RECT area = intersect(*rect, clip);
    for (int64_t y = area.top; y < area.bottom; ++y) {
        for (int64_t x = area.left; x < area.right; ++x) {
            store(pixels, x, y, value);
        }
    }
    return 1;
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop) {
    // Unlike StretchBlt, a negative size does not mirror here. It copies nothing, but the DCs and
    // the operation are still checked.
    if (width <= 0 || height <= 0) {
        return find_dc(dst) != nullptr && find_dc(src) != nullptr && rop == SRCCOPY ? TRUE : FALSE;
    }
    return copy_pixels(dst, Span{x, width}, Span{y, height}, src, Span{sx, width}, Span{sy, height}, rop);
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
    return copy_pixels(dst, Span{x, width}, Span{y, height}, src, Span{sx, sw}, Span{sy, sh}, rop);
}

int SetStretchBltMode(HDC dc, int mode) {
    DeviceContext *context = find_dc(dc);
    // An unsupported mode returns 0 and leaves the stored mode as it was.
    if (context == nullptr || (mode != COLORONCOLOR && mode != HALFTONE)) {
        return 0;
    }
    const int previous = context->stretch_mode;
    context->stretch_mode = mode;
    return previous;
}

}  // extern "C"

namespace w32test {

std::size_t dc_count() {
    return state().dcs.size();
}

std::size_t gdi_object_count() {
    const State &s = state();
    // The stock bitmap is not counted: with one DIB section and one brush this is 2 - 1 + 1 = 2,
    // and after reset_gdi it is 0.
    return s.bitmaps.size() - 1 + s.brushes.size();
}

Surface window_surface(HWND window) {
    Surface surface;
    Window *target = find_window(window);
    // Can create or resize the store, so a window nobody has drawn on yields zeroed pixels at its
    // present size.
    if (target == nullptr || !ensure_surface(*target)) {
        return surface;
    }
    surface.width = target->surface_width;
    surface.height = target->surface_height;
    surface.pixels = target->pixels;
    return surface;
}

}  // namespace w32test
