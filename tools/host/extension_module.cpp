/*
 * Opens a touch-pad module with the dynamic linker, calls its export and accepts the descriptor
 * only after every check has passed. The library handle and descriptor are stored together at that
 * point, so a loaded module always has a checked descriptor. Unloading clears both, and loading
 * starts by unloading, so one object holds at most one module.
 */
#include "host/extension_module.h"

#include <dlfcn.h>

namespace host {

namespace {

// The fourteen operations in table order, each as a plain address, so one
// loop can check that none is missing.
bool every_operation_present(const ExtModuleDesc &d, std::string *missing) {
    const struct {
        const char *name;
        bool present;
    } ops[] = {
        {"extInitialize", d.extInitialize != nullptr},     {"extFinalize", d.extFinalize != nullptr},
        {"extShowAbout", d.extShowAbout != nullptr},       {"extShowConfig", d.extShowConfig != nullptr},
        {"extCreateWindow", d.extCreateWindow != nullptr}, {"extDestroyWindow", d.extDestroyWindow != nullptr},
        {"extAttachEngine", d.extAttachEngine != nullptr}, {"extResetView", d.extResetView != nullptr},
        {"extStartPlay", d.extStartPlay != nullptr},       {"extStopPlay", d.extStopPlay != nullptr},
        {"extPreStep", d.extPreStep != nullptr},           {"extPostStep", d.extPostStep != nullptr},
        {"extReleaseTouch", d.extReleaseTouch != nullptr}, {"extNop", d.extNop != nullptr},
    };
    // Stops at the first gap, so the message names the earliest missing operation in table order.
    for (const auto &op : ops) {
        if (!op.present) {
            *missing = op.name;
            return false;
        }
    }
    return true;
}

}  // namespace

bool ExtensionModule::load(const std::string &path, std::string *error) {
    // The previous module goes first, even if the new one then fails to load.
    unload();
    // dlopen looks a name without a slash up on the linker's search path;
    // the host is given a file, so a bare name is the one in this folder.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves the module's functions here, so an undefined one fails the load with a
    // message instead of failing at its first call. RTLD_LOCAL keeps the module's symbols from
    // being used by libraries loaded later.
    void *library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char *why = dlerror();
        *error = "cannot load the module " + path + ": " + (why != nullptr ? why : "unknown reason");
        return false;
    }
    dlerror();
    void *entry = dlsym(library, "getKstExtModule");
    // Each test below relies on the one before it: the export must exist to be called, the
    // descriptor must exist to be read, and its format must match before its operations are looked
    // at.
    ExtModuleDesc *desc = nullptr;
    std::string missing;
    if (entry == nullptr) {
        *error = path + " is not a touch-pad module: it has no getKstExtModule";
    } else if ((desc = reinterpret_cast<GetKstExtModuleFn>(entry)()) == nullptr) {
        *error = path + ": getKstExtModule gave no descriptor";
    } else if (desc->version != kExtModuleVersion) {
        *error = path + ": the module's descriptor has format " + std::to_string(desc->version) + ", not " +
                 std::to_string(kExtModuleVersion);
    } else if (!every_operation_present(*desc, &missing)) {
        *error = path + ": the module's descriptor lacks " + missing;
    } else {
        library_ = library;
        desc_ = desc;
        return true;
    }
    // Every refusal ends here, with the members still null from the unload above.
    dlclose(library);
    return false;
}

// Does nothing when no library is held, so the destructor may follow an explicit call. A
// descriptor reference taken earlier must not be used afterwards.
void ExtensionModule::unload() {
    if (library_ != nullptr) {
        dlclose(library_);
    }
    library_ = nullptr;
    desc_ = nullptr;
}

std::string ExtensionModule::model_name() const {
    std::string name;
    if (desc_ != nullptr && desc_->modelName != nullptr) {
        // Stops at 64 characters even if no terminator has been met. Each UTF-16 unit outside
        // ASCII gives one '?', so a surrogate pair gives two.
        for (const char16_t *c = desc_->modelName; *c != 0 && name.size() < 64; ++c) {
            name += *c < 0x80 ? static_cast<char>(*c) : '?';
        }
    }
    return name;
}

}  // namespace host
