// What the host's sample package holds: its pages, their pictures, texts,
// widgets and animations, the pointer parts the extension module moves, and
// the content variables and handlers its script side starts with.
//
// The package writer (sample_package.cpp) builds the package from this
// description, and the tests read the written package back against it.
// SAMPLE.md beside this file tells the same in words.
#ifndef HOST_SAMPLE_LAYOUT_H
#define HOST_SAMPLE_LAYOUT_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace host::sample {

// The handset screen the package is made for.
constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 400;

// Part ids the extension module looks for on the current page.
constexpr uint32_t kPartCursorHover = 3501;
constexpr uint32_t kPartCursor = 3511;
constexpr uint32_t kPartArrowLeft = 3531;
constexpr uint32_t kPartArrowRight = 3541;
constexpr uint32_t kPartArrowUp = 3551;
constexpr uint32_t kPartArrowDown = 3561;
// The package's own parts: the page's background and its animation.
constexpr uint32_t kPartBackground = 100;
constexpr uint32_t kPartAnimation = 200;
// A hidden pointer part keeps its origin here, as the module hides them.
constexpr int kHiddenX = -100;

// The content reads the key index kSelectKey as "SELECT": the host's
// KeySource answers kSelectKey + 1 for the key it posts on the module's
// "SELECT" message, and the built-in listener posts the press as
// 0x40020000 | kSelectKey.
constexpr uint32_t kSelectKey = 5;
// Id of the data item (resource kind 0x2000, well-known table 1) whose
// bytes are the start-up handler: the code that sets the content variables.
constexpr uint32_t kStartupDataId = 1;
// The content's own event that toggles widget n (1-based part position).
constexpr uint32_t kToggleEvent = 0x01300000;

// Timelines count milliseconds.
constexpr uint32_t kBallPeriod = 3000;
constexpr uint32_t kPulsePeriod = 2000;

// Font ids of the host's font engine: the size in pixels, 0x100 for bold.
constexpr uint32_t kFontTitle = 0x100 | 16;
constexpr uint32_t kFontLabel = 14;
constexpr uint32_t kFontBody = 12;

constexpr uint32_t kInk = 0xFF202028;
constexpr uint32_t kWhite = 0xFFFFFFFF;

enum class PictureKind { Png, PngAlpha, Jpeg, Bmp };

struct Picture {
    const char *entry;  // package entry, and the file in the sample folder
    PictureKind kind;
    int width, height;
};

enum PictureId { kBadge, kPhoto, kTiles, kBall, kCursorPic, kHoverPic, kLeftPic, kRightPic, kUpPic, kDownPic };

inline const std::vector<Picture> &pictures() {
    static const std::vector<Picture> list = {
        {"img/badge.png", PictureKind::Png, 96, 64},           {"img/photo.jpg", PictureKind::Jpeg, 128, 80},
        {"img/tiles.bmp", PictureKind::Bmp, 64, 64},           {"img/ball.png", PictureKind::Png, 24, 24},
        {"img/cursor.png", PictureKind::PngAlpha, 16, 16},     {"img/cursor_hover.png", PictureKind::PngAlpha, 16, 16},
        {"img/arrow_left.png", PictureKind::PngAlpha, 16, 16}, {"img/arrow_right.png", PictureKind::PngAlpha, 16, 16},
        {"img/arrow_up.png", PictureKind::PngAlpha, 16, 16},   {"img/arrow_down.png", PictureKind::PngAlpha, 16, 16},
    };
    return list;
}

// The ball's background colour, drawn transparent by colour keying.
constexpr uint32_t kBallKey = 0xFF00FF;

struct Rect {
    int x, y, w, h;
};

