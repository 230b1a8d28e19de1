/* Image records: the runtime's one description of a block of pixels.
 *
 * The same record describes the display surface (at the start of the
 * graphics context), decoded resource images and masks, the temporaries of
 * transformed drawing, the surface copies that text is drawn into and the
 * engine's dirty rectangles. Image decoders and render hooks hand records
 * across the plug-in boundary, so the layout is fixed: seventeen 32-bit
 * fields on the real platform.
 *
 * A record describes pixels; it never owns them, nor its palette. Whoever
 * allocated a pixel buffer frees it (image_free_pixels when it came from the
 * record's allocator) before the record is destroyed or released.
 *
 * Reference counting: a new record has count 0. Each holder that keeps the
 * record calls image_addref; image_release destroys the record when the count
 * drops to 0 or below, so a record nobody took a reference to goes with a
 * single release.
 *
 * Clip rectangles: on a destination surface the clip bounds every write and
 * must lie inside the surface, since drawing clips against clip rectangles
 * only. On a source image it bounds where that image may land; drawing uses
 * the intersection of both. A fresh record has an empty clip, so its owner
 * sets one before the image is drawn.
 *
 * Every operation accepts a null record and then does nothing or answers
 * null. */
#ifndef RT_GRAPHICS_IMAGE_H
#define RT_GRAPHICS_IMAGE_H

#include "engine/allocator.h"

RT_BEGIN_DECLS

/* Pixel formats (ImageRec.format). */
enum {
    PF_RGB565 = 0x2003, /* u16: red bits 11-15, green 5-10, blue 0-4; the only destination format */
    PF_INDEX8 = 0x1010, /* byte index into the palette of u16 RGB565 entries */
    PF_ALPHA8 = 0x1101, /* byte coverage 0-255 (a mask) */
    PF_MASK8 = 0x1102,  /* byte 0 = hole, anything else = draw (a mask) */
    /* Decoder results that only the texture builder accepts. */
    PF_RGB555 = 0x2004,
    PF_XRGB8888 = 0x4001,
    PF_ARGB8888 = 0x4102,
    PF_RAW = 0x10000000 /* resource bytes wrapped without decoding; never drawn */
};

/* A format is a mask format when both of these bits are set. */
#define PF_MASK_BITS 0x1100u

/* ImageRec.flags: anchor and orientation bits. Bits 12-31 carry whatever an
 * element's flag word holds (text alignment, reference id); graphics code
 * ignores them. */
enum {
    ANCHOR_LEFT = 0x1, /* horizontal anchor bits 0-1; 0 = centre */
    ANCHOR_RIGHT = 0x2,
    ANCHOR_TOP = 0x4, /* vertical anchor bits 2-3; 0 = centre */
    ANCHOR_BOTTOM = 0x8,
    IMG_ROTATE_90 = 0x100,  /* a quarter turn clockwise */
    IMG_ROTATE_180 = 0x200, /* a half turn: inverts both mirror bits when drawn */
    IMG_MIRROR_X = 0x400,   /* left-right */
    IMG_MIRROR_Y = 0x800    /* top-bottom */
};

typedef struct ImageRec {
    uint32_t format;   /* PF_*; 0 = none */
    int32_t ref_count; /* 0 after creation */
    uint32_t flags;    /* ANCHOR_*, IMG_*; other bits carried unread */
    uint32_t width;    /* in pixels */
    uint32_t height;
    /* From one row to the next, in pixels of the format, not bytes. Negative
     * for rows stored bottom-up; pixels then still addresses the top row. */
    int32_t pitch;
    void *pixels;     /* first pixel of the top row; null = no pixels */
    int32_t origin_x; /* copied, never used for drawing; the display */
    int32_t origin_y; /* image keeps the display origin here */
    int32_t clip_x;   /* clip rectangle, in destination coordinates */
    int32_t clip_y;
    int32_t clip_w; /* 0 = nothing may be drawn */
    int32_t clip_h;
    uint32_t palette_count; /* entries in palette */
    /* u16 RGB565 entries. A text surface copy points it at two 32-bit ARGB
     * words instead, for the font engine, which is the only reader then. */
    const uint16_t *palette;
    Allocator *allocator; /* made the record; serves image_free_pixels */
    void *self_block;     /* the record's block when image_create allocated it */
} ImageRec;

