// The module's face to the host: the one exported function, the descriptor
// it hands out and the fourteen operations the descriptor lists. The host
// includes this header too, so both sides agree on the record.
//
// The host's side of the bargain, which the operations rely on:
//   - getKstExtModule, then extInitialize; the host writes its window into
//     hostWindow before the first double click on the pad (that is when the
//     module first sends to it);
//   - extCreateWindow before extStartPlay, extStopPlay and extPreStep;
//   - extAttachEngine before any operation that reaches the engine
//     (extResetView, extStartPlay, extPreStep, extPostStep);
//   - extStartPlay when play begins, then for every engine step:
//     extPreStep, the host's own step, extPostStep with that step's status;
//   - extFinalize or extDestroyWindow before unloading: unloading never
//     destroys a dialog left open.
// extShowAbout, extShowConfig, extReleaseTouch and extNop may come at any
// time; extFinalize and extDestroyWindow may be repeated, also from inside
// the host's answer to the "SELECT" key. Every operation is called on the
// one thread that created the dialog.
//
// extAttachEngine takes any screen size, zero and negative ones too, and
// refuses none: the pointer's margins and edge zones are worked out from it
// in 64 bits and the pointer stored saturated to int. A screen narrower
// (lower) than its two margins leaves the pointer at the far margin,
// width - 10 (height - 40).
#ifndef MODULE_EXT_MODULE_H
#define MODULE_EXT_MODULE_H

#include <stdint.h>

#include "engine/layout.h"
#include "runtime.h"
#include "win32/win32_types.h"

extern "C" {

typedef int32_t (*ExtInitializeFn)(void);
typedef void (*ExtVoidFn)(void);
typedef void (*ExtCreateWindowFn)(HWND host);
typedef int32_t (*ExtAttachEngineFn)(EngineHandle engine, int32_t screenWidth, int32_t screenHeight);
typedef int32_t (*ExtIntFn)(void);
typedef int32_t (*ExtPostStepFn)(int16_t stepStatus);

// Shared with the host word by word (96 bytes where addresses are 32-bit).
// Constant-initialised: the record is complete before any code of the
// module runs, except moduleInstance, which the load fills in.
typedef struct ExtModuleDesc {
    uint32_t version;           // 0x67, for the host
    HWND hostWindow;            // written by the host; receives the "SELECT" key
    HINSTANCE moduleInstance;   // the module's own, set while it loads
    uint32_t reserved1;         // 1
    uint32_t reserved2;         // 0
    uint32_t reserved3;         // 0
    uint32_t reserved4;         // 0
    const char16_t *modelName;  // u"Ravlet"
    // Two lines separated by CR LF: the title, then a notice of the maker.
    const char16_t *description;
    uint32_t reserved5;  // 0

    // The operations, 0 to 13 in table order. Results of the void ones are
    // undefined for the host; results of 10 and 11 are 16-bit runtime
    // statuses widened with their sign.
    ExtInitializeFn extInitialize;      // 1
    ExtVoidFn extFinalize;              // destroys the dialog, if any
    ExtVoidFn extShowAbout;             // message box "AboutDlg()"
    ExtVoidFn extShowConfig;            // message box "ConfigDlg()"
    ExtCreateWindowFn extCreateWindow;  // once, beside the host window
    ExtVoidFn extDestroyWindow;         // as extFinalize
    ExtAttachEngineFn extAttachEngine;  // 0
    ExtIntFn extResetView;              // 0
    ExtIntFn extStartPlay;              // 0
    ExtIntFn extStopPlay;               // 0
    ExtIntFn extPreStep;                // the publishing status
    ExtPostStepFn extPostStep;          // the tracking status, or the step's own
    ExtIntFn extReleaseTouch;           // 0
    ExtIntFn extNop;                    // 0
} ExtModuleDesc;

RT_LAYOUT_SIZE(ExtModuleDesc, 96);
RT_LAYOUT_OFFSET(ExtModuleDesc, version, 0x00);
RT_LAYOUT_OFFSET(ExtModuleDesc, hostWindow, 0x04);
RT_LAYOUT_OFFSET(ExtModuleDesc, moduleInstance, 0x08);
RT_LAYOUT_OFFSET(ExtModuleDesc, reserved1, 0x0C);
RT_LAYOUT_OFFSET(ExtModuleDesc, reserved2, 0x10);
RT_LAYOUT_OFFSET(ExtModuleDesc, reserved3, 0x14);
RT_LAYOUT_OFFSET(ExtModuleDesc, reserved4, 0x18);
RT_LAYOUT_OFFSET(ExtModuleDesc, modelName, 0x1C);
RT_LAYOUT_OFFSET(ExtModuleDesc, description, 0x20);
RT_LAYOUT_OFFSET(ExtModuleDesc, reserved5, 0x24);
RT_LAYOUT_OFFSET(ExtModuleDesc, extInitialize, 0x28);
RT_LAYOUT_OFFSET(ExtModuleDesc, extFinalize, 0x2C);
RT_LAYOUT_OFFSET(ExtModuleDesc, extShowAbout, 0x30);
RT_LAYOUT_OFFSET(ExtModuleDesc, extShowConfig, 0x34);
RT_LAYOUT_OFFSET(ExtModuleDesc, extCreateWindow, 0x38);
RT_LAYOUT_OFFSET(ExtModuleDesc, extDestroyWindow, 0x3C);
RT_LAYOUT_OFFSET(ExtModuleDesc, extAttachEngine, 0x40);
RT_LAYOUT_OFFSET(ExtModuleDesc, extResetView, 0x44);
RT_LAYOUT_OFFSET(ExtModuleDesc, extStartPlay, 0x48);
RT_LAYOUT_OFFSET(ExtModuleDesc, extStopPlay, 0x4C);
RT_LAYOUT_OFFSET(ExtModuleDesc, extPreStep, 0x50);
RT_LAYOUT_OFFSET(ExtModuleDesc, extPostStep, 0x54);
RT_LAYOUT_OFFSET(ExtModuleDesc, extReleaseTouch, 0x58);
RT_LAYOUT_OFFSET(ExtModuleDesc, extNop, 0x5C);

// The module's only export: the address of its one descriptor, the same on
// every call.
typedef ExtModuleDesc *(*GetKstExtModuleFn)(void);
__attribute__((visibility("default"))) ExtModuleDesc *getKstExtModule(void);

}  // extern "C"

#endif
