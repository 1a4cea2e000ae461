#include "Tools/Sources/Coding.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include "Tools/Sources/Version.h"
#include "platform/archive/Archive.h"

using namespace quorin;

namespace {

// Writes through `write`; decoding runs `read` inside the decoder.
struct Probe final : archive::Codable {
    static constexpr const char* kArchiveClassName = "Test.CodingProbe";
    std::function<void(archive::Encoder&)> write;
    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override {
        write(encoder);
        return {};
    }
};

using Reader = std::function<void(const archive::Decoder&)>;

void roundTrip(std::function<void(archive::Encoder&)> write, Reader read) {
    static archive::ClassRegistry registry;
    static const bool filled = [] {
        registerCodingClasses(registry);
        registry.add(Probe::kArchiveClassName, [](archive::Decoder& decoder) -> Result<archive::CodablePtr> {
            (*std::any_cast<Reader>(&decoder.context()))(decoder);
            return archive::CodablePtr(std::make_shared<Probe>());
        });
        return true;
    }();
    (void)filled;
    auto probe = std::make_shared<Probe>();
    probe->write = std::move(write);
    auto bytes = archive::archive(probe);
    ASSERT_TRUE(bytes.ok());
    archive::DecodeOptions options;
    options.allowedClasses = {Probe::kArchiveClassName};
    options.registry = &registry;
    options.context = std::move(read);
    ASSERT_TRUE(archive::unarchive(*bytes, options).ok());
}

}  // namespace

TEST(CodingTests, OptionalNoneIsNilAndRequiredFormsReportAbsence) {
    roundTrip(
        [](archive::Encoder& e) {
            tzEncodeObject(e, std::optional<std::string>(), "string");
            tzEncodeObject(e, std::optional<QDateTime>(), "date");
            tzEncodeObject(e, std::optional<archive::Bytes>(), "data");
            tzEncodeObject(e, archive::CodablePtr(), "object");
        },
        [](const archive::Decoder& d) {
            for (const char* key : {"string", "date", "data", "object"}) {
                EXPECT_TRUE(d.contains(key)) << key;
                EXPECT_TRUE(d.isNil(key)) << key;
            }
            EXPECT_FALSE(tzDecodeOptionalString(d, "string")->has_value());
            EXPECT_FALSE(tzDecodeOptionalDate(d, "date")->has_value());
            EXPECT_FALSE(tzDecodeOptionalData(d, "data")->has_value());
            EXPECT_EQ(*tzDecodeOptionalObject<Probe>(d, "object"), nullptr);
            const Result<void> required[] = {
                tzDecodeString(d, "string").ok() ? Result<void>() : tzDecodeString(d, "string").error(),
                tzDecodeDate(d, "absent").ok() ? Result<void>() : tzDecodeDate(d, "absent").error(),
                tzDecodeData(d, "data").ok() ? Result<void>() : tzDecodeData(d, "data").error(),
                tzDecodeObject<Probe>(d, "object").ok() ? Result<void>() : tzDecodeObject<Probe>(d, "object").error(),
            };
            for (const auto& r : required) {
                ASSERT_FALSE(r.ok());
                EXPECT_EQ(r.error().code(), archive::kMissingValue);
            }
        });
}

