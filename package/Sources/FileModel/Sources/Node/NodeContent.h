#pragma once
// What was learnt by reading an item: its audio, bundle and image facts (each set once, when the
// node is built) and the exact digest of its content, which the matching engine stores later while
// other threads may read it (so it is kept under a lock, one of a few shared by all contents: a
// content is made for every node and its digest is rarely contended). Archived as "NodeContent" with
// "audioInfo", "bundleInfo", "imageInfo" and "exactFileHashData", each nil when absent; every key
// is optional on reading.

#include <memory>
#include <mutex>
#include <optional>

#include "FileModel/Sources/ItemInfo/AudioInfo.h"
#include "FileModel/Sources/ItemInfo/BundleInfo.h"
#include "FileModel/Sources/ItemInfo/ImageInfo.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"

namespace quorin {

class NodeContent final : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "NodeContent";
    static constexpr const char* kAudioInfoKey = "audioInfo";
    static constexpr const char* kBundleInfoKey = "bundleInfo";
    static constexpr const char* kImageInfoKey = "imageInfo";
    static constexpr const char* kExactFileHashDataKey = "exactFileHashData";

    NodeContent(std::shared_ptr<const AudioInfo> audioInfo, BundleInfoPtr bundleInfo, ImageInfoPtr imageInfo,
                std::optional<archive::Bytes> exactFileHashData);

    const std::shared_ptr<const AudioInfo>& audioInfo() const { return facts().audioInfo; }
    const BundleInfoPtr& bundleInfo() const { return facts().bundleInfo; }
    const ImageInfoPtr& imageInfo() const { return facts().imageInfo; }

    // A copy: the digest may be replaced at any time.
    std::optional<archive::Bytes> exactFileHashData() const;
    void setExactFileHashData(std::optional<archive::Bytes> data);

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<NodeContent>> decode(archive::Decoder& decoder);

private:
    struct Facts {
        std::shared_ptr<const AudioInfo> audioInfo;
        BundleInfoPtr bundleInfo;
        ImageInfoPtr imageInfo;
    };
    const Facts& facts() const { return facts_ ? *facts_ : noFacts(); }
    static const Facts& noFacts();

    // Out of line and only when there is one: a content is kept for every copy in a scan's groups,
    // and most items have none of the three facts.
    const std::unique_ptr<const Facts> facts_;

    std::mutex& digestLock() const;

    std::optional<archive::Bytes> exactFileHashData_;
};

using NodeContentPtr = std::shared_ptr<NodeContent>;

// The content questions that stored nodes and the matching engine's nodes both answer. The digest
// has no default: each kind of node keeps its own. Each answer is virtual: a Photos item answers
// from the files it consists of.
class NodeContentProxy {
public:
    virtual ~NodeContentProxy() = default;
    virtual const NodeContent& content() const = 0;
    virtual std::optional<archive::Bytes> exactFileHashData() const = 0;
    virtual void setExactFileHashData(std::optional<archive::Bytes> data) = 0;

    virtual const std::shared_ptr<const AudioInfo>& audioInfo() const { return content().audioInfo(); }
    virtual const BundleInfoPtr& bundleInfo() const { return content().bundleInfo(); }
    virtual const ImageInfoPtr& imageInfo() const { return content().imageInfo(); }
};

}  // namespace quorin
