#pragma once
// A text standing alone as an archived object (the root of a path record): class "NSString" with
// the text under "NS.string". Immutable.

#include <memory>
#include <string>

#include "platform/archive/Archive.h"
#include "platform/archive/ClassRegistry.h"
#include "platform/archive/Decoder.h"

namespace quorin {

class ArchivedString final : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "NSString";
    static constexpr const char* kStringKey = "NS.string";

    explicit ArchivedString(std::string string) : string_(std::move(string)) {}
    const std::string& string() const { return string_; }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    // Fails without a text under "NS.string".
    static Result<std::shared_ptr<ArchivedString>> decode(archive::Decoder& decoder);

    static void registerArchiveClass(archive::ClassRegistry& registry);

private:
    std::string string_;
};

}  // namespace quorin
