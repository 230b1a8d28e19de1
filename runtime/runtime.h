/* The content runtime's public interface, for C (C11: the records use
 * unnamed unions) and C++ (C++17).
 *
 * Quick start: the calls an application makes, in order (the README shows
 * them as code, which a test of the source tree builds and runs).
 *
 *  1. engine_create (&slot, allocator). The instance lives in the caller's
 *     slot, which stays at one address until engine_destroy.
 *  2. engine_set_plugin for each plug-in (engine/plugin.h), then
 *     engine_apply_plugins, which initialises and binds them and resets the
 *     callbacks and hooks: set those after it. Content with pictures and
 *     text needs an ImageDecoder (PNG and JPEG pictures; BMP and raw RGB565
 *     ones the runtime decodes itself) and a FontEngine (all text). Without
 *     them those pictures and the text are left out and frames still
 *     succeed. engine_load_file reads the package through a ResourceReader
 *     and answers STATUS_BAD_ARGUMENT without one; engine_load_stream needs
 *     none. Keys reach content only through a KeySource, and content
 *     variables and key handlers need a ScriptEngine.
 *  3. engine_set_render_target (PF_RGB565, width, height, pitch, pixels)
 *     and engine_set_clip to the whole display: a new display's clip is
 *     empty, and nothing would be drawn.
 *  4. engine_load_file or engine_load_stream, then engine_start.
 *  5. A whole frame: engine_idle.
 *  6. Each tick: engine_advance by the time that passed, then
 *     engine_render_frame, which repaints only what its tracking saw change
 *     (engine/engine_render.h): elements that moved or animate, and the
 *     page's elements with a non-zero id in its element table that appeared
 *     or disappeared. It does not see elements with id 0 appear where they
 *     stay (often a page's background and texts, a widget's rows), so after
 *     a page change, a focus change or a key posted, draw a whole frame
 *     with engine_idle too. A render frame answering STATUS_NOT_FOUND (no
 *     element with an id on the page) or STATUS_BAD_ARGUMENT (no element
 *     table) draws nothing: draw that page whole on every tick.
 *  7. engine_stop, engine_unload, engine_destroy. */
#ifndef RT_RUNTIME_H
#define RT_RUNTIME_H

#include "engine/allocator.h"
#include "engine/api.h"
#include "engine/containers.h"
#include "engine/date_util.h"
#include "engine/element_attr.h"
#include "engine/element_node.h"
#include "engine/engine_content.h"
#include "engine/engine_entries.h"
#include "engine/engine_extra.h"
#include "engine/engine_features.h"
#include "engine/engine_images.h"
#include "engine/engine_instance.h"
#include "engine/engine_items.h"
#include "engine/engine_load.h"
#include "engine/engine_part_queries.h"
#include "engine/engine_parts.h"
#include "engine/engine_play.h"
#include "engine/engine_queues.h"
#include "engine/engine_render.h"
#include "engine/engine_requests.h"
#include "engine/engine_script.h"
#include "engine/engine_services.h"
#include "engine/engine_tables.h"
#include "engine/event_id.h"
#include "engine/event_listener.h"
#include "engine/event_process.h"
#include "engine/font_rec.h"
#include "engine/item_node.h"
#include "engine/layer_node.h"
#include "engine/memory.h"
#include "engine/node.h"
#include "engine/page_image_list.h"
#include "engine/part_spec.h"
#include "engine/player.h"
#include "engine/player_rec.h"
#include "engine/plugin.h"
#include "engine/plugin_notice.h"
#include "engine/random.h"
#include "engine/resource_node.h"
#include "engine/standalone_page.h"
#include "engine/state_node.h"
#include "engine/status.h"
#include "engine/text_util.h"
#include "engine/timeline_node.h"
#include "engine/widget_state.h"
#include "graphics/display_draw.h"
#include "graphics/display_list.h"
#include "graphics/frame_handler.h"
#include "graphics/gfx_context.h"
#include "graphics/image.h"
#include "graphics/image_texture.h"
#include "graphics/resource_prep.h"
#include "graphics/transform.h"
#include "loading/content_loads.h"
#include "loading/content_set.h"
#include "loading/content_stream.h"
#include "loading/deflate.h"
#include "loading/entry_read.h"
#include "loading/lazy_load.h"
#include "loading/name_table.h"
#include "loading/package_reader.h"
#include "loading/stream.h"
#include "loading/wrapped_zip.h"
#include "loading/zip_reader.h"

#endif
