// Runtime and package statuses by name in test failures. rt_status is a
// plain uint16_t and package statuses are plain ints, so GoogleTest cannot
// tell them from other integers and would print bare numbers; these checks
// print the names.
//
//   EXPECT_STATUS(node_error(node), STATUS_INDEX | STATUS_MISSING);
//   EXPECT_PKG(package_read(reader, "a", &data, &length), PKG_NOT_FOUND);
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testkit {

// "STATUS_OK (0x0000)", "STATUS_INDEX | STATUS_MISSING (0x0028)"; a value
// that is one of the composite codes also names the code, and bits without
// a name show in hex.
std::string status_name(unsigned status);

// "PKG_NOT_FOUND (6)"; a value that is no package status shows as a number.
std::string package_status_name(int status);

::testing::AssertionResult status_equal(const char *actual_text, const char *expected_text, unsigned actual,
                                        unsigned expected);
::testing::AssertionResult package_status_equal(const char *actual_text, const char *expected_text, int actual,
                                                int expected);

}  // namespace testkit

#define EXPECT_STATUS(actual, expected) EXPECT_PRED_FORMAT2(::testkit::status_equal, actual, expected)
#define ASSERT_STATUS(actual, expected) ASSERT_PRED_FORMAT2(::testkit::status_equal, actual, expected)
#define EXPECT_PKG(actual, expected) EXPECT_PRED_FORMAT2(::testkit::package_status_equal, actual, expected)
#define ASSERT_PKG(actual, expected) ASSERT_PRED_FORMAT2(::testkit::package_status_equal, actual, expected)
