// Message maps: each class lists the messages it handles and the member
// function that handles each; a map names the map of the class it derives
// from, and a message the class does not list is looked up there.
//
// An entry matches
// - a fixed message number (ON_MESSAGE and the ON_WM_* entries of window.h);
// - a registered message, through the variable that holds its number
//   (ON_REGISTERED_MESSAGE). The variable is read each time a message
//   arrives, not when the map is built: numbers are handed out while the
//   libraries load, in an order no map can rely on. A variable still 0 (not
//   registered, or registration failed) matches nothing;
// - a command, WM_COMMAND with an id in [first, last] (ON_COMMAND,
//   ON_COMMAND_RANGE): sent from outside (lParam 0, any code) or a control's
//   plain click notification (code 0). Other control notifications are not
//   commands.
//
// Handlers are called through small dispatch functions made for each member
// function, so every handler keeps its own signature and type.
#ifndef PLATFORM_MFC_MESSAGE_MAP_H
#define PLATFORM_MFC_MESSAGE_MAP_H

#include <type_traits>

#include "mfc/object.h"

class CCmdTarget;

using MessageDispatch = LRESULT (*)(CCmdTarget *target, UINT message, WPARAM wParam, LPARAM lParam);

struct CMessageMapEntry {
    enum Kind { kEnd, kMessage, kRegistered, kCommand };

    Kind kind = kEnd;
    UINT message = 0;                  // kMessage
    const UINT *registered = nullptr;  // kRegistered: read at dispatch
    UINT firstId = 0;                  // kCommand
    UINT lastId = 0;
    MessageDispatch dispatch = nullptr;

    bool Matches(UINT msg, WPARAM wParam, LPARAM lParam) const;
};

struct CMessageMap {
    const CMessageMap *(*base)();     // null for the root
    const CMessageMapEntry *entries;  // ends with a kEnd entry
};

// Finds the entry for a message in `map` and the maps below it; null if none.
const CMessageMapEntry *FindMessageEntry(const CMessageMap *map, UINT message, WPARAM wParam, LPARAM lParam);

namespace message_map_detail {

template <typename F>
struct MemberOf;
template <typename C, typename R, typename... A>
struct MemberOf<R (C::*)(A...)> {
    using Class = C;
};

template <auto F>
typename MemberOf<decltype(F)>::Class *Target(CCmdTarget *target) {
    return static_cast<typename MemberOf<decltype(F)>::Class *>(target);
}

// LRESULT (WPARAM, LPARAM)
template <auto F>
LRESULT DispatchWordsHandler(CCmdTarget *target, UINT, WPARAM wParam, LPARAM lParam) {
    return (Target<F>(target)->*F)(wParam, lParam);
}

// void () or void (UINT id)
template <auto F>
LRESULT DispatchCommandHandler(CCmdTarget *target, UINT, WPARAM wParam, LPARAM) {
    auto *object = Target<F>(target);
    if constexpr (std::is_invocable_v<decltype(F), decltype(object), UINT>) {
        (object->*F)(static_cast<UINT>(LOWORD(wParam)));
    } else {
        (object->*F)();
    }
    return 0;
}

constexpr CMessageMapEntry MessageEntry(UINT message, MessageDispatch dispatch) {
    CMessageMapEntry entry;
    entry.kind = CMessageMapEntry::kMessage;
    entry.message = message;
    entry.dispatch = dispatch;
    return entry;
}

constexpr CMessageMapEntry RegisteredEntry(const UINT &message, MessageDispatch dispatch) {
    CMessageMapEntry entry;
    entry.kind = CMessageMapEntry::kRegistered;
    entry.registered = &message;
    entry.dispatch = dispatch;
    return entry;
}

constexpr CMessageMapEntry CommandEntry(UINT first, UINT last, MessageDispatch dispatch) {
    CMessageMapEntry entry;
    entry.kind = CMessageMapEntry::kCommand;
    entry.firstId = first;
    entry.lastId = last;
    entry.dispatch = dispatch;
    return entry;
}

}  // namespace message_map_detail

// In a class body (after the class derives from CCmdTarget).
#define DECLARE_MESSAGE_MAP()                      \
protected:                                         \
    static const CMessageMap *GetThisMessageMap(); \
    const CMessageMap *GetMessageMap() const override;

// At namespace scope in one source file: BEGIN_MESSAGE_MAP, entries, END_MESSAGE_MAP.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)           \
    const CMessageMap *theClass::GetMessageMap() const { \
        return GetThisMessageMap();                      \
    }                                                    \
    const CMessageMap *theClass::GetThisMessageMap() {   \
        using ThisClass [[maybe_unused]] = theClass;     \
        using TheBaseClass = baseClass;                  \
        static const CMessageMapEntry entries[] = {
#define END_MESSAGE_MAP()                                                       \
    CMessageMapEntry {}                                                         \
    }                                                                           \
    ;                                                                           \
    static const CMessageMap map = {&TheBaseClass::GetThisMessageMap, entries}; \
    return &map;                                                                \
    }

// LRESULT memberFxn(WPARAM, LPARAM)
#define ON_MESSAGE(message, memberFxn) \
    message_map_detail::MessageEntry((message), &message_map_detail::DispatchWordsHandler<&ThisClass::memberFxn>),
// `nMessageVariable`: a UINT variable holding a registered message number.
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn)  \
    message_map_detail::RegisteredEntry((nMessageVariable), \
                                        &message_map_detail::DispatchWordsHandler<&ThisClass::memberFxn>),
// void memberFxn()
#define ON_COMMAND(id, memberFxn) \
    message_map_detail::CommandEntry((id), (id), &message_map_detail::DispatchCommandHandler<&ThisClass::memberFxn>),
// void memberFxn(UINT id)
#define ON_COMMAND_RANGE(idFirst, idLast, memberFxn)      \
    message_map_detail::CommandEntry((idFirst), (idLast), \
                                     &message_map_detail::DispatchCommandHandler<&ThisClass::memberFxn>),

// The root of every class that has a message map.
class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)

public:
    virtual const CMessageMap *GetMessageMap() const;

protected:
    static const CMessageMap *GetThisMessageMap();  // empty, no base
};

#endif