RT_LAYOUT_SIZE(ImageRec, 68);
RT_LAYOUT_OFFSET(ImageRec, format, 0);
RT_LAYOUT_OFFSET(ImageRec, ref_count, 4);
RT_LAYOUT_OFFSET(ImageRec, flags, 8);
RT_LAYOUT_OFFSET(ImageRec, width, 12);
RT_LAYOUT_OFFSET(ImageRec, height, 16);
RT_LAYOUT_OFFSET(ImageRec, pitch, 20);
RT_LAYOUT_OFFSET(ImageRec, pixels, 24);
RT_LAYOUT_OFFSET(ImageRec, origin_x, 28);
RT_LAYOUT_OFFSET(ImageRec, origin_y, 32);
RT_LAYOUT_OFFSET(ImageRec, clip_x, 36);
RT_LAYOUT_OFFSET(ImageRec, clip_y, 40);
RT_LAYOUT_OFFSET(ImageRec, clip_w, 44);
RT_LAYOUT_OFFSET(ImageRec, clip_h, 48);
RT_LAYOUT_OFFSET(ImageRec, palette_count, 52);
RT_LAYOUT_OFFSET(ImageRec, palette, 56);
RT_LAYOUT_OFFSET(ImageRec, allocator, 60);
RT_LAYOUT_OFFSET(ImageRec, self_block, 64);

/* Non-zero for PF_ALPHA8, PF_MASK8 and any format with both mask bits. */
static inline int image_format_is_mask(uint32_t format) {
    return (format & PF_MASK_BITS) == PF_MASK_BITS;
}

/* Null allocator: null, and a given record is left untouched. Null record:
 * a block of sizeof (ImageRec) from the allocator (null on failure). Every
 * field is then zeroed, the allocator stored and self_block set to the new
 * block (null for a given record). */
RT_API ImageRec *image_create(ImageRec *image, Allocator *allocator);
/* Zeroes every field; answers the record. */
RT_API ImageRec *image_clear(ImageRec *image);
/* Zeroes the record, then frees its self block through its allocator when
 * both existed. Neither the pixels nor the palette are freed. */
RT_API void image_destroy(ImageRec *image);
RT_API void image_addref(ImageRec *image);
/* Destroys the record when the count drops to 0 or below. */
RT_API void image_release(ImageRec *image);
RT_API void image_set_format(ImageRec *image, uint32_t format);
RT_API void image_set_palette(ImageRec *image, uint32_t count, const uint16_t *palette);
/* pitch in pixels of the format; negative for bottom-up rows. */
RT_API void image_set_pixels(ImageRec *image, uint32_t width, uint32_t height, int32_t pitch, void *pixels);
/* When both the allocator and the pixels are set: frees the pixels through
 * the allocator and clears the pointer; otherwise nothing. */
RT_API void image_free_pixels(ImageRec *image);
RT_API void image_set_origin(ImageRec *image, int32_t x, int32_t y);
RT_API void image_set_clip(ImageRec *image, int32_t x, int32_t y, int32_t w, int32_t h);
/* Nothing unless both are given. Copies format and the twelve fields from
 * width to palette; the destination keeps its ref_count, flags, allocator
 * and self_block, so a copy draws with its own flags. */
RT_API void image_copy_desc(ImageRec *destination, const ImageRec *source);
/* The same as image_copy_desc, kept as an entry of its own. */
RT_API void image_copy_desc_checked(ImageRec *destination, const ImageRec *source);

RT_END_DECLS

#ifdef __cplusplus
namespace rt {

// Row y of an image whose pixels are of type T. The pitch is signed and
// counts pixels; the product is formed in ptrdiff_t, since an unsigned row
// times a negative pitch would jump gigabytes on a 64-bit build.
template <class T>
inline T *image_row(const ImageRec *image, int32_t y) {
    return static_cast<T *>(image->pixels) + static_cast<ptrdiff_t>(y) * image->pitch;
}

}  // namespace rt
#endif

#endif
