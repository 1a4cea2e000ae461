#pragma once
// The equivalence infos that stores written by earlier versions hold in `privateEquivalenceInfo`
// of their duplicates and groups. They carry no fields (their archives hold no keys) and exist only
// so that such archives decode and tell their group's kind. Nothing creates them but decoding, and
// this version never writes them.
//
//   archived class name                       kind
//   QNExactHashEquivalenceInfo                exactHash
//   QNExactAudioHashEquivalenceInfo           exactAudioHash
//   QNExactApplicationEquivalenceInfo         exactApp
//   QNPerceptualImageEquivalenceInfo          similarImage
//   QNMetadataAudioEquivalenceInfo            similarAudio
//   QNSimilarApplicationEquivalenceInfo       similarApp
//   QNSymlinkTargetPathEquivalenceInfo        symlinkTargetPath
//   QNDirectoryEquivalenceInfo                directory
// (exactSize and exactAudioSize never had one.)

#include <memory>
#include <string>
#include <vector>

#include "FileServices/Sources/Equivalence/EquivalenceKind.h"
#include "platform/archive/Archive.h"
#include "platform/archive/ClassRegistry.h"
#include "platform/archive/Decoder.h"

namespace quorin {

// The abstract base: every decoded instance is of one of the eight classes above.
class QNEquivalenceInfo : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "QNEquivalenceInfo";

    virtual EquivalenceKind equivalenceKind() const = 0;

    std::string archiveClassName() const override;
    Result<void> encode(archive::Encoder& encoder) const override;

    // The eight archived class names, in the table's order.
    static const std::vector<std::string>& legacyClassNames();
    // The class name of a kind's info; none for the two kinds that never had one.
    static std::optional<std::string> legacyClassName(EquivalenceKind kind);

protected:
    QNEquivalenceInfo() = default;
};

// Registers the decoders of the eight classes (the file model's transformer of
// `privateEquivalenceInfo` admits their names).
void registerEquivalenceInfoArchiveClasses(archive::ClassRegistry& registry = archive::ClassRegistry::shared());

}  // namespace quorin
