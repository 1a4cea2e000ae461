#include "FileServices/Sources/ResultsStore/ScanLocationSubstitution.h"

#include "Tools/Sources/Coding.h"

namespace quorin {

std::string ScanLocationSubstitution::checkValueOf(const ScanLocation& location) {
    return location.path().empty() ? location.abbreviatedPath() : location.path();
}

Result<void> ScanLocationSubstitution::encode(archive::Encoder& encoder) const {
    tzEncodeInt64(encoder, index_, kIndexKey);
    tzEncodeObject(encoder, checkValue_, kCheckValueKey);
    return {};
}

Result<std::shared_ptr<ScanLocationSubstitution>> ScanLocationSubstitution::decode(archive::Decoder& decoder) {
    auto index = tzDecodeInt64(decoder, kIndexKey);
    if (!index.ok()) return index.error();
    auto checkValue = tzDecodeOptionalString(decoder, kCheckValueKey);
    if (!checkValue.ok()) return checkValue.error();
    return std::make_shared<ScanLocationSubstitution>(*index, std::move(*checkValue));
}

}  // namespace quorin
