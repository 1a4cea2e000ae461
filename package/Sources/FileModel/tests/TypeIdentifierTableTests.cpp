/*
 * Checks a table that gives each distinct text a number and returns the text for that number.
 * Numbers follow the order of arrival, and one entry is taken by kNone before any text is added.
 * The tests cover exact bytes, a table filled to capacity, and several threads adding and reading
 * at once.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FileModel/Sources/Node/TypeIdentifierTable.h"

using namespace quorin;

namespace {

const std::vector<std::string>& texts() {
    // The texts are all different, which the counts below rely on. They include the empty text,
    // which must differ from having no text, and one with a null byte inside; its explicit length
    // of 3 keeps the string from ending after "a".
    static const std::vector<std::string> all = {
        "public.data", "public.jpeg", "", "dyn.ah62d4rv4ge80k2u",
        std::string("a\0b", 3), "\xff\xfe not UTF-8", std::string(300, 'x'),
    };
    return all;
}

}  // namespace

TEST(TypeIdentifierTableTests, EachTextHasOneNumberThatReadsBackExactlyItsBytes) {
    TypeIdentifierTable table;
    EXPECT_EQ(table.text(TypeIdentifierTable::kNone), std::nullopt);
    std::vector<TypeIdentifierTable::Number> first;
    for (const auto& text : texts()) {
        const auto number = table.numberOf(text);
        ASSERT_TRUE(number) << text;
        first.push_back(*number);
    }
    for (std::size_t i = 0; i < texts().size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(first[i], TypeIdentifierTable::kNone);
        EXPECT_EQ(table.text(first[i]), std::optional<std::string>(texts()[i]));
        EXPECT_EQ(table.numberOf(texts()[i]), first[i]);
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(first[j], first[i]) << j;
    }
    // The extra entry is the one held by kNone.
    EXPECT_EQ(table.size(), texts().size() + 1);
}

// Texts stay where they are while thousands more are added (blocks of them are made on the way),
// and a full table numbers no new text but still every text it holds.
TEST(TypeIdentifierTableTests, TextsStayInPlaceUpToAFullTableWhichNumbersNoNewText) {
    // Too large for the stack.
    auto table = std::make_unique<TypeIdentifierTable>();
    const auto earliest = *table->numberOf("public.data");
    // Keeps the address of the table's own string, not a copy, so the comparison at the end can
    // show that filling the table did not move it.
    const std::string* earliestText = &*table->text(earliest);
    // The current size is also the next number to be given. With kNone and "public.data" present
    // it is 2, so "type 2" gets number 2, and the last text gets kCapacity - 1.
    for (std::size_t i = table->size(); i < TypeIdentifierTable::kCapacity; ++i) {
        const auto number = table->numberOf("type " + std::to_string(i));
        ASSERT_EQ(number, std::optional<TypeIdentifierTable::Number>(static_cast<TypeIdentifierTable::Number>(i)));
    }
    EXPECT_EQ(table->size(), TypeIdentifierTable::kCapacity);
    EXPECT_EQ(table->numberOf("one too many"), std::nullopt);
    EXPECT_EQ(table->size(), TypeIdentifierTable::kCapacity);
    EXPECT_EQ(table->numberOf("public.data"), std::optional(earliest));
    EXPECT_EQ(&*table->text(earliest), earliestText);
    EXPECT_EQ(*table->text(earliest), "public.data");
    const auto last = static_cast<TypeIdentifierTable::Number>(TypeIdentifierTable::kCapacity - 1);
    EXPECT_EQ(table->text(last), std::optional<std::string>("type " + std::to_string(TypeIdentifierTable::kCapacity - 1)));
}

TEST(TypeIdentifierTableTests, ThreadsNumberingAtOnceAgreeAndReadTheirTexts) {
    TypeIdentifierTable table;
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    std::vector<std::vector<TypeIdentifierTable::Number>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread writes only its own vector, so the table is the one object they change
        // together. The outer vector has its full length beforehand, which keeps the references
        // valid, and t is copied because the loop goes on changing it.
        threads.emplace_back([&table, &mine = seen[t], t] {
            for (int round = 0; round < kRounds; ++round) {
                for (const auto& text : texts()) {
                    // A failed numbering becomes kNone, which has no text, so the comparison below
                    // reports it.
                    const auto number = table.numberOf(text).value_or(TypeIdentifierTable::kNone);
                    // Read at once, while other threads may be adding texts of their own.
                    if (table.text(number) != std::optional<std::string>(text)) {
                        ADD_FAILURE() << "thread " << t << " read another text for " << text;
                    }
                    mine.push_back(number);
                }
                (void)table.numberOf("thread " + std::to_string(t) + " round " + std::to_string(round));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const auto perRound = texts().size();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), kRounds * perRound);
        // k % perRound leads back to the text: with 7 texts, k = 9 is text 2 of the second round
        // and must have the number in seen[0][2].
        for (std::size_t k = 0; k < seen[t].size(); ++k) EXPECT_EQ(seen[t][k], seen[0][k % perRound]) << t << " " << k;
    }
    // One entry for kNone, the 7 shared texts counted once, and 4 * 200 texts unique to a thread
    // and round: 808 in all.
    EXPECT_EQ(table.size(), 1 + perRound + kThreads * kRounds);
}
