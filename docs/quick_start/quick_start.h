/* An engine instance that plays a content package into a 240 x 400 RGB565
 * display, one tick at a time: the calls an application makes, in order. */
#ifndef QUICK_START_H
#define QUICK_START_H

#include "runtime.h"

#define QUICK_START_WIDTH 240
#define QUICK_START_HEIGHT 400

RT_BEGIN_DECLS /* extern "C" for C++ */

    /* The application's plug-ins (engine/plugin.h holds their tables); any may
     * be null, and each must outlive the instance. */
    typedef struct QuickStartPlugins {
    PluginHead *image_decoder;   /* PNG and JPEG pictures */
    PluginHead *font_engine;     /* text */
    PluginHead *resource_reader; /* the package file, for engine_load_file */
} QuickStartPlugins;

/* The engine keeps the address of `slot`: the record stays where it is
 * until quick_start_close. */
typedef struct QuickStart {
    EngineInstance *slot;
    int32_t page, focus; /* what the last frame showed */
    /* Set by the application after a change the redraw tracking does not
     * follow, such as a key it posted: the next frame is drawn whole. */
    int redraw_all;
} QuickStart;

/* Creates the instance, loads the package file and starts play, then draws
 * the first frame into pixels (QUICK_START_WIDTH x QUICK_START_HEIGHT). On
 * failure nothing is left and the status tells why. */
rt_status quick_start_open(QuickStart *qs, Allocator *allocator, const QuickStartPlugins *plugins, const char *package,
                           uint16_t *pixels);
/* One tick: play moves on by `milliseconds`, then the frame is drawn. */
rt_status quick_start_tick(QuickStart *qs, int32_t milliseconds);
/* Stops, unloads and destroys the instance. */
void quick_start_close(QuickStart *qs);

RT_END_DECLS

#endif
