/* The runtime's status word. Values are never renumbered: plug-ins and
 * embedding applications compare against them. */
#ifndef RT_ENGINE_STATUS_H
#define RT_ENGINE_STATUS_H

#include "engine/api.h"

/* 0 is success; anything else is an OR of the bits below. Operations that run
 * several steps OR the steps' statuses together. */
typedef uint16_t rt_status;

enum {
    STATUS_OK = 0x0000,
    STATUS_NO_MEMORY = 0x0001,    /* an allocation through the Allocator failed */
    STATUS_BAD_ARGUMENT = 0x0002, /* null or unusable argument */
    STATUS_RANGE = 0x0004,        /* value outside its range */
    STATUS_INDEX = 0x0008,        /* index at or beyond a list's count, or a full list */
    STATUS_BAD_DATA = 0x0010,     /* malformed or unrecognised data */
    STATUS_MISSING = 0x0020,      /* a needed array, allocator or buffer is absent or too small */
    STATUS_UNSUPPORTED = 0x0080,  /* not available in the present configuration */
    STATUS_NOT_FOUND = 0x0100,    /* a looked-up object, entry or name does not exist */
    STATUS_NULL_NODE = 0x8000,    /* null node; also a failed decode or resample */

    /* Composite values returned as one code. */
    STATUS_NULL_OUTPUT = 0x0006,  /* null output pointers */
    STATUS_NO_OPERATION = 0x0022, /* a plug-in, or the operation in its table, is missing */
    STATUS_ABORTED = 0x0030,      /* a frame stopped by the abort poll */
    STATUS_NO_NAME_TABLE = 0x0102 /* no name table loaded */
};

#endif
