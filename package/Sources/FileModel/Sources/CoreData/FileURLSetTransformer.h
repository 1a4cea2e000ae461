#pragma once
// The transformer of a set of file locations (std::vector<FileUrl>, each location once, in first
// seen order) to the bytes of its keyed archive and back: root class "QNFileURLSet", under "urls"
// one entry per location with its path bytes ("path") and folder mark ("isDirectory"), so names
// that are not UTF-8 survive. Bytes that do not decode give none and are logged.

#include <vector>

#include "base/Sources/FileUrl.h"
#include "platform/archive/Archive.h"
#include "platform/archive/ClassRegistry.h"
#include "platform/kv/ValueTransformer.h"

namespace quorin {

class FileURLSetTransformer final : public kv::ValueTransformer {
public:
    static constexpr const char* kArchiveClassName = "QNFileURLSet";

    std::type_index transformedValueClass() const override { return typeid(archive::Bytes); }
    bool allowsReverseTransformation() const override { return true; }
    kv::AnyValue transformedValue(const kv::AnyValue& value) const override;
    kv::AnyValue reverseTransformedValue(const kv::AnyValue& value) const override;

    static void registerArchiveClass(archive::ClassRegistry& registry);
};

}  // namespace quorin
