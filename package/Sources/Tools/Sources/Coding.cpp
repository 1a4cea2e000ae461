/*
 * Writes optional values to a keyed archive and reads them back, with errors for what is absent or
 * does not fit. Dates, file locations and path resolvers are wrapped in private box classes, each
 * writing its own keys and read back through an allow-list naming its class. For strings, data,
 * dates and locations, the required decoders pass an optional read through one shared check that
 * turns none into a missing-value error and hands other errors on unchanged. The boxes are entered
 * in a class registry under the names they are stored with.
 */
#include "Tools/Sources/Coding.h"

#include <cmath>

#include <QTimeZone>

#include "Tools/Sources/ArchivedURLResolver.h"
#include "platform/archive/Archive.h"

namespace quorin {

namespace {

// The same constant that callers put in their own allow-lists, so the stored name and theirs
// agree.
constexpr const char* kDateClassName = kArchivedDateClassName;
constexpr const char* kDateTimeKey = "NS.time";

// Seconds between 1970-01-01 and 2001-01-01, the reference date of archived dates.
constexpr double kReferenceDateOffset = 978307200.0;

// Box holding a date as a single double. The date's time zone is not written, so a decoded date is
// in UTC whatever it was before.
class ArchivedDate final : public archive::Codable {
public:
    explicit ArchivedDate(QDateTime date) : date_(std::move(date)) {}
    const QDateTime& date() const { return date_; }

    std::string archiveClassName() const override { return kDateClassName; }
    Result<void> encode(archive::Encoder& encoder) const override {
        // Milliseconds survive as the fraction, and dates before 2001 are negative: 1500 ms after
        // the 1970 epoch is stored as 1.5 - 978307200 = -978307198.5.
        encoder.encodeDouble(kDateTimeKey, static_cast<double>(date_.toMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset);
        return {};
    }
    static Result<std::shared_ptr<ArchivedDate>> decode(archive::Decoder& decoder) {
        auto date = dateIn(decoder);
        if (!date.ok()) return date.error();
        return std::make_shared<ArchivedDate>(std::move(*date));
    }
    // Used both by decode and by the in-place reading in tzDecodeOptionalDate, so the two roads
    // apply the same checks.
    static Result<QDateTime> dateIn(const archive::Decoder& decoder) {
        // An absent double reads as zero, which would pass for the start of 2001, so presence is
        // tested first.
        if (!decoder.contains(kDateTimeKey)) return tzMissingValueError(decoder, kDateTimeKey);
        auto seconds = decoder.decodeDouble(kDateTimeKey);
        if (!seconds.ok()) return seconds.error();
        // A stored 0 gives 978307200000 ms. The range test that follows is a negated "inside"
        // check because NaN fails both comparisons and must be refused before rounding.
        const double msecs = (*seconds + kReferenceDateOffset) * 1000.0;
        // QDateTime holds milliseconds in an int64; keep far away from its edges.
        if (!(msecs > -8.0e18 && msecs < 8.0e18)) return archive::archiveError(archive::kOutOfRange, "Date out of range");
        // QTimeZone::utc() makes a new zone on every call; one shared copy serves every date.
        static const QTimeZone utc = QTimeZone::utc();
        // To the nearest millisecond: the stored seconds are offset from another zero, so a date's
        // milliseconds come back a hair below their value about half the time.
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(msecs)), utc);
    }

private:
    QDateTime date_;
};

constexpr const char* kURLClassName = "NSURL";
// These keys are part of the stored form: with a changed path key, locations already archived
// would fail to decode for want of a path.
constexpr const char* kURLPathKey = "path";
constexpr const char* kURLIsDirectoryKey = "isDirectory";

// Paths travel as their bytes: a name that is not UTF-8 survives.
class ArchivedURL final : public archive::Codable {
public:
    explicit ArchivedURL(FileUrl url) : url_(std::move(url)) {}
    const FileUrl& url() const { return url_; }

