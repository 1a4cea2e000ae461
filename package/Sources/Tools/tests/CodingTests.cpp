/*
 * Tests the tzEncode and tzDecode helpers by writing keys into an archive and reading them back.
 * The tests go through roundTrip, which takes a writing and a reading function; the expectations
 * sit in the reading one and run while the archive is being decoded. Covered are optional and
 * required forms, integer ranges, dates, locations, resolvers and JSON-convertible values.
 * Failures are told apart by error code or domain, since a key that is absent, nil, of the wrong
 * type, out of range or of a refused class can each lead to a different outcome.
 */
#include "Tools/Sources/Coding.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <limits>
#include <vector>

#include "Tools/Sources/Version.h"
#include "platform/archive/Archive.h"

using namespace quorin;

namespace {

// Writes through `write`; decoding runs `read` inside the decoder.
struct Probe final : archive::Codable {
    static constexpr const char* kArchiveClassName = "Test.CodingProbe";
    // Has to be set before the probe is archived, even to a function that writes nothing: encode
    // calls it unconditionally, and calling an empty std::function throws.
    std::function<void(archive::Encoder&)> write;
    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override {
        write(encoder);
        return {};
    }
};

using Reader = std::function<void(const archive::Decoder&)>;

void roundTrip(std::function<void(archive::Encoder&)> write, Reader read) {
    // Registry and flag are static, so the classes are added on the first call only. The factory
    // takes its reader from the decoder's context rather than capturing it, which lets this one
    // registration serve later calls with other readers.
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
    // The context must hold exactly a Reader. The factory casts by pointer, which gives null for
    // another type, and then calls through the result; a bare lambda stored here would not match,
    // which is why the parameter is declared as Reader.
    options.context = std::move(read);
    ASSERT_TRUE(archive::unarchive(*bytes, options).ok());
}

}  // namespace

