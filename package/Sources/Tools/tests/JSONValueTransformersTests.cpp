/*
 * Runs versions through transformers to JSON and back, singly, in arrays and in dictionaries.
 * Input that cannot be converted gives an empty value in either direction, with no error to
 * inspect.
 */
#include "Tools/Sources/JSONValueTransformers.h"

#include <gtest/gtest.h>

#include "Tools/Sources/Version.h"

using namespace quorin;
using kv::AnyValue;

TEST(JSONValueTransformersTests, ObjectArrayAndDictionaryForms) {
    // One version carries a label and the other does not, so the round trips cover both forms.
    const Version a({1, 2}), b({3}, Version::Label::alpha);
    const Value aJSON = *exportJSON(a);

    TZObjectToJSONTransformer<Version> object;
    EXPECT_EQ(object.transformedValue(a), AnyValue(aJSON));
    EXPECT_EQ(object.reverseTransformedValue(aJSON), AnyValue(a));
    EXPECT_TRUE(object.transformedValue("1.2").isNone());
    EXPECT_TRUE(object.reverseTransformedValue(Value("1.2")).isNone());  // an import that fails

    TZArrayToJSONTransformer<Version> array;
    auto arrayJSON = array.transformedValue(std::vector<Version>{a, b});
    ASSERT_TRUE(arrayJSON.is<Value>());
    EXPECT_EQ(arrayJSON.get<Value>()->size(), 2u);
    EXPECT_EQ(array.reverseTransformedValue(arrayJSON), AnyValue(std::vector<Version>{a, b}));
    // Works on a copy, because arrayJSON is needed unchanged further down.
    auto withBadElement = *arrayJSON.get<Value>();
    withBadElement.append(Value(5));
    EXPECT_TRUE(array.reverseTransformedValue(withBadElement).isNone());  // never a shorter list
    EXPECT_TRUE(array.reverseTransformedValue(aJSON).isNone());

    TZDictionaryToJSONTransformer<Version> dictionary;
    const std::map<std::string, Version> map{{"old", a}, {"new", b}};
    auto mapJSON = dictionary.transformedValue(map);
    ASSERT_TRUE(mapJSON.is<Value>());
    EXPECT_TRUE(mapJSON.get<Value>()->isObject());
    EXPECT_EQ(dictionary.reverseTransformedValue(mapJSON), AnyValue(map));
    // An array is valid JSON but not an object, so the dictionary form refuses it.
    EXPECT_TRUE(dictionary.reverseTransformedValue(arrayJSON).isNone());
    EXPECT_TRUE(dictionary.transformedValue(AnyValue()).isNone());
}
