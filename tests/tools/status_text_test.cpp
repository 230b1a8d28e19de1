// Statuses by name as the host prints them and the test kit builds on them.

#include "status/status_text.h"

#include <gtest/gtest.h>

#include "engine/status.h"
#include "loading/package_reader.h"

namespace {

// A value is read two ways here: as a list of named bits and, when it equals one composite code
// exactly, as that single name. Bits without a name are gathered into one four-digit hex number
// after the named ones, so 0x0040 | STATUS_RANGE reads "STATUS_RANGE | 0x0040", while 0x7E40 has
// no named bit and prints whole.
TEST(StatusText, AStatusReadsAsItsBitsAndACompositeCodeAsItsParts) {
    struct Case {
        unsigned status;
        const char *parts;
        const char *code;  // when the value equals a composite code
    };
    const Case cases[] = {
        {STATUS_OK, "STATUS_OK", nullptr},
        {STATUS_NOT_FOUND, "STATUS_NOT_FOUND", nullptr},
        {STATUS_ABORTED, "STATUS_BAD_DATA | STATUS_MISSING", "STATUS_ABORTED"},
        {STATUS_NO_NAME_TABLE, "STATUS_BAD_ARGUMENT | STATUS_NOT_FOUND", "STATUS_NO_NAME_TABLE"},
        {STATUS_NULL_OUTPUT, "STATUS_BAD_ARGUMENT | STATUS_RANGE", "STATUS_NULL_OUTPUT"},
        {STATUS_NO_MEMORY | STATUS_NULL_NODE, "STATUS_NO_MEMORY | STATUS_NULL_NODE", nullptr},
        {0x0040 | STATUS_RANGE, "STATUS_RANGE | 0x0040", nullptr},
        {0x7E40, "0x7E40", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(rtstatus::status_parts(c.status), c.parts);
        const char *code = rtstatus::status_code_name(c.status);
        // EXPECT_STREQ takes two null pointers as equal, so a null code demands that no composite
        // name is found.
        EXPECT_STREQ(code, c.code);
    }
}

TEST(StatusText, PackageCodesByName) {
    EXPECT_STREQ(rtstatus::package_code_name(PKG_OK), "PKG_OK");
    EXPECT_STREQ(rtstatus::package_code_name(PKG_BAD_HANDLE), "PKG_BAD_HANDLE");
    // Numbers without a name, above the codes or negative, answer null rather than a made-up text.
    EXPECT_EQ(rtstatus::package_code_name(4), nullptr);
    EXPECT_EQ(rtstatus::package_code_name(-1), nullptr);
}

}  // namespace
