/*
 * Turns status numbers into readable text for failed checks. The EXPECT_ and ASSERT_ macros call
 * status_equal or package_status_equal, which share equal_by_name and differ in the naming
 * function they pass. Runtime statuses are sets of bits and are spelled out bit by bit; package
 * statuses are single codes and are looked up whole.
 */
#include "support/status_names.h"

#include <cstdio>

#include "engine/status.h"
#include "loading/package_reader.h"

namespace testkit {

namespace {

struct Named {
    unsigned value;
    const char *name;
};

// Names come out in this order, whatever order a test wrote them in.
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

// Codes made of several of the bits above; matched only as a whole.
constexpr Named kStatusComposites[] = {
    {STATUS_NULL_OUTPUT, "STATUS_NULL_OUTPUT"},
    {STATUS_NO_OPERATION, "STATUS_NO_OPERATION"},
    {STATUS_ABORTED, "STATUS_ABORTED"},
    {STATUS_NO_NAME_TABLE, "STATUS_NO_NAME_TABLE"},
};

constexpr Named kPackageStatuses[] = {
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

std::string hex4(unsigned value) {
    // Four digits is a minimum: a full 32-bit value takes 11 characters with the NUL and still
    // fits.
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// Value is deduced from the operands and the naming function together, so all three must agree on
// it. Names are built only on failure.
template <class Value>
::testing::AssertionResult equal_by_name(const char *actual_text, const char *expected_text, Value actual,
                                         Value expected, std::string (*name)(Value)) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual_text << " is " << name(actual) << "\n  expected " << expected_text
                                         << ", " << name(expected);
}

}  // namespace

std::string status_name(unsigned status) {
    // Zero has no bits to list, so without this case the text would hold no name, only the hex
    // value.
    if (status == STATUS_OK) {
        return "STATUS_OK (0x0000)";
    }
    std::string name;
    for (const Named &composite : kStatusComposites) {
        if (composite.value == status) {
            name = std::string(composite.name) + " = ";
        }
    }
    // Named bits are cleared as they are printed and what is left shows in hex: 0x0044 gives
    // STATUS_RANGE, leaves 0x0040 and reads "STATUS_RANGE | 0x0040 (0x0044)".
    unsigned rest = status;
    std::string bits;
    for (const Named &bit : kStatusBits) {
        if ((rest & bit.value) != 0) {
            bits += (bits.empty() ? "" : " | ") + std::string(bit.name);
            rest &= ~bit.value;
        }
    }
    if (rest != 0) {
        bits += (bits.empty() ? "" : " | ") + hex4(rest);
    }
    return name + bits + " (" + hex4(status) + ")";
}

std::string package_status_name(int status) {
    for (const Named &named : kPackageStatuses) {
        if (static_cast<int>(named.value) == status) {
            return std::string(named.name) + " (" + std::to_string(status) + ")";
        }
    }
    return "no package status (" + std::to_string(status) + ")";
}

::testing::AssertionResult status_equal(const char *actual_text, const char *expected_text, unsigned actual,
                                        unsigned expected) {
    return equal_by_name(actual_text, expected_text, actual, expected, status_name);
}

::testing::AssertionResult package_status_equal(const char *actual_text, const char *expected_text, int actual,
                                                int expected) {
    return equal_by_name(actual_text, expected_text, actual, expected, package_status_name);
}

}  // namespace testkit
