/* The content runtime's public interface. Compiles as C and as C++. */
#ifndef RT_RUNTIME_H
#define RT_RUNTIME_H

#include "engine/api.h"
#include "engine/status.h"
#include "engine/allocator.h"
#include "engine/memory.h"
#include "engine/node.h"
#include "engine/containers.h"
#include "engine/element_node.h"
#include "engine/element_attr.h"
#include "engine/item_node.h"
#include "engine/part_spec.h"
#include "engine/font_rec.h"
#include "engine/resource_node.h"
#include "engine/plugin.h"
#include "engine/event_id.h"
#include "engine/layer_node.h"
#include "engine/state_node.h"
#include "engine/timeline_node.h"
#include "graphics/image.h"
#include "graphics/gfx_context.h"
#include "graphics/transform.h"
#include "loading/stream.h"
#include "loading/deflate.h"
#include "loading/package_reader.h"
#include "loading/zip_reader.h"
#include "loading/wrapped_zip.h"
#include "loading/content_stream.h"
#include "loading/name_table.h"

#endif
