#include "Tools/Sources/Coding.h"

#include <QTimeZone>

#include "platform/archive/Archive.h"

namespace quorin {

namespace {

constexpr const char* kDateClassName = "NSDate";
constexpr const char* kDateTimeKey = "NS.time";

// Seconds between 1970-01-01 and 2001-01-01, the reference date of archived dates.
constexpr double kReferenceDateOffset = 978307200.0;

class ArchivedDate final : public archive::Codable {
public:
    explicit ArchivedDate(QDateTime date) : date_(std::move(date)) {}
    const QDateTime& date() const { return date_; }

    std::string archiveClassName() const override { return kDateClassName; }
    Result<void> encode(archive::Encoder& encoder) const override {
        encoder.encodeDouble(kDateTimeKey, static_cast<double>(date_.toMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset);
        return {};
    }
    static Result<std::shared_ptr<ArchivedDate>> decode(archive::Decoder& decoder) {
        if (!decoder.contains(kDateTimeKey)) return tzMissingValueError(decoder, kDateTimeKey);
        auto seconds = decoder.decodeDouble(kDateTimeKey);
        if (!seconds.ok()) return seconds.error();
        const double msecs = (*seconds + kReferenceDateOffset) * 1000.0;
        // QDateTime holds milliseconds in an int64; keep far away from its edges.
        if (!(msecs > -8.0e18 && msecs < 8.0e18)) return archive::archiveError(archive::kOutOfRange, "Date out of range");
        return std::make_shared<ArchivedDate>(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(msecs), QTimeZone::utc()));
    }

private:
    QDateTime date_;
};

template <typename T>
Result<T> required(const archive::Decoder& decoder, const std::string& key, Result<std::optional<T>> optional) {
    if (!optional.ok()) return optional.error();
    if (!*optional) return tzMissingValueError(decoder, key);
    return std::move(**optional);
}

}  // namespace

Error tzMissingValueError(const archive::Decoder& decoder, const std::string& key) {
    Error error = archive::archiveError(archive::kMissingValue,
                                        "Key \"" + key + "\" of \"" + decoder.className() + "\" has no value");
    error.setInfo("key", key);
    return error;
}

void tzEncodeObject(archive::Encoder& encoder, const std::optional<std::string>& value, const std::string& key) {
    encoder.encodeItem(key, value ? archive::Item(*value) : archive::Item(archive::Nil{}));
}

Result<std::optional<std::string>> tzDecodeOptionalString(const archive::Decoder& decoder, const std::string& key) {
    return decoder.decodeString(key);
}

Result<std::string> tzDecodeString(const archive::Decoder& decoder, const std::string& key) {
    return required(decoder, key, decoder.decodeString(key));
}

void tzEncodeObject(archive::Encoder& encoder, const std::optional<QDateTime>& value, const std::string& key) {
    encoder.encodeObject(key, value && value->isValid() ? std::make_shared<ArchivedDate>(*value) : nullptr);
}

Result<std::optional<QDateTime>> tzDecodeOptionalDate(const archive::Decoder& decoder, const std::string& key) {
    auto object = decoder.decodeObjectOf<ArchivedDate>(key, {kDateClassName});
    if (!object.ok()) return object.error();
    if (!*object) return std::optional<QDateTime>();
    return std::optional<QDateTime>((*object)->date());
}

Result<QDateTime> tzDecodeDate(const archive::Decoder& decoder, const std::string& key) {
    return required(decoder, key, tzDecodeOptionalDate(decoder, key));
}

void tzEncodeObject(archive::Encoder& encoder, const std::optional<archive::Bytes>& value, const std::string& key) {
    encoder.encodeItem(key, value ? archive::Item(*value) : archive::Item(archive::Nil{}));
}

Result<std::optional<archive::Bytes>> tzDecodeOptionalData(const archive::Decoder& decoder, const std::string& key) {
    return decoder.decodeData(key);
}

Result<archive::Bytes> tzDecodeData(const archive::Decoder& decoder, const std::string& key) {
    return required(decoder, key, decoder.decodeData(key));
}

Result<std::int16_t> tzDecodeInt16(const archive::Decoder& decoder, const std::string& key) {
    auto wide = decoder.decodeInt32(key);
    if (!wide.ok()) return wide.error();
    if (!std::in_range<std::int16_t>(*wide)) {
        Error error = archive::archiveError(archive::kOutOfRange, "Key \"" + key + "\" holds " + std::to_string(*wide) + ", not an Int16");
        error.setInfo("key", key);
        return error;
    }
    return static_cast<std::int16_t>(*wide);
}

void registerCodingClasses(archive::ClassRegistry& registry) { registry.add<ArchivedDate>(kDateClassName); }

}  // namespace quorin