    std::string archiveClassName() const override { return kURLClassName; }
    Result<void> encode(archive::Encoder& encoder) const override {
        const std::string& native = url_.native();
        encoder.encodeData(kURLPathKey, archive::Bytes(native.begin(), native.end()));
        encoder.encodeBool(kURLIsDirectoryKey, url_.hasDirectoryPath());
        return {};
    }
    static Result<std::shared_ptr<ArchivedURL>> decode(archive::Decoder& decoder) {
        auto path = decoder.decodeData(kURLPathKey);
        if (!path.ok()) return path.error();
        // A location object without path bytes is an error even for the optional decoder, which
        // gives none only when the object itself is absent or nil.
        if (!*path) return tzMissingValueError(decoder, kURLPathKey);
        // An absent mark reads as false, so the location then decodes as not being a folder.
        auto isDirectory = decoder.decodeBool(kURLIsDirectoryKey);
        if (!isDirectory.ok()) return isDirectory.error();
        std::string native((*path)->begin(), (*path)->end());
        return std::make_shared<ArchivedURL>(FileUrl(std::filesystem::path(std::move(native)), *isDirectory));
    }

private:
    FileUrl url_;
};

constexpr const char* kResolverClassName = kArchivedURLResolverClassName;

// Box around a shared resolver. Encoding writes the resolver's two locations as nested location
// objects, and decoding builds a new resolver from them.
class ArchivedURLResolver final : public archive::Codable {
public:
    // The pointer must not be null, because encode dereferences it; the functions below that wrap
    // a caller's resolver test it first.
    explicit ArchivedURLResolver(std::shared_ptr<const TZURLResolver> resolver) : resolver_(std::move(resolver)) {}
    const std::shared_ptr<const TZURLResolver>& resolver() const { return resolver_; }

    std::string archiveClassName() const override { return kResolverClassName; }
    Result<void> encode(archive::Encoder& encoder) const override {
        tzEncodeObject(encoder, std::optional<FileUrl>(resolver_->homeURL()), TZURLResolver::kHomeURLKey);
        tzEncodeObject(encoder, std::optional<FileUrl>(resolver_->rootURL()), TZURLResolver::kRootURLKey);
        return {};
    }
    static Result<std::shared_ptr<ArchivedURLResolver>> decode(archive::Decoder& decoder) {
        // Both locations are required, so a resolver is never built from one alone.
        auto home = tzDecodeURL(decoder, TZURLResolver::kHomeURLKey);
        if (!home.ok()) return home.error();
        auto root = tzDecodeURL(decoder, TZURLResolver::kRootURLKey);
        if (!root.ok()) return root.error();
        return std::make_shared<ArchivedURLResolver>(std::make_shared<const TZURLResolver>(*home, *root));
    }

private:
    std::shared_ptr<const TZURLResolver> resolver_;
};

// The value inside an archived box object (a date, a location), none when absent or nil.
template <typename Box, typename V>
Result<std::optional<V>> unboxed(const archive::Decoder& decoder, std::string_view key, const archive::AllowedClasses& allowed,
                                 const V& (Box::*value)() const) {
    // A failed read returns its error and an absent or nil object gives none. Otherwise the value
    // is copied out through the given member function, so it outlives the decoded box.
    auto object = decoder.decodeObjectOf<Box>(key, allowed);
    if (!object.ok()) return object.error();
    if (!*object) return std::optional<V>();
    return std::optional<V>(((**object).*value)());
}

// Makes a required read out of an optional one: an error stays as it is, none becomes a
// missing-value error, and a value is moved out. The decoder serves only to name the class in that
// error.
template <typename T>
Result<T> required(const archive::Decoder& decoder, std::string_view key, Result<std::optional<T>> optional) {
    if (!optional.ok()) return optional.error();
    if (!*optional) return tzMissingValueError(decoder, key);
    return std::move(**optional);
}

}  // namespace

Error tzMissingValueError(const archive::Decoder& decoder, std::string_view key) {
    std::string name(key);
    Error error = archive::archiveError(archive::kMissingValue,
                                        "Key \"" + name + "\" of \"" + decoder.className() + "\" has no value");
    // The key is also kept apart from the text, so a caller can get it without parsing the
    // message. The name is moved here, after the message has used it.
    error.setInfo("key", std::move(name));
    return error;
}

void tzEncodeObject(archive::Encoder& encoder, const std::optional<std::string>& value, const std::string& key) {
    // None is written as an explicit nil, so the key still appears in the archive.
    encoder.encodeItem(key, value ? archive::Item(*value) : archive::Item(archive::Nil{}));
}

Result<std::optional<std::string>> tzDecodeOptionalString(const archive::Decoder& decoder, std::string_view key) {
    return decoder.decodeString(key);
}

Result<std::string> tzDecodeString(const archive::Decoder& decoder, std::string_view key) {
    return required(decoder, key, decoder.decodeString(key));
}

void tzEncodeObject(archive::Encoder& encoder, const std::optional<QDateTime>& value, const std::string& key) {
    // An invalid date gives a null object here and is therefore stored like none; it reads back as
    // none, not as an invalid date.
    encoder.encodeObject(key, value ? tzArchivedDate(*value) : nullptr);
}

Result<std::optional<QDateTime>> tzDecodeOptionalDate(const archive::Decoder& decoder, std::string_view key) {
    static const archive::AllowedClasses allowed{kDateClassName};
    // A node holds two or three dates: reading them in place saves making an object for each.
    if (auto date = decoder.readObjectInPlace<ArchivedDate>(key, kDateClassName, allowed, &ArchivedDate::dateIn)) {
        // The outer optional is empty when nothing was read in place, and the boxed road below
        // then decides. An inner error, such as a missing time, is returned without trying that
        // road.
        if (!date->ok()) return date->error();
        return std::optional<QDateTime>(std::move(**date));
    }
    return unboxed(decoder, key, allowed, &ArchivedDate::date);
}

