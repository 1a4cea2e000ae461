/*
 * Puts the cheap checks on the rules, the extension and the size before any decoding, so pixels
 * are read only for an image that can still be hashed. What passes goes through one guarded step:
 * a thumbnail is chosen by the subject's type and the switches, then handed to the hash
 * calculation. A refusal, a failed decode and an escaping exception look the same to the caller:
 * an empty optional.
 */
#include "EquivalenceAccumulation/Sources/ImageProcessing/PerceptualHashing.h"

#include <QString>

#include <algorithm>

#include "FileServices/Sources/Matching/MatchingNode.h"
#include "SpecificTools/Sources/Globals.h"
#include "base/Sources/ObjectExtensions.h"
#include "platform/types/TypeRegistry.h"

namespace quorin {
namespace {

// Folding through QString lowers letters outside ASCII too and does not depend on the locale,
// which a byte-wise tolower cannot offer.
std::string lowercased(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString(); }

// Only the image's extension is folded here; the rules' entries are compared as stored, so "JPG"
// is excluded by an entry "jpg" but not by an entry "JPG".
bool isExcluded(const std::string& pathExtension, const ScanRules& rules) {
    const auto& excluded = rules.pathExtensionsOfImagesToExcludeFromSimilarMatch();
    return std::find(excluded.begin(), excluded.end(), lowercased(pathExtension)) != excluded.end();
}

}  // namespace

ImageProcessingSwitches ImageProcessingSwitches::current() {
    return {Globals::isHEICProcessingEnabled(), Globals::isPICTProcessingEnabled()};
}

ImageHashingSubject ImageHashingSubject::of(const MatchingNode& node) {
    return {node.location().pathExtension(), node.attributes().UTIType()};
}

std::optional<image::Bitmap> decodeHEICThumbnail(const image::ImageSource& source) {
    if (source.format() != image::ImageFormat::heif) return std::nullopt;
    auto thumbnail = source.createThumbnail(TZThumbnailMaxSize);
    if (!thumbnail || thumbnail->isNull()) return std::nullopt;
    return std::move(thumbnail).value();
}

std::optional<image::Bitmap> createHashableThumbnail(const ImageHashingSubject& subject, const image::ImageSource& source,
                                                     std::int64_t width, std::int64_t height, const ImageProcessingSwitches& switches) {
    const std::string type = subject.utiType.value_or("");
    if (type == types::identifiers::heic && switches.isHEICProcessingEnabled) {
        // A failed small decode is not final: control leaves the branch and takes the general path
        // below, as it does for HEIC with the switch off.
        if (auto thumbnail = decodeHEICThumbnail(source)) return thumbnail;
    } else if (type == types::identifiers::pict && !switches.isPICTProcessingEnabled) {
        return std::nullopt;
    }
    return TZCreateHashableThumbnailFromImageSource(source, width, height);
}

std::optional<PerceptualHashes> calculatePerceptualHashes(const ImageHashingSubject& subject, const image::ImageSource& source,
                                                          const ScanRules& scanRules, const ImageSize& imageSize,
                                                          const ImageProcessingSwitches& switches) {
    if (!scanRules.similarImagesMatchEnabled()) return std::nullopt;
    if (!subject.pathExtension || subject.pathExtension->empty() || isExcluded(*subject.pathExtension, scanRules)) {
        return std::nullopt;
    }
    if (ImageSize::isAllDimentionsLesser(imageSize, scanRules.similarImageSizeThreshold()->boxed())) return std::nullopt;

    std::optional<PerceptualHashes> hashes;
    // A library exception anywhere in the pipeline only means no hashes.
    const auto guarded = tryBlock([&] {
        const auto thumbnail = createHashableThumbnail(subject, source, imageSize.width, imageSize.height, switches);
        if (!thumbnail) return;
        // Filled apart from the outer optional, so that one gets a value only after the hashing
        // has reported success.
        PerceptualHashes words{};
        if (TZImageHashForImage(*thumbnail, words)) hashes = words;
    });
    if (!guarded) return std::nullopt;
    return hashes;
}

}  // namespace quorin
