// Module states: what the class library takes from "the current module" when
// it makes a window: the resource table its dialog templates come from, the
// instance handle its windows are created with, and the application object.
//
// The process starts in its own state, which holds no resources. A library
// built on this one (the extension module) keeps a state of its own and
// switches to it, with CModuleStateSwitch, for the length of every call that
// enters it from outside, so that its dialogs find its templates; the caller's
// state is back when the call returns.
#ifndef PLATFORM_MFC_MODULE_STATE_H
#define PLATFORM_MFC_MODULE_STATE_H

#include "mfc/resources.h"

class CWinApp;

class CModuleState {
public:
    constexpr explicit CModuleState(const ResourceTable *pResources = nullptr) : m_pResources(pResources) {}
    CModuleState(const CModuleState &) = delete;
    CModuleState &operator=(const CModuleState &) = delete;

    const DialogTemplate *FindDialogTemplate(UINT id) const;

    const ResourceTable *m_pResources;
    HINSTANCE m_hCurrentInstanceHandle = nullptr;
    CWinApp *m_pCurrentWinApp = nullptr;
};

// Never null: the process's own state until something switches.
CModuleState *GetCurrentModuleState();

// Makes `pState` current for the object's lifetime and restores the previous
// state at its end. Switches nest; a null state leaves the current one.
class CModuleStateSwitch {
public:
    explicit CModuleStateSwitch(CModuleState *pState);
    ~CModuleStateSwitch();
    CModuleStateSwitch(const CModuleStateSwitch &) = delete;
    CModuleStateSwitch &operator=(const CModuleStateSwitch &) = delete;

private:
    CModuleState *m_pPrevious;
};

#endif