// The module's pointer parts: each picture sits at an offset from the
// part's origin, which the module puts at the pointer. The module keeps the
// pointer 10 px inside the screen's sides and 40 px inside its top and
// bottom, and scrolls while it is within 5 px of those bounds, so an arrow
// beyond the pointer would fall off a side: each arrow sits on the inner
// side of the pointer instead, pointing past it toward the edge the page
// scrolls to.
struct PointerPart {
    uint32_t id;
    const char *name;
    PictureId picture;
    int dx, dy;
    int z;
};

inline const std::vector<PointerPart> &pointer_parts() {
    static const std::vector<PointerPart> list = {
        {kPartCursorHover, "cursor_hover", kHoverPic, -8, -8, 1000},
        {kPartCursor, "cursor", kCursorPic, -8, -8, 1000},
        {kPartArrowLeft, "arrow_left", kLeftPic, 14, -8, 900},
        {kPartArrowRight, "arrow_right", kRightPic, -30, -8, 900},
        {kPartArrowUp, "arrow_up", kUpPic, -8, 14, 900},
        {kPartArrowDown, "arrow_down", kDownPic, -8, -30, 900},
    };
    return list;
}

struct PlacedPicture {
    PictureId picture;
    int x, y;
};

struct Text {
    std::string text;
    Rect box;
    uint32_t font;
    uint32_t colour;
    bool boxed;  // laid out in the box, else one line
};

enum class WidgetAction { Toggle, GoToPage };

struct Widget {
    uint32_t id;
    const char *name;   // its name-table entry
    const char *label;  // shown on it
    Rect box;
    WidgetAction action;
    int target_page;  // GoToPage: 0-based
};

// A widget's hit box lies this far outside its box.
constexpr int kHitMargin = 4;

// How a widget looks in each of its five rows: normal, focused, focused with
// flag 1 (passed through only while toggling), checked, checked and focused.
struct WidgetLook {
    uint32_t fill;
    uint32_t ink;
    bool checked;
};
inline const std::vector<WidgetLook> &widget_looks() {
    static const std::vector<WidgetLook> looks = {
        {0xFFDDD8CC, kInk, false}, {0xFF3B6FB6, kWhite, false}, {0xFF3B6FB6, kWhite, false},
        {0xFF8CC084, kInk, true},  {0xFF2E7D32, kWhite, true},
    };
    return looks;
}

// The keyframe animation of a page, played on its second layer: one element
// whose keys loop; kind Ball slides the ball picture, kind Pulse fades a
// filled bar in and out.
struct Keyframe {
    uint32_t time;
    int x, y;
    uint32_t colour;  // Pulse: the fill, whose alpha byte tweens
};
struct Animation {
    enum class Kind { Ball, Pulse } kind;
    Rect box;  // the bar (Pulse) or the ball's size
    std::vector<Keyframe> keys;
};

struct Page {
    const char *name;
    std::string title;
    int width, height;
    uint32_t background;
    uint32_t header;
    int grid;  // spacing of the grid lines, 0 for none
    std::vector<PlacedPicture> pictures;
    std::vector<Text> texts;
    std::vector<Widget> widgets;
    uint32_t initial_focus;  // part id the page asks to focus when entered
    Animation animation;
    // Content variables the start-up handler sets for this page, by the
    // piece between "menu.pdta_" and the page suffix.
    std::vector<std::pair<std::string, int32_t>> variables;
};

constexpr int kHeaderHeight = 36;

