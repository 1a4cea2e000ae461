/*
 * Covers the conversion between C++ types and JSON values: typed lookups in objects, whole-object
 * import and export, sequences, dictionaries, checked casts and a box that exports on demand.
 * Small local types stand for the cases a caller can meet, such as a full round trip, one
 * direction switched off, or an export that fails. Failures come back as error results whose
 * domain, code and info entries are checked, so changing a code or key breaks these tests.
 */
#include "Tools/Sources/JSON.h"

#include <map>
#include <vector>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

struct Point {
    static constexpr std::string_view jsonTypeName = "Point";
    int x = 0;
    int y = 0;

    Result<JSONObject> exportJSONObject() const {
        JSONObject object;
        object.set("x", x).set("y", y);
        return object;
    }
    // Stops at the first error. A missing x is an error, whereas a missing y becomes 0; a y that
    // is present with the wrong type still fails.
    static Result<Point> importJSONObject(const JSONObject& object) {
        auto x = importValue<Point, int>(object, "x");
        if (!x) return x.error();
        auto y = maybeImportValue<Point, int>(object, "y");
        if (!y) return y.error();
        return Point{*x, y->value_or(0)};
    }
};

struct ReadOnly {
    static constexpr bool canImportJSON = false;
};

struct WriteOnly {
    static constexpr bool canExportJSON = false;
};

// Its export fails every time, which shows how an element's error travels out of a sequence or a
// box.
struct Failing {
    Result<Value> exportJSON() const { return JSONError::exportFailed("cannot export Failing"); }
};

// The counter lives outside the object and is reached by pointer, so the const export can still
// raise it and the test can read it after the object has gone into a box. The int must outlive the
// box.
struct Counting {
    int* exports;
    Result<Value> exportJSON() const {
        ++*exports;
        return Value("counted");
    }
};

// Both results are dereferenced unchecked, so the text has to be valid JSON with an object at the
// top.
JSONObject object(const char* text) {
    return *JSONObject::from(*Value::parse(text));
}

}  // namespace

// These are checked while compiling, so losing one of the capabilities stops the build. A plain
// string can be exported but does not satisfy the import concept.
static_assert(JSONObjectConvertable<Point>);
static_assert(JSONExportable<std::string>);
static_assert(JSONExportable<std::vector<Point>>);
static_assert(!JSONImportable<std::string>);

TEST(JSONTests, LookupsReportMissingAndWrongTypes) {
    auto json = object(R"({"x":"seven","n":null})");

    auto wrong = importValue<Point, int>(json, "x");
    ASSERT_FALSE(wrong.ok());
    EXPECT_TRUE(wrong.error().is(JSONError::kDomain, JSONError::initializationFailedWithWrongValueTypeCode));
    EXPECT_EQ(wrong.error().infoString(JSONError::kKeyKey), "x");
    EXPECT_EQ(wrong.error().infoString(JSONError::kTypeKey), "Point");
    // The offending value is recorded as JSON text, which is why the quotes are part of it.
    EXPECT_EQ(wrong.error().infoString(JSONError::kValueKey), "\"seven\"");

    auto missing = importValue<Point, int>(json, "y");
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().is(JSONError::kDomain, JSONError::initializationFailedMissingValueCode));

    // An absent key is a success holding an empty optional; only a value of the wrong type is an
    // error.
    auto maybeMissing = maybeImportValue<Point, int>(json, "y");
    ASSERT_TRUE(maybeMissing.ok());
    EXPECT_FALSE(maybeMissing->has_value());
    EXPECT_FALSE((maybeImportValue<Point, int>(json, "x")).ok());
    // A present null is a value of the wrong type, not an absent one.
    EXPECT_TRUE((maybeImportValue<Point, int>(json, "n")).error().is(JSONError::kDomain, 1));
    // Asking for a Value accepts null as it is. The extra parentheses keep the macro from
    // splitting its argument at the comma between the template arguments.
    EXPECT_TRUE((importValue<Point, Value>(json, "n"))->isNull());
}

