/* The font record: what the frame handler hands to the font engine plug-in
 * when it measures or draws a text.
 *
 * The frame handler makes one zeroed record in place per text, passes it to
 * FontEngine.select_font and then to the measuring and drawing operations.
 * The first six fields are the font engine's; the runtime reads only the line
 * height, after select_font. The record is shared with the plug-in, so its
 * first twenty bytes are fixed; on the real platform it is 28 bytes. */
#ifndef RT_ENGINE_FONT_REC_H
#define RT_ENGINE_FONT_REC_H

#include "engine/allocator.h"

RT_BEGIN_DECLS

typedef struct FontRec {
    uint32_t word0;       /* the font engine's */
    uint32_t word1;       /* the font engine's */
    uint32_t word2;       /* the font engine's */
    uint32_t word3;       /* the font engine's */
    int16_t short0;       /* the font engine's */
    int16_t line_height;  /* set by select_font: the height of a one-line text */
    Allocator *allocator; /* the record's allocator */
    void *self_block;     /* the block create allocated; null when made in place */
} FontRec;

RT_LAYOUT_SIZE(FontRec, 28);
RT_LAYOUT_OFFSET(FontRec, word0, 0);
RT_LAYOUT_OFFSET(FontRec, word1, 4);
RT_LAYOUT_OFFSET(FontRec, word2, 8);
RT_LAYOUT_OFFSET(FontRec, word3, 12);
RT_LAYOUT_OFFSET(FontRec, short0, 16);
RT_LAYOUT_OFFSET(FontRec, line_height, 18);
RT_LAYOUT_OFFSET(FontRec, allocator, 20);
RT_LAYOUT_OFFSET(FontRec, self_block, 24);

/* Null allocator: null. Null record: one block from the allocator (null on
 * failure). The record is zeroed, then the allocator and self block stored. */
RT_API FontRec *font_rec_create(FontRec *font, Allocator *allocator);
/* Zeroes every field. */
RT_API void font_rec_clear(FontRec *font);
/* Clears the record, then frees its self block when it and the allocator
 * existed. */
RT_API void font_rec_destroy(FontRec *font);
/* The 32-bit fields; 0 for null. */
RT_API uint32_t font_rec_word0(const FontRec *font);
RT_API uint32_t font_rec_word1(const FontRec *font);
RT_API uint32_t font_rec_word2(const FontRec *font);
RT_API uint32_t font_rec_word3(const FontRec *font);
/* short0 sign-extended; 0 for null. */
RT_API int32_t font_rec_short0(const FontRec *font);
/* The line height; 0x7FFF for a negative one, 0 for null. */
RT_API int32_t font_rec_metric(const FontRec *font);

RT_END_DECLS

#endif
