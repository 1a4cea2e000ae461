/*
 * Reads an image's facts and, on request, its perceptual hashes inside one processImage() call.
 * The handler fills the result by reference, which works because processImage() runs it before
 * returning. The facts come first, since hashing takes the image size from them.
 */
#include "EquivalenceAccumulation/Sources/ImageProcessing/ImageFileFactsReader.h"

#include "EquivalenceAccumulation/Sources/ImageProcessing/ImageInfoReading.h"
#include "EquivalenceAccumulation/Sources/ImageProcessing/ImageOpening.h"
#include "FileServices/Sources/Matching/MatchingCompositeNode.h"
#include "FileServices/Sources/Matching/MatchingNode.h"
#include "FileServices/Sources/Matching/WalkedIdentity.h"

namespace quorin {
namespace {

// A composite item's attributes sum its members, so they name no one file to check against.
std::optional<image::FileIdentity> expectedIdentity(const MatchingNode& node) {
    if (dynamic_cast<const MatchingCompositeNode*>(&node)) return std::nullopt;
    auto walked = walkedIdentity(node);
    // An identity lacking its size or modification time is dropped whole, so the file is then
    // opened with no expected identity rather than a partial one.
    if (!walked || !walked->size || !walked->modificationTimeNs) return std::nullopt;
    return walked;
}

}  // namespace

ImageFileFactsReader::ImageFileFactsReader(DiskAdmission& admission, std::optional<ImageProcessingSwitches> switches)
    : admission_(admission), switches_(switches) {}

Result<ImageFactsReader::Facts> ImageFileFactsReader::readImage(const Request& request) const {
    Facts facts;
    ImageOpeningOptions options;
    options.expectedIdentity = expectedIdentity(request.node);
    auto processed = processImage(
        request.url,
        [&](const image::ImageSource& source) -> Result<void> {
            facts.imageInfo = request.knownImageInfo;
            // Facts the node already has are not read again; a failure to make new ones ends the
            // handler and becomes the result of the whole read.
            if (!facts.imageInfo) {
                auto made = makeImageInfo(source);
                if (!made) return made.error();
                facts.imageInfo = *made;
            }
            if (!request.wantsHash) return {};
            const auto switches = switches_.value_or(ImageProcessingSwitches::current());
            const auto hashes = calculatePerceptualHashes(ImageHashingSubject::of(request.node), source, request.scanRules,
                                                          facts.imageInfo->size(), switches);
            // Getting no hashes is not an error: imageHash stays unset and the image facts are
            // still returned.
            if (hashes) facts.imageHash = PerceptualImageHashes(hashes->begin(), hashes->end());
            return {};
        },
        admission_, options);
    if (!processed) return processed.error();
    return facts;
}

}  // namespace quorin
