/*
 * Matches window messages against message map entries and finds the entry that handles one.
 * FindMessageEntry starts at the most derived class's map and climbs through the base function
 * pointers, so a derived entry hides a base one. The climb ends at the empty map of CCmdTarget,
 * whose base is null.
 */
#include "mfc/message_map.h"

bool CMessageMapEntry::Matches(UINT msg, WPARAM wParam, LPARAM lParam) const {
    switch (kind) {
        case kMessage:
            return msg == message;
        case kRegistered:
            // Without the test for 0, an unregistered variable would match message 0.
            return *registered != 0 && msg == *registered;
        case kCommand: {
            if (msg != WM_COMMAND) {
                return false;
            }
            // From a menu, an accelerator or another program lParam is 0 and the
            // code says nothing; from a control only the plain click is a command.
            const bool command = lParam == 0 || HIWORD(wParam) == 0;
            // Example: wParam 0x00010005 with lParam 0 is command 5 although its high word is 1.
            const UINT id = LOWORD(wParam);
            return command && id >= firstId && id <= lastId;
        }
        case kEnd:
            break;
    }
    return false;
}

const CMessageMapEntry *FindMessageEntry(const CMessageMap *map, UINT message, WPARAM wParam, LPARAM lParam) {
    for (; map != nullptr; map = map->base != nullptr ? map->base() : nullptr) {
        for (const CMessageMapEntry *entry = map->entries; entry->kind != CMessageMapEntry::kEnd; ++entry) {
            if (entry->Matches(message, wParam, lParam)) {
                return entry;
            }
        }
    }
    return nullptr;
}

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const CMessageMap *CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

const CMessageMap *CCmdTarget::GetThisMessageMap() {
    // The lone default entry is the kEnd terminator.
    static const CMessageMapEntry entries[] = {CMessageMapEntry{}};
    static const CMessageMap map = {nullptr, entries};
    return &map;
}
