/*
 * Runs the C smoke routine under GoogleTest; 0 means success.
 */
#include <gtest/gtest.h>

extern "C" int c_api_smoke(void);

TEST(CApi, UsableFromC) {
    EXPECT_EQ(c_api_smoke(), 0);
}
