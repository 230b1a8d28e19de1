// What the module does while content plays: the start of play, the work
// before and after each engine step (turning the pad's input into pointer
// motion, a "SELECT" key for the host and edge scrolling), and the state
// that carries it from one step to the next.
//
// The pad is 240 x 120 pixels; the screen is the size given to
// extAttachEngine, 240 x 400 on the handset. The pointer snapped to the
// focused part is bounded to that handset screen whatever size was attached.
#ifndef MODULE_PLAY_OPS_H
#define MODULE_PLAY_OPS_H

#include <stdint.h>

#include "runtime.h"
#include "win32/win32_types.h"

// Pointer tracking is on (0/1): off after extInitialize, extStartPlay and
// extReleaseTouch, on from the first pad motion after them.
extern int g_bTracking;
// The pointer the module accumulates from pad motion, screen coordinates.
extern int g_nCurX;
extern int g_nCurY;
// Tick counts (milliseconds, wrapping): when the current touch began, and
// when the last auto-scroll step was made (0 = none yet in this touch).
extern DWORD g_dwTouchStart;
extern DWORD g_dwLastScroll;

// Auto-scroll timing.
constexpr DWORD kAutoScrollDelay = 300;     // a touch lasts this long before the first step
constexpr DWORD kAutoScrollInterval = 200;  // between steps
constexpr int32_t kDefaultScrollStep = 32;  // pixels per edge step, both axes

// Ends a tracking period: the next pad motion snaps the pointer to the focus
// again, and the auto-scroll delay counts from now.
void EndTracking();

// The centre of the current page's focused part in screen coordinates,
// bounded to [0, 239] x [40, 359], into whichever output is given. 0;
// STATUS_NOT_FOUND without a focused part or when its rectangle cannot be
// read; the status of reading the display image.
rt_status SnapToFocus(int *x, int *y);

// "menu.i_skip".
const char *GetSkipVarName();

#endif