inline const std::vector<Page> &pages() {
    static const std::vector<Page> list = {
        {"home",
         "Sample package \xC2\xB7 home",
         480,
         800,
         0xFFF4F1E8,
         0xFF2F4F6F,
         100,
         {{kBadge, 16, 48}, {kTiles, 128, 48}, {kPhoto, 280, 48}},
         {{"PNG", {16, 116, 96, 16}, kFontBody, kInk, false},
          {"BMP", {128, 116, 64, 16}, kFontBody, kInk, false},
          {"JPEG", {280, 132, 128, 16}, kFontBody, kInk, false},
          {"Drag on the pad to move the pointer; hold it at an edge to scroll. Double-click and hold to select "
           "the focused button.",
           {16, 140, 208, 84},
           kFontBody,
           kInk,
           true},
          {"Select to open the list:", {16, 676, 208, 16}, kFontBody, kInk, false}},
         {{101, "check_a", "Check A", {16, 276, 100, 40}, WidgetAction::Toggle, 0},
          {102, "check_b", "Check B", {124, 276, 100, 40}, WidgetAction::Toggle, 0},
          {103, "check_c", "Check C", {296, 276, 100, 40}, WidgetAction::Toggle, 0},
          {104, "check_d", "Check D", {296, 560, 100, 40}, WidgetAction::Toggle, 0},
          {105, "next", "Next page", {16, 700, 208, 44}, WidgetAction::GoToPage, 1}},
         101,
         {Animation::Kind::Ball,
          {0, 0, 24, 24},
          {{0, 16, 236, 0}, {kBallPeriod / 2, 440, 236, 0}, {kBallPeriod, 16, 236, 0}}},
         {{"PD_SUP", 1}, {"SCR_X", 0}, {"SCR_Y", 0}, {"SCR_IX", 0}, {"SCR_IY", 0}}},
        {"list",
         "Sample package \xC2\xB7 list",
         240,
         960,
         0xFFE8EEF4,
         0xFF4A3B6B,
         0,
         {{kPhoto, 56, 48}, {kBadge, 16, 740}, {kTiles, 160, 740}},
         {{"Six rows to check, then back.", {16, 130, 208, 16}, kFontBody, kInk, false}},
         {{111, "row_1", "Row 1", {16, 170, 208, 44}, WidgetAction::Toggle, 0},
          {112, "row_2", "Row 2", {16, 270, 208, 44}, WidgetAction::Toggle, 0},
          {113, "row_3", "Row 3", {16, 370, 208, 44}, WidgetAction::Toggle, 0},
          {114, "row_4", "Row 4", {16, 470, 208, 44}, WidgetAction::Toggle, 0},
          {115, "row_5", "Row 5", {16, 570, 208, 44}, WidgetAction::Toggle, 0},
          {116, "row_6", "Row 6", {16, 670, 208, 44}, WidgetAction::Toggle, 0},
          {117, "back", "Back to home", {16, 860, 208, 44}, WidgetAction::GoToPage, 0}},
         111,
         {Animation::Kind::Pulse,
          {16, 150, 208, 6},
          {{0, 0, 0, 0x304A3B6B}, {kPulsePeriod / 2, 0, 0, 0xFF4A3B6B}, {kPulsePeriod, 0, 0, 0x304A3B6B}}},
         {{"PD_SUP", 1}, {"SCR_X", 0}, {"SCR_Y", 0}, {"SCR_DY", 40}}},
    };
    return list;
}

// A page variable's full name: "menu.pdta_" + piece + "_" + page index.
inline std::string page_variable(const std::string &piece, size_t page) {
    return "menu.pdta_" + piece + "_" + std::to_string(page);
}

// The content's own variables: how often SELECT ran the key handler, and
// on which page it last did.
constexpr const char *kSelectCountVariable = "sample.select_count";
constexpr const char *kSelectPageVariable = "sample.select_page";

// The start-up handler, in the host script engine's language.
inline std::string startup_script() {
    std::string code = "# Pad support, scroll and scroll steps of every page.\n";
    for (size_t p = 0; p < pages().size(); ++p) {
        for (const auto &[piece, value] : pages()[p].variables) {
            code += page_variable(piece, p) + " = " + std::to_string(value) + "\n";
        }
    }
    code += std::string(kSelectCountVariable) + " = 0\n";
    return code;
}

// The key handler of page p for kSelectKey.
inline std::string select_handler(size_t page) {
    return std::string(kSelectCountVariable) + " += 1\n" + kSelectPageVariable + " = " + std::to_string(page) + "\n";
}

}  // namespace host::sample

#endif  // HOST_SAMPLE_LAYOUT_H
