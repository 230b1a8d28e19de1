// The touch-pad module as the host holds it: the shared library loaded by
// path, its one export called, and the descriptor it answers checked before
// the host calls any of its operations.
#ifndef HOST_EXTENSION_MODULE_H
#define HOST_EXTENSION_MODULE_H

#include <string>

#include "module/ext_module.h"

namespace host {

// The descriptor format this host speaks.
constexpr uint32_t kExtModuleVersion = 0x67;

class ExtensionModule {
public:
    ExtensionModule() = default;
    ExtensionModule(const ExtensionModule &) = delete;
    ExtensionModule &operator=(const ExtensionModule &) = delete;
    ~ExtensionModule() { unload(); }

    // Loads the library, takes its descriptor and checks it: the export is
    // there, the descriptor has the format above and all fourteen
    // operations. False with a reason otherwise, and nothing stays loaded.
    bool load(const std::string &path, std::string *error);
    // Unloads the library; the host destroys the dialog first.
    void unload();

    bool loaded() const { return library_ != nullptr; }
    ExtModuleDesc &desc() { return *desc_; }
    // The model name, in ASCII ('?' for anything else), for messages.
    std::string model_name() const;

private:
    void *library_ = nullptr;
    ExtModuleDesc *desc_ = nullptr;
};

}  // namespace host

#endif
