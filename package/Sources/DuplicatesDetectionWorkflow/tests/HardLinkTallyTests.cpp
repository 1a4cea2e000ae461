#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Utility/CopyCountingFacts.h"

namespace {

using quorin::HardLinkTally;
using quorin::archive::Bytes;

// A copy's identity in a case: none, or bytes made from a number (two bytes, so identities that
// share their first byte still differ).
std::optional<Bytes> identity(int number) {
    if (number < 0) return std::nullopt;
    return Bytes{static_cast<std::uint8_t>(number % 256), static_cast<std::uint8_t>(number / 256)};
}

// Identities are counted once per tally, whether a group holds a few or many of them: repeats of
// the first identities, of ones met after many others and of the last are all seen, and a copy
// without an identity always counts.
TEST(HardLinkTallyTests, EachIdentityCountsOnceWhateverTheNumberOfIdentities) {
    struct Case {
        const char* what;
        std::vector<int> identities;  // -1: none
        std::vector<bool> counted;
    };
    std::vector<int> many;
    std::vector<bool> manyCounted;
    for (int number = 0; number < 20; ++number) {
        many.push_back(number * 256 + 7);
        manyCounted.push_back(true);
    }
    for (int number : {0, 19, 8, 9, 7}) {
        many.push_back(number * 256 + 7);
        manyCounted.push_back(false);
    }
    many.push_back(-1);
    manyCounted.push_back(true);
    many.push_back(20 * 256 + 7);
    manyCounted.push_back(true);
    const std::vector<Case> cases{
        {"no identities", {-1, -1}, {true, true}},
        {"a pair of links and a copy of its own", {3, 4, 3}, {true, true, false}},
        {"links met apart", {1, 2, 3, 2, 1, -1, 3}, {true, true, true, false, false, true, false}},
        {"as many identities as the flat list holds, then one more and repeats",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 7, 8, 9},
         {true, true, true, true, true, true, true, true, true, false, false, false, true}},
        {"many identities sharing their first byte", many, manyCounted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HardLinkTally tally;
        std::vector<bool> counted;
        for (int number : c.identities) counted.push_back(tally.countsOnce(identity(number)));
        EXPECT_EQ(counted, c.counted);
    }
}

}  // namespace
