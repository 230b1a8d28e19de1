// The record an engine sees of each host plug-in: a PluginHead, then the
// object that answers its operations. The engine passes the head back to
// every operation; owner_of leads from it to the object.
#pragma once

#include <array>
#include <cstddef>

#include "engine/plugin.h"

namespace host {

template <class Owner>
struct PluginRecord {
    PluginHead head;  // first: the engine sees only this
    Owner *owner;

    PluginRecord(Owner *o, const PluginFn *ops) : head{}, owner(o) { head.ops = ops; }
};

// An operation table, filled once by the plug-in that owns it.
template <size_t Slots>
using OpTable = std::array<PluginFn, Slots>;

// The object behind a head that one of our records handed out; null for a
// null head.
template <class Owner>
Owner *owner_of(PluginHead *head) {
    return head != nullptr ? reinterpret_cast<PluginRecord<Owner> *>(head)->owner : nullptr;
}

}  // namespace host
