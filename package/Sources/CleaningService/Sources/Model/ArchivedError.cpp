/*
 * Turns an Error into archive items and back, one nesting level per ArchivedError. Encoding wraps
 * each underlying error in a new ArchivedError with one level fewer, until the levels run out.
 * Decoding re-enters decode for each underlying error and counts the nesting in a thread-local
 * depth. The helpers itemOf and valueOf map the user-info values and must stay inverse to each
 * other, or a written note would not read back as it was.
 */
#include "CleaningService/Sources/Model/ArchivedError.h"

#include <string>
#include <vector>

#include "platform/archive/Encoder.h"
#include "platform/archive/Item.h"

namespace quorin {

namespace {

constexpr const char* kDomainKey = "domain";
constexpr const char* kCodeKey = "code";
constexpr const char* kUserInfoKey = "userInfo";
constexpr const char* kUnderlyingKey = "underlying";

// How deep the error being decoded on this thread is nested: the registry calls one decoder per
// nesting level, so the bound is kept beside them.
thread_local std::size_t decodingDepth = 0;

// Ties the count to the scope of one decode call, so that each early return lowers it again.
// Without that, a failed decode would leave the count raised and later decodes on the same thread
// would be refused as too deep. A copy would lower the count a second time, hence no copying.
struct DepthGuard {
    DepthGuard() { ++decodingDepth; }
    ~DepthGuard() { --decodingDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

archive::Item itemOf(const ErrorInfoValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return archive::Item(*text);
    if (const auto* number = std::get_if<std::int64_t>(&value)) return archive::Item(*number);
    if (const auto* path = std::get_if<std::filesystem::path>(&value)) {
        const auto& native = path->native();
        // Bytes rather than text also keep a path apart from a string: valueOf turns bytes into a
        // path and text into a string.
        return archive::Item(archive::Bytes(native.begin(), native.end()));
    }
    archive::ItemArray texts;
    // Whatever is left must be the list of texts; a kind added to ErrorInfoValue without its own
    // branch above would make std::get throw here.
    for (const auto& text : std::get<std::vector<std::string>>(value)) texts.emplace_back(text);
    return archive::Item(std::move(texts));
}

Result<ErrorInfoValue> valueOf(const archive::Item& item) {
    if (const auto* text = item.get<std::string>()) return ErrorInfoValue(*text);
    if (const auto* number = item.get<std::int64_t>()) return ErrorInfoValue(*number);
    if (const auto* number = item.get<std::uint64_t>()) {
        // The range is checked before the cast, which would otherwise turn large values negative:
        // 9223372036854775807 passes, 9223372036854775808 fails.
        if (*number > static_cast<std::uint64_t>(INT64_MAX)) return archive::archiveError(archive::kOutOfRange, "error info number too large");
        return ErrorInfoValue(static_cast<std::int64_t>(*number));
    }
    if (const auto* bytes = item.get<archive::Bytes>()) {
        return ErrorInfoValue(std::filesystem::path(std::string(bytes->begin(), bytes->end())));
    }
    if (const auto* array = item.get<archive::ItemArray>()) {
        std::vector<std::string> texts;
        for (const auto& element : *array) {
            const auto* text = element.get<std::string>();
            if (!text) return archive::archiveError(archive::kTypeMismatch, "error info list holds a non-text value");
            texts.push_back(*text);
        }
        return ErrorInfoValue(std::move(texts));
    }
    return archive::archiveError(archive::kTypeMismatch, "error info value of an unsupported kind");
}

}  // namespace

Result<void> ArchivedError::encode(archive::Encoder& encoder) const {
    encoder.encodeString(kDomainKey, error_.domain());
    encoder.encodeInt64(kCodeKey, error_.code());
    archive::ItemDictionary info;
    for (const auto& [key, value] : error_.userInfo()) info.emplace(key, itemOf(value));
    encoder.encodeItem(kUserInfoKey, archive::Item(std::move(info)));
    const auto* underlying = error_.underlying();
    // With the default of 8 levels, the outermost error passes 7 to its underlying one, and the
    // eighth holds 1 and writes no underlying error. Testing for more than 1 also keeps a count of
    // 0 from wrapping round.
    if (underlying && levels_ > 1) {
        encoder.encodeObject(kUnderlyingKey, std::make_shared<ArchivedError>(*underlying, levels_ - 1));
    }
    return {};
}

Result<std::shared_ptr<ArchivedError>> ArchivedError::decode(archive::Decoder& decoder) {
    DepthGuard guard;
    // The guard has already counted this level, so the outermost error is at depth 1; depth 8 is
    // accepted and depth 9 refused, matching what encode writes.
    if (decodingDepth > kMaxDepth) return archive::archiveError(archive::kTooDeep, "error nested too deep");
    auto domain = decoder.decodeString(kDomainKey);
    if (!domain.ok()) return domain.error();
    if (!*domain) return archive::archiveError(archive::kMissingValue, "error without domain");
    auto code = decoder.decodeInt64(kCodeKey);
    if (!code.ok()) return code.error();
    Error error(**domain, *code);

    auto info = decoder.decodeItem(kUserInfoKey, {});
    if (!info.ok()) return info.error();
    // Absent or nil user info is no failure; the error then simply has none.
    if (*info && !(*info)->isNil()) {
        const auto* dictionary = (*info)->get<archive::ItemDictionary>();
        if (!dictionary) return archive::archiveError(archive::kTypeMismatch, "error info is not a dictionary");
        for (const auto& [key, item] : *dictionary) {
            auto value = valueOf(item);
            if (!value.ok()) return value.error();
            error.setInfo(key, std::move(*value));
        }
    }
    // Calls this function again for the nested error while the guard above is still alive, which
    // is how the depth adds up. A failure at an inner level fails the outer ones as well.
    auto underlying = decoder.decodeObjectOf<ArchivedError>(kUnderlyingKey, {kArchiveClassName});
    if (!underlying.ok()) return underlying.error();
    if (*underlying) error.setUnderlying((*underlying)->error());
    return std::make_shared<ArchivedError>(std::move(error));
}

}  // namespace quorin
