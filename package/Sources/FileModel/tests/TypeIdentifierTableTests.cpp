#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "FileModel/Sources/Node/TypeIdentifierTable.h"

using namespace quorin;

namespace {

const std::vector<std::string>& texts() {
    static const std::vector<std::string> all = {
        "public.data", "public.jpeg", "", "dyn.ah62d4rv4ge80k2u",
        std::string("a\0b", 3), "\xff\xfe not UTF-8", std::string(300, 'x'),
    };
    return all;
}

}  // namespace

TEST(TypeIdentifierTableTests, EachTextHasOneSharedCopyHoldingExactlyItsBytes) {
    TypeIdentifierTable table;
    std::vector<InternedTypeIdentifier> first;
    for (const auto& text : texts()) first.push_back(table.intern(text));
    for (std::size_t i = 0; i < texts().size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(first[i]);
        EXPECT_EQ(*first[i], std::optional<std::string>(texts()[i]));
        EXPECT_EQ(table.intern(texts()[i]), first[i]);
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(first[j], first[i]) << j;
    }
    EXPECT_EQ(table.size(), texts().size());
}

TEST(TypeIdentifierTableTests, ATextNobodyHoldsIsForgottenAndMadeAgain) {
    TypeIdentifierTable table;
    std::weak_ptr<const std::optional<std::string>> released = table.intern("public.data");
    EXPECT_TRUE(released.expired());
    const auto again = table.intern("public.data");
    EXPECT_EQ(*again, std::optional<std::string>("public.data"));
    EXPECT_EQ(table.intern("public.data"), again);
}

TEST(TypeIdentifierTableTests, ReleasedTextsDoNotPileUp) {
    TypeIdentifierTable table;
    const auto kept = table.intern("kept");
    for (int i = 0; i < 10000; ++i) (void)table.intern("text " + std::to_string(i));
    EXPECT_LE(table.size(), 2 * TypeIdentifierTable::kSweepFloor);
    EXPECT_EQ(table.intern("kept"), kept);
}

TEST(TypeIdentifierTableTests, ThreadsInterningAtOnceShareOneCopyPerText) {
    TypeIdentifierTable table;
    constexpr int kThreads = 4;
    std::vector<std::vector<InternedTypeIdentifier>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&table, &mine = seen[t]] {
            for (int round = 0; round < 200; ++round) {
                for (const auto& text : texts()) mine.push_back(table.intern(text));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const auto perRound = texts().size();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), 200 * perRound);
        for (std::size_t k = 0; k < seen[t].size(); ++k) EXPECT_EQ(seen[t][k], seen[0][k % perRound]) << t << " " << k;
    }
}
