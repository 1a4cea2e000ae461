/*
 * Reads and writes typed settings through a wrapper over an in-memory store, checking when the
 * default is used and what reaches the store.
 */
#include "Tools/Sources/UserDefault.h"

#include <gtest/gtest.h>

using quorin::UserDefault;
using quorin::defaults::UserDefaults;

TEST(UserDefaultTests, ReadsDefaultUntilWrittenAndNeverRegistersIt) {
    auto store = UserDefaults::inMemory();
    UserDefault<int> crashes("crashCount", 7, store);
    EXPECT_EQ(crashes.wrappedValue(), 7);
    // Reading the default must leave the key absent from the store.
    EXPECT_FALSE(store->object("crashCount"));

    ASSERT_TRUE(crashes.setWrappedValue(3).ok());
    EXPECT_EQ(crashes.wrappedValue(), 3);
    // Reads 3, raises it and writes 4 back.
    ASSERT_TRUE(crashes.modify([](int& value) { ++value; }).ok());
    EXPECT_EQ(store->value<int>("crashCount"), 4);
}

TEST(UserDefaultTests, ValueOfAnotherTypeReadsAsDefault) {
    auto store = UserDefaults::inMemory();
    ASSERT_TRUE(store->setValue("count", std::string("12")).ok());
    UserDefault<int> count("count", 5, store);
    // The stored text "12" is not converted to a number.
    EXPECT_EQ(count.wrappedValue(), 5);

    UserDefault<std::vector<std::string>> names("names", {}, store);
    // Nothing is stored yet, so the change starts from the empty default list.
    ASSERT_TRUE(names.modify([](auto& list) { list.push_back("a"); }).ok());
    EXPECT_EQ(names.wrappedValue(), (std::vector<std::string>{"a"}));
}
