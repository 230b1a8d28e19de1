// The fourteen operations the descriptor lists, in table order. Operations
// 0 to 11 run in the module's own state (so that its dialog finds its
// template); 12 and 13 need no state.
#ifndef MODULE_EXT_OPERATIONS_H
#define MODULE_EXT_OPERATIONS_H

#include "module/ext_module.h"

extern "C" {

int32_t extInitialize(void);
void extFinalize(void);
void extShowAbout(void);
void extShowConfig(void);
void extCreateWindow(HWND host);
void extDestroyWindow(void);
int32_t extAttachEngine(EngineHandle engine, int32_t screenWidth, int32_t screenHeight);
int32_t extResetView(void);
int32_t extStartPlay(void);
int32_t extStopPlay(void);
int32_t extPreStep(void);
int32_t extPostStep(int16_t stepStatus);
int32_t extReleaseTouch(void);
int32_t extNop(void);

}  // extern "C"

#endif
