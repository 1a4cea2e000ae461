/*
 * Stores a lone string as one keyed archive object; encode and decode share kStringKey, so a
 * change to it would leave strings archived under the old key unreadable.
 */
#include "FileServices/Sources/ResultsStore/ArchivedString.h"

#include "Tools/Sources/Coding.h"

namespace quorin {

Result<void> ArchivedString::encode(archive::Encoder& encoder) const {
    tzEncodeObject(encoder, string_, kStringKey);
    return {};
}

Result<std::shared_ptr<ArchivedString>> ArchivedString::decode(archive::Decoder& decoder) {
    auto string = tzDecodeString(decoder, kStringKey);
    if (!string.ok()) return string.error();
    return std::make_shared<ArchivedString>(std::move(*string));
}

void ArchivedString::registerArchiveClass(archive::ClassRegistry& registry) {
    registry.add<ArchivedString>(kArchiveClassName);
}

}  // namespace quorin
