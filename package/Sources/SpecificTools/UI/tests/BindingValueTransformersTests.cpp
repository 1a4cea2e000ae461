/*
 * Checks three value transformers: two that turn a list into a boolean and one that turns a path
 * into its extension, dot included. Input of the wrong kind gives an empty value rather than an
 * error, and reverse transformation is refused. The last test covers the registry that finds
 * transformers by name; because tests share it, that test clears the three names before
 * registering them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "SpecificTools/UI/Bindings/ArrayIsEmptyTransformer.h"
#include "SpecificTools/UI/Bindings/ArrayIsNotEmptyTransformer.h"
#include "SpecificTools/UI/Bindings/BindingValueTransformers.h"
#include "SpecificTools/UI/Bindings/ExtensionNameValueTransformer.h"

namespace quorin {
namespace {

using kv::AnyValue;
using kv::ValueTransformer;

TEST(BindingValueTransformersTests, TheArrayTransformersAnswerTheOppositeOfTheirNames) {
    // Three element types, one of them mixed, show that the answer depends on length and not on
    // what the list holds.
    const AnyValue empty = std::vector<std::string>{}, one = std::vector<int>{1}, two = std::vector<AnyValue>{1, "b"};
    // A set, a map and the text "[]" do not count as lists, even though the first two hold
    // elements.
    const AnyValue notLists[] = {AnyValue(), AnyValue(std::set<int>{1}), AnyValue(std::map<std::string, int>{{"a", 1}}),
                                 AnyValue("[]"), AnyValue(0)};
    const auto notEmpty = ArrayIsNotEmptyTransformer::make();
    const auto isEmpty = ArrayIsEmptyTransformer::make();
    // The results run against the class names: an empty list gives true from
    // ArrayIsNotEmptyTransformer and false from ArrayIsEmptyTransformer. A binding that relies on
    // this would flip if either were made to match its name.
    EXPECT_EQ(notEmpty->transformedValue(empty), AnyValue(true));
    EXPECT_EQ(notEmpty->transformedValue(one), AnyValue(false));
    EXPECT_EQ(notEmpty->transformedValue(two), AnyValue(false));
    EXPECT_EQ(isEmpty->transformedValue(empty), AnyValue(false));
    EXPECT_EQ(isEmpty->transformedValue(one), AnyValue(true));
    EXPECT_EQ(isEmpty->transformedValue(two), AnyValue(true));
    for (const AnyValue& value : notLists) {
        EXPECT_TRUE(notEmpty->transformedValue(value).isNone()) << value.description();
        EXPECT_TRUE(isEmpty->transformedValue(value).isNone()) << value.description();
    }
    for (const ValueTransformer* t : {static_cast<const ValueTransformer*>(notEmpty.get()), static_cast<const ValueTransformer*>(isEmpty.get())}) {
        EXPECT_FALSE(t->allowsReverseTransformation());
        EXPECT_TRUE(t->reverseTransformedValue(AnyValue(true)).isNone());
    }
}

TEST(BindingValueTransformersTests, TheExtensionOfTheLastComponentWithADot) {
    const auto transformer = ExtensionNameValueTransformer::make();
    // Trailing slashes are dropped before the last component is taken, so "/x/b.txt/" gives
    // ".txt", while the dot in "/x/y.d/file" is in an earlier component and does not count. With
    // no extension the answer is a lone dot, for empty input too. The \xe9 bytes must come through
    // undecoded.
    const std::pair<const char*, const char*> cases[] = {
        {"photo.JPG", ".JPG"},      {"a.tar.gz", ".gz"},       {"noext", "."},          {"/x/b.txt/", ".txt"},
        {"/x/y.d/file", "."},       {"dir.app//", ".app"},     {"trailing.", "."},       {"", "."},
        {"/", "."},                 {".hidden", ".hidden"},     {"/a/b/c.tiff", ".tiff"}, {"caf\xe9.m\xe9", ".m\xe9"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(transformer->transformedValue(std::string(input)), AnyValue(std::string(expected))) << input;
    }
    EXPECT_EQ(transformer->transformedValue(std::filesystem::path("/tmp/song.mp3")), AnyValue(".mp3"));
    EXPECT_TRUE(transformer->transformedValue(AnyValue(3)).isNone());
    EXPECT_TRUE(transformer->transformedValue(AnyValue()).isNone());
    EXPECT_FALSE(transformer->allowsReverseTransformation());
}

TEST(BindingValueTransformersTests, NamesFindTheirTransformersAndAnInstanceReplacesOnlyItsOwnName) {
    // Instances other tests made are dropped, so the names are found through their classes.
    for (const char* name : {ArrayIsNotEmptyTransformer::kName, ArrayIsEmptyTransformer::kName, ExtensionNameValueTransformer::kName}) {
        ValueTransformer::setValueTransformer(nullptr, name);
    }
    registerBindingValueTransformers();
    const auto notEmpty = ValueTransformer::valueTransformerForName("ArrayIsNotEmptyTransformer");
    const auto isEmpty = ValueTransformer::valueTransformerForName("ArrayIsEmptyTransformer");
    const auto extension = ValueTransformer::valueTransformerForName("ExtensionNameValueTransformer");
    ASSERT_TRUE(notEmpty && isEmpty && extension);
    EXPECT_EQ(notEmpty->transformedValue(std::vector<int>{}), AnyValue(true));
    EXPECT_EQ(isEmpty->transformedValue(std::vector<int>{}), AnyValue(false));
    EXPECT_EQ(extension->transformedValue(std::string("a.b")), AnyValue(".b"));
    EXPECT_EQ(ValueTransformer::valueTransformerForName("ArrayIsNotEmptyTransformer"), notEmpty) << "one instance per name";

    // make() also registers the new instance under its class's name, which the next lookup shows;
    // holders of the old pointer keep the old instance.
    const auto fresh = ArrayIsEmptyTransformer::make();
    EXPECT_EQ(ValueTransformer::valueTransformerForName("ArrayIsEmptyTransformer"), fresh);
    EXPECT_NE(fresh, isEmpty);
    EXPECT_EQ(ValueTransformer::valueTransformerForName("ArrayIsNotEmptyTransformer"), notEmpty);
    EXPECT_EQ(ValueTransformer::valueTransformerForName("ExtensionNameValueTransformer"), extension);
}

}  // namespace
}  // namespace quorin