archive::CodablePtr tzArchivedDate(const QDateTime& date) {
    return date.isValid() ? std::make_shared<ArchivedDate>(date) : nullptr;
}

std::optional<QDateTime> tzDateOfArchivedObject(const archive::CodablePtr& object) {
    // The cast of a null pointer gives null, so a null object ends as none just as one of another
    // class does.
    const auto* date = dynamic_cast<const ArchivedDate*>(object.get());
    if (!date) return std::nullopt;
    return date->date();
}

Result<QDateTime> tzDecodeDate(const archive::Decoder& decoder, std::string_view key) {
    return required(decoder, key, tzDecodeOptionalDate(decoder, key));
}

void tzEncodeObject(archive::Encoder& encoder, const std::optional<archive::Bytes>& value, const std::string& key) {
    encoder.encodeItem(key, value ? archive::Item(*value) : archive::Item(archive::Nil{}));
}

Result<std::optional<archive::Bytes>> tzDecodeOptionalData(const archive::Decoder& decoder, std::string_view key) {
    return decoder.decodeData(key);
}

Result<archive::Bytes> tzDecodeData(const archive::Decoder& decoder, std::string_view key) {
    return required(decoder, key, decoder.decodeData(key));
}

void tzEncodeObject(archive::Encoder& encoder, const std::optional<FileUrl>& value, const std::string& key) {
    encoder.encodeObject(key, value ? std::make_shared<ArchivedURL>(*value) : nullptr);
}

Result<std::optional<FileUrl>> tzDecodeOptionalURL(const archive::Decoder& decoder, std::string_view key) {
    static const archive::AllowedClasses allowed{kURLClassName};
    return unboxed(decoder, key, allowed, &ArchivedURL::url);
}

Result<FileUrl> tzDecodeURL(const archive::Decoder& decoder, std::string_view key) {
    return required(decoder, key, tzDecodeOptionalURL(decoder, key));
}

void tzEncodeObject(archive::Encoder& encoder, const std::shared_ptr<const TZURLResolver>& value, const std::string& key) {
    encoder.encodeObject(key, value ? std::make_shared<ArchivedURLResolver>(value) : nullptr);
}

Result<std::shared_ptr<const TZURLResolver>> tzDecodeURLResolver(const archive::Decoder& decoder, std::string_view key) {
    auto object = decoder.decodeObjectOf<ArchivedURLResolver>(key, {kResolverClassName});
    if (!object.ok()) return object.error();
    // Encoding accepts a null resolver and stores nil, but reading that nil back is an error here.
    if (!*object) return tzMissingValueError(decoder, key);
    return (*object)->resolver();
}

archive::CodablePtr tzArchivedURLResolver(const std::shared_ptr<const TZURLResolver>& resolver) {
    return resolver ? std::make_shared<ArchivedURLResolver>(resolver) : nullptr;
}

std::shared_ptr<const TZURLResolver> tzURLResolverOfArchivedObject(const archive::CodablePtr& object) {
    // The result shares ownership of the resolver held by the box, so it stays valid after the
    // archived object is gone.
    auto archived = std::dynamic_pointer_cast<const ArchivedURLResolver>(object);
    return archived ? archived->resolver() : nullptr;
}

// Reads the 32-bit slot written by tzEncodeInt16 and narrows it only after a range check: 32767
// passes, while 32768 gives an out-of-range error instead of wrapping to -32768. An absent key
// reads as zero and passes.
Result<std::int16_t> tzDecodeInt16(const archive::Decoder& decoder, std::string_view key) {
    auto wide = decoder.decodeInt32(key);
    if (!wide.ok()) return wide.error();
    if (!std::in_range<std::int16_t>(*wide)) {
        std::string name(key);
        Error error = archive::archiveError(archive::kOutOfRange, "Key \"" + name + "\" holds " + std::to_string(*wide) + ", not an Int16");
        error.setInfo("key", std::move(name));
        return error;
    }
    return static_cast<std::int16_t>(*wide);
}

// Each name must match what its box returns from archiveClassName and what the allow-lists above
// hold; changing one of them alone would leave stored objects of that class undecodable.
void registerCodingClasses(archive::ClassRegistry& registry) {
    registry.add<ArchivedDate>(kDateClassName);
    registry.add<ArchivedURL>(kURLClassName);
    registry.add<ArchivedURLResolver>(kResolverClassName);
}

}  // namespace quorin
