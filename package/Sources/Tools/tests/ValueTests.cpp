/*
 * Pins the rules of the JSON-like value: none means that there is no value, while null is a value
 * that can be stored and written out. The tests follow that difference through objects, arrays and
 * parsing, and check which kinds can be read as which C++ types.
 */
#include "Tools/Sources/Value.h"

#include <gtest/gtest.h>

using quorin::Value;

TEST(ValueTests, NoneAndNullStayApart) {
    Value none;
    Value null = Value::null();
    EXPECT_TRUE(none.isNone());
    EXPECT_FALSE(none.isNull());
    EXPECT_TRUE(null.isNull());
    EXPECT_FALSE(null.isNone());
    EXPECT_NE(none, null);

    auto object = Value::object();
    object.set("present", Value::null());
    // Setting none stores no entry, so the key does not appear in the dump either.
    object.set("gone", Value());
    EXPECT_TRUE(object["present"].isNull());
    EXPECT_TRUE(object["absent"].isNone());
    EXPECT_TRUE(object.contains("present"));
    EXPECT_FALSE(object.contains("gone"));
    EXPECT_EQ(object.dump(), R"({"present":null})");
}

TEST(ValueTests, KindsAndCheckedReads) {
    struct Case {
        Value value;
        std::string typeName;
    };
    const std::vector<Case> cases = {
        {Value(), "none"},          {Value::null(), "null"},    {Value(true), "boolean"}, {Value(3), "integer"},
        {Value(1.0), "number"},     {Value("x"), "string"},     {Value::array(), "array"}, {Value::object(), "object"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.typeName(), c.typeName);

    EXPECT_EQ(Value(3).int64Value(), 3);
    // An integer also reads as a double, but a fraction or a boolean does not read as an integer.
    EXPECT_EQ(Value(3).doubleValue(), 3.0);
    EXPECT_FALSE(Value(1.5).int64Value());
    EXPECT_FALSE(Value(true).int64Value());
    // 2^63 is one more than the largest signed 64-bit integer, so the read gives nothing instead
    // of wrapping to a negative number.
    EXPECT_FALSE(Value(std::uint64_t{1} << 63).int64Value());
    EXPECT_FALSE(Value("1").int64Value());
    EXPECT_EQ(Value("1").stringValue(), "1");
}

TEST(ValueTests, ParseKeepsOrderAndIntegers) {
    auto parsed = Value::parse(R"({"b":1,"a":1.0,"c":[null,true]})");
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->keys(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_TRUE(parsed->operator[]("b").isInteger());
    // 1.0 stays a number apart from the integer 1, which lets the dump write it back as 1.0.
    EXPECT_FALSE(parsed->operator[]("a").isInteger());
    EXPECT_TRUE((*parsed)["c"].at(0).isNull());
    // An index past the end gives none, unlike the stored null at index 0.
    EXPECT_TRUE((*parsed)["c"].at(5).isNone());
    EXPECT_EQ(parsed->dump(), R"({"b":1,"a":1.0,"c":[null,true]})");

    auto bad = Value::parse("{");
    ASSERT_FALSE(bad.ok());
    EXPECT_TRUE(bad.error().is("Tools.JSONError", 3));
}

TEST(ValueTests, ArraysNeverHoldNone) {
    auto array = Value::array({Value(1), Value(), Value::null()});
    // The none in the middle is dropped and null moves up to index 1.
    EXPECT_EQ(array.size(), 2u);
    EXPECT_EQ(array.dump(), "[1,null]");
}