TEST(CodingTests, OptionalNoneIsNilAndRequiredFormsReportAbsence) {
    roundTrip(
        [](archive::Encoder& e) {
            // None is written as an explicit nil, so the key is present and isNil holds. The
            // optional readers turn that into an empty result, while the required ones report it
            // with the same code as an absent key.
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
            // Keys are views: one cut from a longer text must be read, and named, as just its part.
            const std::string_view cutKey = std::string_view("string and more").substr(0, 6);
            // The readers return different types, so their outcomes are reduced to Result<void> to
            // fit one table. A reader that succeeded by mistake becomes an ok entry and fails the
            // first assertion of the loop.
            const struct {
                std::string_view key;
                Result<void> result;
            } required[] = {
                {"string", tzDecodeString(d, "string").ok() ? Result<void>() : tzDecodeString(d, "string").error()},
                {cutKey, tzDecodeString(d, cutKey).ok() ? Result<void>() : tzDecodeString(d, cutKey).error()},
                {"absent", tzDecodeDate(d, "absent").ok() ? Result<void>() : tzDecodeDate(d, "absent").error()},
                {"data", tzDecodeData(d, "data").ok() ? Result<void>() : tzDecodeData(d, "data").error()},
                {"object", tzDecodeObject<Probe>(d, "object").ok() ? Result<void>() : tzDecodeObject<Probe>(d, "object").error()},
            };
            for (const auto& [key, r] : required) {
                SCOPED_TRACE(std::string(key));
                ASSERT_FALSE(r.ok());
                EXPECT_EQ(r.error().code(), archive::kMissingValue);
                const auto* named = r.error().info("key");
                ASSERT_NE(named, nullptr);
                EXPECT_EQ(*named, ErrorInfoValue(std::string(key)));
                // The closing quote directly after the name matters for the cut key: a message
                // naming "string and more" would not contain "string" in quotes.
                EXPECT_NE(r.error().description().find("\"" + std::string(key) + "\""), std::string::npos) << r.error().description();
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
            // 40000 fits 32 bits but lies above 32767, the 16-bit maximum. Read back as 16 bits it
            // must be refused as out of range; plain narrowing would give 40000 - 65536 = -25536.
            tzEncodeInt32(e, 40000, "wide");
            // 0.25 is a power of two and exactly representable, so comparing with == is sound
            // here.
            tzEncodeFloat(e, 0.25f, "float");
            tzEncodeBool(e, true, "bool");
        },
        [&](const archive::Decoder& d) {
            EXPECT_EQ(*tzDecodeString(d, "string"), "text");
            // The view covers the first six characters of "strings". If the key were read up to
            // the terminator, the lookup would go to "strings", which was not written.
            EXPECT_EQ(*tzDecodeString(d, std::string_view("strings").substr(0, 6)), "text");
            EXPECT_EQ(*tzDecodeDate(d, std::string_view("dated").substr(0, 4)), date);
            EXPECT_EQ(*tzDecodeDate(d, "date"), date);
            EXPECT_EQ(*tzDecodeData(d, "data"), (archive::Bytes{1, 2}));
            EXPECT_EQ(*tzDecodeInt16(d, "min16"), -32768);
            EXPECT_EQ(*tzDecodeInt16(d, "max16"), 32767);
            EXPECT_EQ(*tzDecodeInt32(d, "min16"), -32768);  // the 32-bit slot
            auto tooWide = tzDecodeInt16(d, "wide");
            ASSERT_FALSE(tooWide.ok());
            EXPECT_EQ(tooWide.error().code(), archive::kOutOfRange);
            ASSERT_NE(tooWide.error().info("key"), nullptr);
            EXPECT_EQ(*tooWide.error().info("key"), ErrorInfoValue(std::string("wide")));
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

namespace {

// A date object written by hand, as a damaged or hostile archive may hold one.
struct StoredDate final : archive::Codable {
    std::function<void(archive::Encoder&)> write;
    // Uses the class name of real archived dates, so the object is decoded as one, whatever fields
    // write has put into it.
    std::string archiveClassName() const override { return kArchivedDateClassName; }
    Result<void> encode(archive::Encoder& encoder) const override {
        write(encoder);
        return {};
    }
};

// What a date key reads as: the instant, its zone and its text, none, or the refusal.
std::string readingOf(const Result<std::optional<QDateTime>>& date) {
    // Folding value, none and error into one string lets two readings be compared in a single
    // expectation. Failures then have to agree in code and description too, not merely in having
    // failed.
    if (!date.ok()) return "error " + std::to_string(date.error().code()) + ": " + date.error().description();
    if (!*date) return "none";
    return std::to_string((*date)->toMSecsSinceEpoch()) + " " + (*date)->timeZone().id().toStdString() + " " +
           (*date)->toString(Qt::ISODateWithMs).toStdString();
}

// The same key read through the decoded date object.
Result<std::optional<QDateTime>> dateOfTheObject(const archive::Decoder& decoder, const std::string& key) {
    // Takes the longer way: decode the object first, then ask it for its date. Errors and nil are
    // passed on unchanged, so the result can be set directly against tzDecodeOptionalDate.
    auto object = decoder.decodeObject(key, {kArchivedDateClassName});
    if (!object.ok()) return object.error();
    if (!*object) return std::optional<QDateTime>();
    return tzDateOfArchivedObject(*object);
}

}  // namespace

TEST(CodingTests, DatesReadBackExactlyAndAsTheirObjectsDoAtTheEdgesOfTheirRange) {
    const QTimeZone utc = QTimeZone::utc();
    std::vector<QDateTime> dates = {
        QDateTime::fromMSecsSinceEpoch(0, utc),
        QDateTime(QDate(2001, 1, 1), QTime(0, 0), utc),  // zero as stored
        QDateTime::fromMSecsSinceEpoch(-1, utc),
        QDateTime(QDate(1, 1, 1), QTime(0, 0, 0, 1), utc),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), utc),
    };
    // Every millisecond of a few seconds around both zeros and of a recent second: their stored
    // seconds are no exact binary fractions.
    for (const qint64 start : {qint64{-2000}, qint64{978307198000}, qint64{1765000000000}}) {
        for (qint64 ms = start; ms < start + 4000; ++ms) dates.push_back(QDateTime::fromMSecsSinceEpoch(ms, utc));
    }
    // Stored seconds no date of ours writes.
    const double storedSeconds[] = {-0.0, 0.0005, -0.0005, 1e-300, 6.2e12 + 0.0007, 7.9e15, 8.1e15, -8.1e15, 1e300,
                                    std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    auto handWritten = [](std::function<void(archive::Encoder&)> write) {
        auto date = std::make_shared<StoredDate>();
        date->write = std::move(write);
        return date;
    };
    roundTrip(
        [&](archive::Encoder& e) {
            for (std::size_t i = 0; i < dates.size(); ++i) tzEncodeObject(e, std::optional<QDateTime>(dates[i]), "date" + std::to_string(i));
            for (std::size_t i = 0; i < std::size(storedSeconds); ++i) {
                const double seconds = storedSeconds[i];
                // The number is captured by value, so the closure keeps its own copy and does not
                // depend on the loop still being at this element when the object is encoded.
                e.encodeObject("stored" + std::to_string(i), handWritten([seconds](archive::Encoder& d) { d.encodeDouble("NS.time", seconds); }));
            }
            e.encodeObject("no time", handWritten([](archive::Encoder&) {}));
            e.encodeObject("nil time", handWritten([](archive::Encoder& d) { d.encodeNil("NS.time"); }));
            e.encodeObject("time as text", handWritten([](archive::Encoder& d) { d.encodeString("NS.time", "0"); }));
            e.encodeObject("time as integer", handWritten([](archive::Encoder& d) { d.encodeInt64("NS.time", -1); }));
            auto notADate = std::make_shared<Probe>();
            notADate->write = [](archive::Encoder&) {};
            e.encodeObject("not a date", notADate);
            e.encodeNil("nil");
        },
        [&](const archive::Decoder& d) {
            for (std::size_t i = 0; i < dates.size(); ++i) {
                const std::string key = "date" + std::to_string(i);
                auto date = tzDecodeDate(d, key);
                ASSERT_TRUE(date.ok()) << key;
                // Compared as whole milliseconds, so a conversion from fractional seconds that cut
                // off instead of rounding could show up as a difference of one.
                EXPECT_EQ(date->toMSecsSinceEpoch(), dates[i].toMSecsSinceEpoch()) << key;
                EXPECT_EQ(date->timeZone(), utc) << key;
                EXPECT_EQ(readingOf(tzDecodeOptionalDate(d, key)), readingOf(dateOfTheObject(d, key))) << key;
            }
            std::vector<std::string> others = {"no time", "nil time", "time as text", "time as integer", "not a date", "nil", "absent"};
            for (std::size_t i = 0; i < std::size(storedSeconds); ++i) others.push_back("stored" + std::to_string(i));
            for (const auto& key : others) {
                // Read in place first and through the object second, then the other way round:
                // a date object already decoded answers the same.
                const std::string inPlace = readingOf(tzDecodeOptionalDate(d, key));
                EXPECT_EQ(inPlace, readingOf(dateOfTheObject(d, key))) << key;
                EXPECT_EQ(inPlace, readingOf(tzDecodeOptionalDate(d, key))) << key;
            }
            // The loop proves just that both paths agree, which they would also do if both were
            // wrong. These lines therefore fix the actual outcomes for a selection of keys.
            EXPECT_EQ(readingOf(tzDecodeOptionalDate(d, "nil")), "none");
            // The number is the position in storedSeconds, counted from zero: stored6 is 8.1e15
            // and stored10 is NaN. Inserting a value before them would shift these keys.
            EXPECT_EQ(tzDecodeOptionalDate(d, "stored6").error().code(), archive::kOutOfRange);
            EXPECT_EQ(tzDecodeOptionalDate(d, "stored10").error().code(), archive::kOutOfRange);
            EXPECT_EQ(tzDecodeOptionalDate(d, "no time").error().code(), archive::kMissingValue);
            EXPECT_EQ(tzDecodeOptionalDate(d, "time as text").error().code(), archive::kTypeMismatch);
            EXPECT_EQ(tzDecodeOptionalDate(d, "not a date").error().code(), archive::kClassNotAllowed);
        });
}

TEST(CodingTests, LocationsAndResolversRoundTrip) {
    // A byte 0xE9 followed by a slash is no valid UTF-8 sequence, so a path stored as ordinary
    // text could not survive. The check below compares native() to see the raw bytes; the true
    // argument must come back as hasDirectoryPath.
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
            // Both sides are dereferenced down to the resolver, because the decoded one is a
            // separate object and comparing pointers would fail.
            EXPECT_EQ(**decoded, *resolver);
            // The path lies below the first location given to the resolver, /home/owner/, and that
            // part comes out as "~", so the decoded resolver is shown to work and not merely to
            // compare equal.
            EXPECT_EQ((*decoded)->abbreviatedPath("/home/owner/Music/a.mp3"), "~/Music/a.mp3");
        });
}

TEST(CodingTests, JsonConvertibleValues) {
    const Version version({2, 9, 8}, Version::Label::beta);
    roundTrip(
        [&](archive::Encoder& e) {
            tzEncodeJSONConvertableObject(e, version, "version");
            // Here none writes no key at all, unlike tzEncodeObject, which writes a nil. The
            // reading side therefore checks that contains is false.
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
            // The key exists but holds a single version instead of an array, so the error comes
            // from the JSON side. The absent key on the next line already fails in the archive,
            // with the code for a missing value.
            EXPECT_EQ(tzDecodeJSONConvertableArray<Version>(d, "version").error().domain(), JSONError::kDomain);
            EXPECT_EQ(tzDecodeJSONConvertableArray<Version>(d, "absent").error().code(), archive::kMissingValue);
        });
}
