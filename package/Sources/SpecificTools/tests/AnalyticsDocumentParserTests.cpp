#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "SpecificTools/Sources/Analytics/AnalyticsDocumentParser.h"

namespace quorin {
namespace {

using IndexSet = AnalyticsDocumentParser::IndexSet;

IndexSet range(std::int64_t first, std::int64_t last) {
    IndexSet set;
    for (auto i = first; i <= last; ++i) set.insert(i);
    return set;
}

IndexSet unite(std::initializer_list<IndexSet> sets) {
    IndexSet result;
    for (const auto& set : sets) result.insert(set.begin(), set.end());
    return result;
}

TEST(AnalyticsDocumentParserTests, TemplatesSelectTheirFamilysIndexes) {
    struct Case {
        std::string templateText;
        std::string prefix;
        IndexSet expected;
    };
    const std::vector<Case> cases = {
        {"", "cd", {}},
        {" , ,, ", "cd", {}},
        {"cd4-6", "cd", {4, 5, 6}},
        {"cd4-cd6, cd11", "cd", {4, 5, 6, 11}},
        {"cd4-cd6, cd11-12", "cd", {4, 5, 6, 11, 12}},
        {"cd4-cd6, cd11-12", "cm", {}},
        {"cd1-15, cd17-28, cd30-32", "cd", unite({range(1, 15), range(17, 28), range(30, 32)})},
        {"cd4-6,cm1-3", "cd", {4, 5, 6}},
        {"cd4-6,cm1-3", "cm", {1, 2, 3}},
        {"cd4-5, cd11, cd14-15, cd19-22, cm1, cm3", "cm", {1, 3}},
        {"cm2-5, cm14-cm21, cd5", "cm", unite({range(2, 5), range(14, 21)})},
        {"cm2-5, cm14-cm21, cd5", "cd", {5}},
        {"cd 1 2", "cd", {12}},              // spaces vanish before anything else
        {"CD4", "cd", {}},                   // the prefix is case-sensitive
        {"cd0,cdx,cd4-5-6,cd\t7", "cd", {}},  // zero, no number, two separators, other white space
        {"cd-3", "cd", {3}},
        {"cd3-", "cd", {3}},
        {"cd+5", "cd", {5}},
        {"cd++5,cd-+", "cd", {}},
        {"cd4cd5", "cd", {45}},              // every occurrence of the prefix is deleted
        {"cd4,,cd5", "cd", {4, 5}},
        {"cd9223372036854775808", "cd", {}},  // past the 64-bit range
        {"cd6-4", "cd", {}},                 // an inverted range is empty
        {"cd198-9223372036854775807", "cd", {198, 199, 200}},  // a huge range stops at the cap
        {"cd201, cd250-300", "cd", {}},
        {"cd4", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnalyticsDocumentParser::indexes(c.templateText, c.prefix), c.expected) << "\"" << c.templateText << "\" " << c.prefix;
    }
}

TEST(AnalyticsDocumentParserTests, RepeatedAndConcurrentReadsGiveTheSameSet) {
    const IndexSet expected = {4, 5, 6};
    EXPECT_EQ(AnalyticsDocumentParser::indexes("cd4 - 6", "cd"), expected);
    EXPECT_EQ(AnalyticsDocumentParser::indexes("cd4 - 6", "cd"), expected);
    EXPECT_EQ(AnalyticsDocumentParser::indexes("cd4-6", "cd"), expected);

    std::vector<std::thread> threads;
    std::vector<IndexSet> results(8);
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 50; ++round) {
                results[i] = AnalyticsDocumentParser::indexes("cd1-15, cd17-28, cd" + std::to_string(30 + round % 3), "cd");
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& result : results) EXPECT_EQ(result.size(), 28u);
}

}  // namespace
}  // namespace quorin
