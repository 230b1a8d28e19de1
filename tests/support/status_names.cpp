#include "support/status_names.h"

#include <cstdio>

#include "status/status_text.h"

namespace testkit {

using rtstatus::package_code_name;
using rtstatus::status_code_name;
using rtstatus::status_parts;

namespace {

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
    const char *code = status_code_name(status);
    return (code != nullptr ? std::string(code) + " = " : "") + status_parts(status) + " (" + hex4(status) + ")";
}

std::string package_status_name(int status) {
    const char *code = package_code_name(status);
    return std::string(code != nullptr ? code : "no package status") + " (" + std::to_string(status) + ")";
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
