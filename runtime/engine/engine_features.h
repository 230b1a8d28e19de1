/* What the engine tells an embedding about itself and its content: the
 * runtime's version, and which resource kinds a page uses, so that an
 * embedding can decide which plug-ins it must supply. */
#ifndef RT_ENGINE_ENGINE_FEATURES_H
#define RT_ENGINE_ENGINE_FEATURES_H

#include "engine/containers.h"
#include "engine/engine_instance.h"

RT_BEGIN_DECLS

/* The runtime's version numbers. */
#define ENGINE_VERSION_MAJOR 153
#define ENGINE_VERSION_MINOR 3

/* Feature bits: the resource kinds a page uses. 0x0040 is never set. */
enum {
    FEATURE_RGB565 = 0x0001,    /* RES_KIND_RGB565 */
    FEATURE_BMP = 0x0002,       /* RES_KIND_BMP */
    FEATURE_PNG = 0x0004,       /* RES_KIND_PNG, RES_KIND_PNG_ALPHA, RES_KIND_PNG2 */
    FEATURE_JPEG = 0x0008,      /* RES_KIND_JPEG */
    FEATURE_TEXT_LINE = 0x0010, /* RES_KIND_TEXT_LINE */
    FEATURE_TEXT_BOX = 0x0020,  /* RES_KIND_TEXT_BOX */
    FEATURE_44_A = 0x0080,      /* 0x4401, 0x4408, 0x4410 */
    FEATURE_44_B = 0x0100,      /* 0x4402 */
    FEATURE_44_C = 0x0200,      /* 0x4404 */
    FEATURE_C0_A = 0x0400,      /* 0xC002, 0xC004, 0xC008, 0xC010 */
    FEATURE_C0_B = 0x0800,      /* 0xC101, 0xC102 */
    FEATURE_08 = 0x1000,        /* 0x0801 */
    FEATURE_MASK = 0x2000       /* RES_KIND_MASK */
};

/* Writes ENGINE_VERSION_MAJOR and ENGINE_VERSION_MINOR; either pointer may
 * be null. */
RT_API void engine_version(int32_t *major, int32_t *minor);
/* The feature bit of a resource kind; 0 for every kind the table does not
 * name. */
RT_API uint32_t item_kind_feature(uint32_t kind);
/* The OR of the feature bits of every resource reachable from the page:
 * its layers, their items, the items' parts, the parts' timelines, the
 * elements the timeline keys show and the elements' resources. Null entries
 * and nodes of another type are passed over; 0 for a null page. */
RT_API uint32_t engine_page_features(PageNode *page);
/* The features of page p (1-based) of the content root, of the current
 * page for -1, or of every page ORed for 0. 0 for a null handle, a page
 * below -1 or above the page count, -1 without a current page, and without
 * a player or a content root. */
RT_API uint32_t engine_features(EngineHandle handle, int32_t page);

RT_END_DECLS

#endif
