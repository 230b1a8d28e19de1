// The module's resources: the ids its code and templates share, its dialog
// templates, and the module state that holds them (the state the module's
// entry points switch to, so that its dialogs find their templates).
#ifndef MODULE_RESOURCES_H
#define MODULE_RESOURCES_H

#include "mfc/module_state.h"

// Dialog templates.
constexpr UINT IDD_CONFIG = 2000;    // "Ravlet - Config": no code opens it
constexpr UINT IDD_ABOUT = 2002;     // "About": no code opens it
constexpr UINT IDD_TOUCHPAD = 2004;  // the emulation dialog

// Controls of the emulation dialog.
constexpr int IDC_TOUCHPAD = 192;         // the pad
constexpr int IDC_TOUCHPAD_GROUP = 2005;  // its group box
constexpr int IDC_FOCUS_ID = 4004;        // the focus-id edit (hidden)
constexpr int IDC_STATIC = -1;            // labels

// Language commands; nothing of the module sends them, they come from outside.
constexpr UINT ID_LANGUAGE_FIRST = 2001;
constexpr UINT ID_LANGUAGE_JP = 2001;
constexpr UINT ID_LANGUAGE_EN = 2003;
constexpr UINT ID_LANGUAGE_LAST = 2003;

const ResourceTable &ModuleResources();
CModuleState &ModuleState();

#endif
