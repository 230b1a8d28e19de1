/*
 * Checks the text that failed status checks print. The first test calls the naming functions
 * directly; the second makes EXPECT_STATUS and EXPECT_PKG fail on purpose and catches the failure.
 */
#include "support/status_names.h"

#include <gtest/gtest-spi.h>

#include "engine/status.h"
#include "loading/package_reader.h"

namespace {

TEST(StatusNames, NameEveryBitAndTheCompositeCodes) {
    struct Case {
        unsigned status;
        const char *name;
    };
    // The last row mixes a named bit with 0x0040, which has no name, to reach the hex fallback.
    const Case cases[] = {
        {STATUS_OK, "STATUS_OK (0x0000)"},
        {STATUS_NO_MEMORY, "STATUS_NO_MEMORY (0x0001)"},
        {STATUS_NULL_NODE, "STATUS_NULL_NODE (0x8000)"},
        {STATUS_INDEX | STATUS_MISSING, "STATUS_INDEX | STATUS_MISSING (0x0028)"},
        {STATUS_NO_OPERATION, "STATUS_NO_OPERATION = STATUS_BAD_ARGUMENT | STATUS_MISSING (0x0022)"},
        {STATUS_NO_NAME_TABLE, "STATUS_NO_NAME_TABLE = STATUS_BAD_ARGUMENT | STATUS_NOT_FOUND (0x0102)"},
        {0x0040 | STATUS_RANGE, "STATUS_RANGE | 0x0040 (0x0044)"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(testkit::status_name(c.status), c.name);
    }
    EXPECT_EQ(testkit::package_status_name(PKG_CRC_MISMATCH), "PKG_CRC_MISMATCH (8)");
    // 4 is a gap among the package codes, so the lookup runs through the table without a match.
    EXPECT_EQ(testkit::package_status_name(4), "no package status (4)");
}

TEST(StatusNames, AFailureNamesBothSides) {
    const rt_status got = STATUS_INDEX;
    // The expected text is matched as a part of the message, so it may stop early; it includes the
    // variable names, so renaming got or answer breaks it.
    EXPECT_NONFATAL_FAILURE(EXPECT_STATUS(got, STATUS_OK), "got is STATUS_INDEX (0x0008)\n  expected STATUS_OK");
    const int answer = PKG_NOT_FOUND;
    EXPECT_NONFATAL_FAILURE(EXPECT_PKG(answer, PKG_OK), "answer is PKG_NOT_FOUND (6)\n  expected PKG_OK, PKG_OK (0)");
    // The same values must also pass when both sides agree.
    EXPECT_STATUS(got, STATUS_INDEX);
    EXPECT_PKG(answer, PKG_NOT_FOUND);
}

}  // namespace
