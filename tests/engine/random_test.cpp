// The pseudo-random generator's sequences, against values Python computed
// (fixtures/http_dates.txt).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/random.h"
#include "support/fixture_records.h"

namespace {

// The value comes from the new seed's upper half: 1103527590 >> 16 = 16838. A null seed gives 0.
TEST(LcgRandom, SeedOneGivesTheKnownFirstValueAndSeed) {
    uint32_t seed = 1;
    EXPECT_EQ(lcg_random(&seed), 16838u);
    EXPECT_EQ(seed, 1103527590u);
    EXPECT_EQ(lcg_random(nullptr), 0u);
}

TEST(LcgRandom, FirstValuesOfSeveralSeedsMatchPython) {
    auto records = testkit::fixture_records(std::string(ENGINE_FIXTURES_DIR) + "/http_dates.txt", "lcg");
    // A fixed count keeps a missing or empty fixture from passing as success.
    ASSERT_EQ(records.size(), 8u);
    for (const auto &r : records) {
        uint32_t seed = static_cast<uint32_t>(std::strtoul(r[0].c_str(), nullptr, 10));
        SCOPED_TRACE(r[0]);
        // Field 0 is the seed; each call updates it, so the order of the values matters.
        for (size_t k = 1; k < r.size(); ++k) {
            EXPECT_EQ(lcg_random(&seed), std::strtoul(r[k].c_str(), nullptr, 10)) << "value " << k;
        }
    }
}

}  // namespace
