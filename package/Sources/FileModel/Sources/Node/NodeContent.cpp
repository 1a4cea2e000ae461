#include "FileModel/Sources/Node/NodeContent.h"

#include "Tools/Sources/Coding.h"
#include "base/Sources/SharedObjectLocks.h"

namespace quorin {

NodeContent::NodeContent(std::shared_ptr<const AudioInfo> audioInfo, BundleInfoPtr bundleInfo, ImageInfoPtr imageInfo,
                         std::optional<archive::Bytes> exactFileHashData)
    : audioInfo_(std::move(audioInfo)),
      bundleInfo_(std::move(bundleInfo)),
      imageInfo_(std::move(imageInfo)),
      exactFileHashData_(std::move(exactFileHashData)) {}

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
    encoder.encodeObject(kAudioInfoKey, audioInfo_);
    encoder.encodeObject(kBundleInfoKey, bundleInfo_);
    encoder.encodeObject(kImageInfoKey, imageInfo_);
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
