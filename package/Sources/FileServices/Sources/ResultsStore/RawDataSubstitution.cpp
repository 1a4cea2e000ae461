#include "FileServices/Sources/ResultsStore/RawDataSubstitution.h"

#include "Tools/Sources/Coding.h"

namespace quorin {

Result<void> RawDataSubstitution::encode(archive::Encoder& encoder) const {
    tzEncodeInt64(encoder, index_, kIndexKey);
    tzEncodeObject(encoder, std::string(kind_ ? rawValue(*kind_) : kUnknownRawDataKind), kKindKey);
    tzEncodeObject(encoder, checkValue_, kCheckValueKey);
    return {};
}

Result<std::shared_ptr<RawDataSubstitution>> RawDataSubstitution::decode(archive::Decoder& decoder) {
    auto index = tzDecodeInt64(decoder, kIndexKey);
    if (!index.ok()) return index.error();
    auto kind = tzDecodeOptionalString(decoder, kKindKey);
    if (!kind.ok()) return kind.error();
    auto checkValue = tzDecodeOptionalString(decoder, kCheckValueKey);
    if (!checkValue.ok()) return checkValue.error();
    return std::make_shared<RawDataSubstitution>(*index, *kind ? rawDataKind(**kind) : std::nullopt, std::move(*checkValue));
}

}  // namespace quorin
