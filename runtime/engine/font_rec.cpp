/*
 * Makes, zeroes and frees the record through the shared record helpers, and reads its fields for
 * callers that may pass null.
 */
#include "engine/font_rec.h"

#include "engine/memory.h"
#include "engine/record.h"

FontRec *font_rec_create(FontRec *font, Allocator *allocator) {
    return rt::record_create(font, allocator);
}

void font_rec_clear(FontRec *font) {
    if (font != nullptr) {
        // The allocator and self_block are wiped too, so font_rec_destroy finds no block to free
        // afterwards.
        mem_fill(font, 0, sizeof(FontRec));
    }
}

void font_rec_destroy(FontRec *font) {
    rt::record_destroy(font);
}

uint32_t font_rec_word0(const FontRec *font) {
    return font != nullptr ? font->word0 : 0;
}

uint32_t font_rec_word1(const FontRec *font) {
    return font != nullptr ? font->word1 : 0;
}

uint32_t font_rec_word2(const FontRec *font) {
    return font != nullptr ? font->word2 : 0;
}

uint32_t font_rec_word3(const FontRec *font) {
    return font != nullptr ? font->word3 : 0;
}

int32_t font_rec_short0(const FontRec *font) {
    return font != nullptr ? font->short0 : 0;
}

int32_t font_rec_metric(const FontRec *font) {
    if (font == nullptr) {
        return 0;
    }
    // Only negatives are replaced: -1 gives 0x7FFF, while 0 stays 0, the same answer as for null.
    return font->line_height < 0 ? 0x7FFF : font->line_height;
}
