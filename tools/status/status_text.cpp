#include "status/status_text.h"

#include <cstdio>

#include "engine/status.h"
#include "loading/package_reader.h"

namespace rtstatus {

namespace {

struct Named {
    unsigned value;
    const char *name;
};

constexpr Named kStatusBits[] = {
    {STATUS_NO_MEMORY, "STATUS_NO_MEMORY"},
    {STATUS_BAD_ARGUMENT, "STATUS_BAD_ARGUMENT"},
    {STATUS_RANGE, "STATUS_RANGE"},
    {STATUS_INDEX, "STATUS_INDEX"},
    {STATUS_BAD_DATA, "STATUS_BAD_DATA"},
    {STATUS_MISSING, "STATUS_MISSING"},
    {STATUS_UNSUPPORTED, "STATUS_UNSUPPORTED"},
    {STATUS_NOT_FOUND, "STATUS_NOT_FOUND"},
    {STATUS_NULL_NODE, "STATUS_NULL_NODE"},
};

constexpr Named kStatusCodes[] = {
    {STATUS_NULL_OUTPUT, "STATUS_NULL_OUTPUT"},
    {STATUS_NO_OPERATION, "STATUS_NO_OPERATION"},
    {STATUS_ABORTED, "STATUS_ABORTED"},
    {STATUS_NO_NAME_TABLE, "STATUS_NO_NAME_TABLE"},
};

constexpr Named kPackageCodes[] = {
    {PKG_OK, "PKG_OK"},
    {PKG_NO_ALLOCATOR, "PKG_NO_ALLOCATOR"},
    {PKG_BAD_ARGUMENT, "PKG_BAD_ARGUMENT"},
    {PKG_BAD_FORMAT, "PKG_BAD_FORMAT"},
    {PKG_NO_MEMORY, "PKG_NO_MEMORY"},
    {PKG_NOT_FOUND, "PKG_NOT_FOUND"},
    {PKG_UNSUPPORTED, "PKG_UNSUPPORTED"},
    {PKG_CRC_MISMATCH, "PKG_CRC_MISMATCH"},
    {PKG_BAD_HANDLE, "PKG_BAD_HANDLE"},
};

}  // namespace

std::string status_parts(unsigned status) {
    if (status == STATUS_OK) {
        return "STATUS_OK";
    }
    std::string parts;
    unsigned rest = status;
    for (const Named &bit : kStatusBits) {
        if ((rest & bit.value) != 0) {
            parts += (parts.empty() ? "" : " | ") + std::string(bit.name);
            rest &= ~bit.value;
        }
    }
    if (rest != 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%04X", rest);
        parts += (parts.empty() ? "" : " | ") + std::string(hex);
    }
    return parts;
}

const char *status_code_name(unsigned status) {
    for (const Named &code : kStatusCodes) {
        if (code.value == status) {
            return code.name;
        }
    }
    return nullptr;
}

const char *package_code_name(int status) {
    for (const Named &code : kPackageCodes) {
        if (static_cast<int>(code.value) == status) {
            return code.name;
        }
    }
    return nullptr;
}

}  // namespace rtstatus