TEST(JSONTests, CapabilityFlags) {
    // The key is present with a fitting type, so the code 6 errors below can come only from the
    // type's import flag.
    auto json = object(R"({"x":1})");
    EXPECT_TRUE((importValue<ReadOnly, int>(json, "x")).error().is(JSONError::kDomain, 6));
    EXPECT_TRUE((maybeImportValue<ReadOnly, int>(json, "x")).error().is(JSONError::kDomain, 6));
    // Conversion counts as possible only when both directions are, so switching off either one is
    // enough to make this false.
    EXPECT_FALSE(canConvertJSON<ReadOnly>());
    EXPECT_FALSE(canConvertJSON<WriteOnly>());
    EXPECT_TRUE(canConvertJSON<Point>());
}

TEST(JSONTests, ObjectFormsAndTheirDefaults) {
    auto exported = exportJSON(Point{1, 2});
    ASSERT_TRUE(exported.ok());
    EXPECT_EQ(exported->dump(), R"({"x":1,"y":2})");

    auto imported = importJSON<Point>(*exported);
    ASSERT_TRUE(imported.ok());
    EXPECT_EQ(imported->y, 2);

    auto array = Value::array({Value(1)});
    auto notObject = importJSON<Point>(array);
    ASSERT_FALSE(notObject.ok());
    EXPECT_TRUE(notObject.error().is(JSONError::kDomain, JSONError::mustBeJSONObjectCode));
    EXPECT_EQ(notObject.error().infoString(JSONError::kValueKey), "[1]");
}

TEST(JSONTests, SequencesAndDictionaries) {
    auto points = exportJSON(std::vector<Point>{{1, 2}, {3, 4}});
    ASSERT_TRUE(points.ok());
    EXPECT_EQ(points->dump(), R"([{"x":1,"y":2},{"x":3,"y":4}])");

    // A failing element turns the whole export into an error; no partial array is returned.
    auto failing = exportJSON(std::vector<Failing>(2));
    ASSERT_FALSE(failing.ok());
    EXPECT_TRUE(failing.error().is(JSONError::kDomain, JSONError::exportFailedCode));

    auto dictionary = exportDictionaryJSON(std::map<std::string, int>{{"a", 1}, {"b", 2}});
    ASSERT_TRUE(dictionary.ok());
    EXPECT_EQ(dictionary->dump(), R"({"a":1,"b":2})");

    // Names in a JSON object are strings, and integer keys are refused, not turned into text.
    auto numericKeys = exportDictionaryJSON(std::map<int, std::string>{{1, "a"}});
    ASSERT_FALSE(numericKeys.ok());
    EXPECT_TRUE(numericKeys.error().is(JSONError::kDomain, JSONError::exportFailedCode));
}

TEST(JSONTests, ValueCastChecksEveryElement) {
    EXPECT_EQ((valueCast<std::vector<int>>(*Value::parse("[1,2]"))), (std::vector<int>{1, 2}));
    EXPECT_FALSE((valueCast<std::vector<int>>(*Value::parse("[1,\"2\"]"))));
    // Numbers out of range are rejected, not wrapped: 300 does not fit in eight bits and would
    // otherwise become 44.
    EXPECT_FALSE(valueCast<std::uint8_t>(Value(300)));
    EXPECT_FALSE(valueCast<unsigned>(Value(-1)));
    EXPECT_FALSE(valueCast<int>(Value()));
}

TEST(JSONTests, BoxExportsOnceAndKeepsAssignedValues) {
    int exports = 0;
    JSONBox box(Counting{&exports});
    // Making the box does not export anything. The first read does, and its result is kept, so the
    // second read leaves the count at 1.
    EXPECT_EQ(exports, 0);
    EXPECT_EQ(box.bridgedValue(), Value("counted"));
    EXPECT_EQ(box.bridgedValue(), Value("counted"));
    EXPECT_EQ(exports, 1);

    int otherExports = 0;
    JSONBox assigned(Counting{&otherExports});
    // Even an empty value counts as assigned: it is returned as it is and the export never runs.
    assigned.setBridgedValue(Value());
    EXPECT_TRUE(assigned.bridgedValue().isNone());
    EXPECT_EQ(otherExports, 0);

    auto many = JSONBox::withValues(std::vector<std::string>{"a", "b"});
    EXPECT_EQ(many.bridgedValue().dump(), R"(["a","b"])");

    JSONBox failing(Failing{});
    // Reading the value is what triggers the export. On failure it returns an empty value, and the
    // error has to be fetched separately through exportError.
    EXPECT_TRUE(failing.bridgedValue().isNone());
    ASSERT_TRUE(failing.exportError());
    EXPECT_EQ(failing.exportError()->code(), JSONError::exportFailedCode);
}
