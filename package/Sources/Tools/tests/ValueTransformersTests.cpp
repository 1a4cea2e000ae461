/*
 * Runs each value transformer forward and, where it allows it, in reverse: byte counts, enum
 * names, geometry, nil and dates. A value of the wrong kind gives none rather than an error, which
 * most tests check beside the normal results. Byte counts and short dates depend on the default
 * locale, so the fixture fixes it around each test. The last test finds the transformers by name,
 * which works once they have been registered.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>

#include "Tools/Sources/ByteCountText.h"
#include "Tools/Sources/DateToJSONTransformer.h"
#include "Tools/Sources/TZByteCountValueTransformer.h"
#include "Tools/Sources/TZEnumValueTransformer.h"
#include "Tools/Sources/TZGeometryValueTransformer.h"
#include "Tools/Sources/TZNilValueTransformer.h"
#include "Tools/Sources/ToolsValueTransformers.h"

using namespace quorin;
using kv::AnyValue;

namespace {
class ValueTransformersTests : public ::testing::Test {
protected:
    // The expected texts use US English forms, so the machine's own locale must not decide them.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // The default locale is shared by the whole process; this also undoes the German one set
    // inside a test.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};
}  // namespace

TEST_F(ValueTransformersTests, ByteCountText) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // Units step by 1000, and rounding can carry into the next one: 999499 is 999.499 KB and gives
    // "999 KB", but 999999 rounds to 1000 KB and becomes "1 MB". KB has no decimals, MB up to one
    // and GB up to two, with trailing zeros dropped. INT64_MIN is listed because its magnitude
    // does not fit in a signed 64-bit integer.
    const Case cases[] = {
        {0, "Zero KB"},          {1, "1 byte"},        {999, "999 bytes"},        {1000, "1 KB"},
        {1499, "1 KB"},          {999499, "999 KB"},   {999999, "1 MB"},          {1500000, "1.5 MB"},
        {2000000, "2 MB"},       {1234567890, "1.23 GB"}, {-1500000, "-1.5 MB"},
        {INT64_MAX, "9.22 EB"},  {INT64_MIN, "-9.22 EB"},
    };
    for (const auto& c : cases) EXPECT_EQ(fileStyleByteCountText(c.bytes), c.text) << c.bytes;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The locale is read at each call, so the new default changes the decimal separator at once.
    EXPECT_EQ(fileStyleByteCountText(1500000), "1,5 MB");
}

TEST_F(ValueTransformersTests, ByteCountTransformerTakesNumbersOnly) {
    TZByteCountValueTransformer transformer;
    EXPECT_EQ(transformer.transformedValue(2000000), AnyValue("2 MB"));
    // Text made of digits is still text and is not parsed.
    EXPECT_TRUE(transformer.transformedValue("2000000").isNone());
    EXPECT_TRUE(transformer.transformedValue(AnyValue()).isNone());
    EXPECT_FALSE(transformer.allowsReverseTransformation());
    EXPECT_TRUE(transformer.reverseTransformedValue("2 MB").isNone());
}

TEST_F(ValueTransformersTests, EnumTransformer) {
    // The second argument is the number given back for a name that is not in the table.
    TZEnumValueTransformer transformer({{0, "file"}, {1, "memory"}}, 0);
    EXPECT_EQ(transformer.transformedValue(1), AnyValue("memory"));
    // The fallback does not apply in this direction: an unlisted number gives none.
    EXPECT_TRUE(transformer.transformedValue(7).isNone());
    EXPECT_TRUE(transformer.transformedValue("1").isNone());
    EXPECT_EQ(transformer.reverseTransformedValue("memory"), AnyValue(1));
    EXPECT_EQ(transformer.reverseTransformedValue("binary"), AnyValue(0));
    // Only an unknown name falls back to 0; a value that is not text gives none.
    EXPECT_TRUE(transformer.reverseTransformedValue(1).isNone());
    EXPECT_TRUE(transformer.reverseTransformedValue(AnyValue()).isNone());
}

TEST_F(ValueTransformersTests, GeometryTextForms) {
    PointValueTransformer point;
    SizeValueTransformer size;
    RectValueTransformer rect;
    EXPECT_EQ(point.transformedValue(QPointF(1.5, 2)), AnyValue("{1.5, 2}"));
    EXPECT_EQ(size.transformedValue(QSizeF(800, 600)), AnyValue("{800, 600}"));
    // Whole numbers are written without a decimal point, and a rectangle nests its origin and size
    // as two pairs.
    EXPECT_EQ(rect.transformedValue(QRectF(0, -10, 640.25, 480)), AnyValue("{{0, -10}, {640.25, 480}}"));
    EXPECT_EQ(rect.reverseTransformedValue("{{0, -10}, {640.25, 480}}"), AnyValue(QRectF(0, -10, 640.25, 480)));
    EXPECT_EQ(size.reverseTransformedValue("{800, 600}"), AnyValue(QSizeF(800, 600)));
    // Malformed text reads what numbers it finds and zero for the rest.
    EXPECT_EQ(point.reverseTransformedValue("garbage"), AnyValue(QPointF(0, 0)));
    EXPECT_EQ(point.reverseTransformedValue("{7"), AnyValue(QPointF(7, 0)));
    // Exponents and a missing leading zero are accepted, so 1e3 reads as 1000 and .5 as 0.5.
    EXPECT_EQ(point.reverseTransformedValue("{1e3, .5}"), AnyValue(QPointF(1000, 0.5)));
    // Values of another kind give none.
    EXPECT_TRUE(point.transformedValue(QSizeF(1, 1)).isNone());
    EXPECT_TRUE(point.transformedValue(AnyValue()).isNone());
    EXPECT_TRUE(point.reverseTransformedValue(5).isNone());
}

TEST_F(ValueTransformersTests, NilTransformerDropsEverything) {
    TZNilValueTransformer transformer;
    // Reverse is allowed although it gives none too, unlike the byte count transformer, which
    // refuses it.
    EXPECT_TRUE(transformer.allowsReverseTransformation());
    EXPECT_TRUE(transformer.transformedValue(5).isNone());
    EXPECT_TRUE(transformer.reverseTransformedValue("x").isNone());
}

TEST_F(ValueTransformersTests, DatesAreWrittenAsIsoUtcAndReadInEitherForm) {
    const auto& transformer = DateToJSONTransformer::shared();
    // The zone is one hour ahead of UTC, so 15:04:05 here is written as 14:04:05Z.
    const QDateTime date(QDate(2026, 12, 13), QTime(15, 4, 5), QTimeZone(3600));
    EXPECT_EQ(transformer.transformedValue(date), AnyValue("2026-12-13T14:04:05Z"));
    auto back = transformer.reverseTransformedValue("2026-12-13T14:04:05Z");
    ASSERT_TRUE(back.is<QDateTime>());
    EXPECT_EQ(*back.get<QDateTime>(), date);  // the same instant, seconds kept

    // Settings written in the locale's short style still read.
    const QDateTime local(QDate(2024, 3, 1), QTime(9, 30));
    // Written with the same default locale that the transformer reads with, as set by the fixture.
    const auto shortText = QLocale().toString(local, QLocale::ShortFormat).toStdString();
    auto legacy = transformer.reverseTransformedValue(shortText);
    ASSERT_TRUE(legacy.is<QDateTime>()) << shortText;
    // The US short form has a two-digit year, so this also checks that 24 comes back as 2024.
    EXPECT_EQ(legacy.get<QDateTime>()->date(), local.date());

    // A value that is already a date passes through unchanged.
    EXPECT_EQ(transformer.reverseTransformedValue(date), AnyValue(date));
    EXPECT_TRUE(transformer.reverseTransformedValue("not a date").isNone());
    EXPECT_TRUE(transformer.reverseTransformedValue(5).isNone());
    EXPECT_TRUE(transformer.transformedValue("2026").isNone());
}

TEST_F(ValueTransformersTests, RegisteredByRuntimeName) {
    // Must come before the lookups below, which find transformers by their registered names.
    registerToolsValueTransformers();
    for (const char* name : {"TZByteCountValueTransformer", "TZPointValueTransformer", "TZSizeValueTransformer",
                             "TZRectValueTransformer", "Tools.TZNilValueTransformer", "TZDateToJSONTransformer",
                             "QNValidationResultToEnabledStateValueTransformer",
                             "QNValidationResultToHiddenStateValueTransformer",
                             "QNValidationResultToHiddenInTouchBarStateValueTransformer"}) {
        EXPECT_NE(kv::ValueTransformer::valueTransformerForName(name), nullptr) << name;
    }
    auto rect = kv::ValueTransformer::valueTransformerForName("TZRectValueTransformer");
    // Shows that the name leads to the right transformer, not just to some transformer.
    EXPECT_EQ(rect->transformedValue(QRectF(1, 2, 3, 4)), AnyValue("{{1, 2}, {3, 4}}"));
}
