#pragma once
// A list of archived objects as the root of an archive, class "NSArray", its elements under
// "NS.objects". Decoding admits as elements only the classes the decode names in its context
// (ArchivedArray::ElementClasses); without that context no element is admitted.

#include <memory>
#include <vector>

#include "platform/archive/Archive.h"
#include "platform/archive/ClassRegistry.h"
#include "platform/archive/Decoder.h"

namespace quorin {

class ArchivedArray final : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "NSArray";
    static constexpr const char* kObjectsKey = "NS.objects";

    // The decode context that names the admitted element classes.
    struct ElementClasses {
        archive::AllowedClasses classNames;
    };

    explicit ArchivedArray(std::vector<archive::CodablePtr> objects) : objects_(std::move(objects)) {}
    const std::vector<archive::CodablePtr>& objects() const { return objects_; }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<ArchivedArray>> decode(archive::Decoder& decoder);

private:
    std::vector<archive::CodablePtr> objects_;
};

}  // namespace quorin
