/*
 * Keeps what reading an item found, in two parts with different rules. The audio, bundle and image
 * facts are fixed at construction and read without a lock; the digest can be replaced later, so
 * its getter and setter both take the lock. Encoding and decoding use the same four keys.
 */
#include "FileModel/Sources/Node/NodeContent.h"

#include "Tools/Sources/Coding.h"
#include "base/Sources/SharedObjectLocks.h"

namespace quorin {

NodeContent::NodeContent(std::shared_ptr<const AudioInfo> audioInfo, BundleInfoPtr bundleInfo, ImageInfoPtr imageInfo,
                         std::optional<archive::Bytes> exactFileHashData)
    : facts_(audioInfo || bundleInfo || imageInfo
                 ? std::make_unique<const Facts>(Facts{std::move(audioInfo), std::move(bundleInfo), std::move(imageInfo)})
                 : nullptr),
      exactFileHashData_(std::move(exactFileHashData)) {}

// The fact accessors return references, so a content without facts needs an object that outlives
// the call; all such contents share this one.
const NodeContent::Facts& NodeContent::noFacts() {
    static const Facts none;
    return none;
}

// Two contents may get the same mutex, and std::mutex is not recursive: code holding it must not
// ask another content for its digest.
std::mutex& NodeContent::digestLock() const { return sharedLockForObject(this); }

std::optional<archive::Bytes> NodeContent::exactFileHashData() const {
    std::lock_guard lock(digestLock());
    return exactFileHashData_;
}

void NodeContent::setExactFileHashData(std::optional<archive::Bytes> data) {
    std::lock_guard lock(digestLock());
    exactFileHashData_ = std::move(data);
}

Result<void> NodeContent::encode(archive::Encoder& encoder) const {
    encoder.encodeObject(kAudioInfoKey, audioInfo());
    encoder.encodeObject(kBundleInfoKey, bundleInfo());
    encoder.encodeObject(kImageInfoKey, imageInfo());
    // Encodes a copy, so the lock is not held while the encoder works.
    tzEncodeObject(encoder, exactFileHashData(), kExactFileHashDataKey);
    return {};
}

Result<std::shared_ptr<NodeContent>> NodeContent::decode(archive::Decoder& decoder) {
    auto audio = tzDecodeOptionalObject<AudioInfo>(decoder, kAudioInfoKey);
    if (!audio) return audio.error();
    auto bundle = tzDecodeOptionalObject<BundleInfo>(decoder, kBundleInfoKey);
    if (!bundle) return bundle.error();
    auto image = tzDecodeOptionalObject<ImageInfo>(decoder, kImageInfoKey);
    if (!image) return image.error();
    auto hash = tzDecodeOptionalData(decoder, kExactFileHashDataKey);
    if (!hash) return hash.error();
    return std::make_shared<NodeContent>(std::move(*audio), std::move(*bundle), std::move(*image), std::move(*hash));
}

}  // namespace quorin
