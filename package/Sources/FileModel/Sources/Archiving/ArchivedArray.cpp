/*
 * Writes the held objects as a single item list and rebuilds the array from that list under the
 * same key. Decoding stops with an error at the first element that is not an object, so no partly
 * filled array is returned.
 */
#include "FileModel/Sources/Archiving/ArchivedArray.h"

#include "platform/archive/Encoder.h"

namespace quorin {

Result<void> ArchivedArray::encode(archive::Encoder& encoder) const {
    archive::ItemArray items;
    items.reserve(objects_.size());
    for (const auto& object : objects_) items.emplace_back(object);
    encoder.encodeItem(kObjectsKey, archive::Item(std::move(items)));
    return {};
}

Result<std::shared_ptr<ArchivedArray>> ArchivedArray::decode(archive::Decoder& decoder) {
    // Static because `admitted` may refer to it.
    static const archive::AllowedClasses none;
    const auto* context = std::any_cast<ElementClasses>(&decoder.context());
    const archive::AllowedClasses& admitted = context ? context->classNames : none;
    auto item = decoder.decodeItem(kObjectsKey, admitted);
    if (!item.ok()) return item.error();
    std::vector<archive::CodablePtr> objects;
    // A missing or nil list decodes as an empty array, not as an error.
    if (*item && !(*item)->isNil()) {
        const auto* items = (*item)->get<archive::ItemArray>();
        if (!items) return archive::archiveError(archive::kTypeMismatch, "\"NS.objects\" of an array is not a list");
        for (const auto& element : *items) {
            const auto* object = element.get<archive::CodablePtr>();
            // Refuses both an item of another type and a null object pointer.
            if (!object || !*object) return archive::archiveError(archive::kTypeMismatch, "An array element is not an object");
            objects.push_back(*object);
        }
    }
    return std::make_shared<ArchivedArray>(std::move(objects));
}

}  // namespace quorin