TEST(CodingTests, ValuesRoundTrip) {
    const QDateTime date(QDate(2026, 12, 13), QTime(15, 4, 5, 250), QTimeZone::utc());
    roundTrip(
        [&](archive::Encoder& e) {
            tzEncodeObject(e, std::string("text"), "string");
            tzEncodeObject(e, std::optional<QDateTime>(date), "date");
            tzEncodeObject(e, std::optional<archive::Bytes>({1, 2}), "data");
            tzEncodeInt16(e, -32768, "min16");
            tzEncodeInt16(e, 32767, "max16");
            tzEncodeInt32(e, 40000, "wide");
            tzEncodeFloat(e, 0.25f, "float");
            tzEncodeBool(e, true, "bool");
        },
        [&](const archive::Decoder& d) {
            EXPECT_EQ(*tzDecodeString(d, "string"), "text");
            EXPECT_EQ(*tzDecodeDate(d, "date"), date);
            EXPECT_EQ(*tzDecodeData(d, "data"), (archive::Bytes{1, 2}));
            EXPECT_EQ(*tzDecodeInt16(d, "min16"), -32768);
            EXPECT_EQ(*tzDecodeInt16(d, "max16"), 32767);
            EXPECT_EQ(*tzDecodeInt32(d, "min16"), -32768);  // the 32-bit slot
            auto tooWide = tzDecodeInt16(d, "wide");
            ASSERT_FALSE(tooWide.ok());
            EXPECT_EQ(tooWide.error().code(), archive::kOutOfRange);
            EXPECT_EQ(*tzDecodeFloat(d, "float"), 0.25f);
            EXPECT_EQ(*tzDecodeBool(d, "bool"), true);
            // Absent scalars read as zero and false.
            EXPECT_EQ(*tzDecodeInt(d, "absent"), 0);
            EXPECT_EQ(*tzDecodeBool(d, "absent"), false);
            EXPECT_EQ(*tzDecodeFloat(d, "absent"), 0.0f);
            EXPECT_EQ(*tzDecodeDouble(d, "absent"), 0.0);
            // A value of another class is refused by the allow-list.
            auto notADate = tzDecodeOptionalObject<Probe>(d, "date");
            ASSERT_FALSE(notADate.ok());
            EXPECT_EQ(notADate.error().code(), archive::kClassNotAllowed);
        });
}

TEST(CodingTests, LocationsAndResolversRoundTrip) {
    const FileUrl odd(std::filesystem::path(std::string("/tmp/caf\xE9/x")), true);  // not UTF-8
    auto resolver = std::make_shared<const TZURLResolver>(FileUrl("/home/owner/"), FileUrl("/"));
    roundTrip(
        [&](archive::Encoder& e) {
            tzEncodeObject(e, std::optional<FileUrl>(odd), "url");
            tzEncodeObject(e, std::optional<FileUrl>(), "none");
            tzEncodeObject(e, resolver, "resolver");
        },
        [&](const archive::Decoder& d) {
            auto url = tzDecodeURL(d, "url");
            ASSERT_TRUE(url.ok());
            EXPECT_EQ(url->path().native(), odd.path().native());
            EXPECT_TRUE(url->hasDirectoryPath());
            EXPECT_FALSE(tzDecodeOptionalURL(d, "none")->has_value());
            EXPECT_EQ(tzDecodeURL(d, "none").error().code(), archive::kMissingValue);
            auto decoded = tzDecodeURLResolver(d, "resolver");
            ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
            EXPECT_EQ(**decoded, *resolver);
            EXPECT_EQ((*decoded)->abbreviatedPath("/home/owner/Music/a.mp3"), "~/Music/a.mp3");
        });
}

TEST(CodingTests, JsonConvertibleValues) {
    const Version version({2, 9, 8}, Version::Label::beta);
    roundTrip(
        [&](archive::Encoder& e) {
            tzEncodeJSONConvertableObject(e, version, "version");
            tzEncodeJSONConvertableObject(e, std::optional<Version>(), "noVersion");  // key left out
            tzEncodeJSONConvertableArray(e, std::vector<Version>{version, Version({1})}, "versions");
            tzEncodeJSONConvertableObject(e, Value::null(), "null");
        },
        [&](const archive::Decoder& d) {
            EXPECT_EQ(*tzDecodeJSONConvertableObject<Version>(d, "version"), version);
            EXPECT_FALSE(d.contains("noVersion"));
            EXPECT_FALSE(tzDecodeOptionalJSONConvertableObject<Version>(d, "noVersion")->has_value());
            // Absent, the non-optional form imports from null: a Version cannot, a Value can.
            auto absent = tzDecodeJSONConvertableObject<Version>(d, "noVersion");
            ASSERT_FALSE(absent.ok());
            EXPECT_EQ(absent.error().domain(), JSONError::kDomain);
            EXPECT_TRUE(tzDecodeJSONConvertableObject<Value>(d, "noVersion")->isNull());
            auto versions = tzDecodeJSONConvertableArray<Version>(d, "versions");
            ASSERT_TRUE(versions.ok());
            EXPECT_EQ(versions->size(), 2u);
            EXPECT_EQ(tzDecodeJSONConvertableArray<Version>(d, "version").error().domain(), JSONError::kDomain);
            EXPECT_EQ(tzDecodeJSONConvertableArray<Version>(d, "absent").error().code(), archive::kMissingValue);
        });
}
