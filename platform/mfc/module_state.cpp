/*
 * Tracks the current module state through one shared pointer and looks up dialog templates in its
 * resource table. CModuleStateSwitch saves and replaces that pointer, so nested switches must end
 * in reverse order.
 */
#include "mfc/module_state.h"

namespace {

// Constant-initialised (a constexpr constructor): ready before any static constructor runs.
CModuleState g_processState;
CModuleState *g_pCurrentState = &g_processState;

}  // namespace

const DialogTemplate *ResourceTable::FindDialog(UINT id) const {
    for (std::size_t i = 0; i < dialogCount; ++i) {
        // Null slots are skipped; among duplicate ids the first wins.
        if (dialogs[i] != nullptr && dialogs[i]->id == id) {
            return dialogs[i];
        }
    }
    return nullptr;
}

const DialogTemplate *CModuleState::FindDialogTemplate(UINT id) const {
    return m_pResources != nullptr ? m_pResources->FindDialog(id) : nullptr;
}

CModuleState *GetCurrentModuleState() {
    return g_pCurrentState;
}

// The previous state is saved even for a null pState, because the destructor restores it
// unconditionally.
CModuleStateSwitch::CModuleStateSwitch(CModuleState *pState) : m_pPrevious(g_pCurrentState) {
    if (pState != nullptr) {
        g_pCurrentState = pState;
    }
}

CModuleStateSwitch::~CModuleStateSwitch() {
    g_pCurrentState = m_pPrevious;
}
