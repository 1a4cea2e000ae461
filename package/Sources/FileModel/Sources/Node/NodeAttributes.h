#pragma once
// What the file system said about one item when it was enumerated: kind, dates, sizes, hard links,
// identity, bundle and hidden flags, type identifier and access rights. Archived as
// "NodeAttributes" with one key per field (see encode()).
//
// Immutable after construction except the two sizes, which the folder accumulator and the scanning
// task overwrite while other threads may read them: they are atomic.
//
// Beyond the stored dates, the attributes keep the exact modification and status-change times
// (nanoseconds) of the item, so that a later check can tell an unchanged item from one that was
// rewritten or replaced within the same millisecond.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QDateTime>

#include "FileModel/Sources/Node/VNodeType.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"

namespace quorin {

class NodeAttributes final : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "NodeAttributes";

    // Nanoseconds since 1970-01-01 UTC.
    using ExactTime = std::int64_t;

    struct Fields {
        VNodeType vnodeType = VNodeType::regular;
        QDateTime dateOfCreation;
        std::optional<QDateTime> dateOfAccess;
        QDateTime dateOfModification;
        std::int64_t diskSize = 0;
        std::int64_t exactSize = 0;
        std::int64_t numberOfHardlinks = 1;
        std::optional<archive::Bytes> fileResourceID;
        bool hasBundle = false;
        bool isHidden = false;
        std::optional<std::string> UTIType;
        bool wasReadable = false;
        bool wasWritable = false;
        bool wasExecutable = false;
        std::optional<bool> isApplication;
        std::optional<ExactTime> modificationTime;
        std::optional<ExactTime> statusChangeTime;
    };

    // Stores the values unchanged.
    explicit NodeAttributes(Fields fields);

    VNodeType vnodeType() const { return stored_.vnodeType; }
    const QDateTime& dateOfCreation() const { return stored_.dateOfCreation; }
    const std::optional<QDateTime>& dateOfAccess() const { return stored_.dateOfAccess; }
    const QDateTime& dateOfModification() const { return stored_.dateOfModification; }
    std::int64_t diskSize() const { return diskSize_.load(std::memory_order_relaxed); }
    void setDiskSize(std::int64_t size) { diskSize_.store(size, std::memory_order_relaxed); }
    std::int64_t exactSize() const { return exactSize_.load(std::memory_order_relaxed); }
    void setExactSize(std::int64_t size) { exactSize_.store(size, std::memory_order_relaxed); }
    std::int64_t numberOfHardlinks() const { return stored_.numberOfHardlinks; }
    const std::optional<archive::Bytes>& fileResourceID() const { return stored_.fileResourceID; }
    bool hasBundle() const { return stored_.hasBundle; }
    bool isHidden() const { return stored_.isHidden; }
    const std::optional<std::string>& UTIType() const { return stored_.UTIType; }
    bool wasReadable() const { return stored_.wasReadable; }
    bool wasWritable() const { return stored_.wasWritable; }
    bool wasExecutable() const { return stored_.wasExecutable; }
    const std::optional<bool>& isApplication() const { return stored_.isApplication; }
    const std::optional<ExactTime>& modificationTime() const { return stored_.modificationTime; }
    const std::optional<ExactTime>& statusChangeTime() const { return stored_.statusChangeTime; }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    // Fails when "vnodeType" is not 1, 2 or 5, or a date of creation or modification is missing.
    static Result<std::shared_ptr<NodeAttributes>> decode(archive::Decoder& decoder);

private:
    // The fields but the sizes, ordered so that the small ones share one word: every node of a scan
    // keeps its attributes.
    struct Stored {
        QDateTime dateOfCreation;
        QDateTime dateOfModification;
        std::optional<QDateTime> dateOfAccess;
        std::int64_t numberOfHardlinks = 1;
        std::optional<archive::Bytes> fileResourceID;
        std::optional<std::string> UTIType;
        std::optional<ExactTime> modificationTime;
        std::optional<ExactTime> statusChangeTime;
        VNodeType vnodeType = VNodeType::regular;
        bool hasBundle = false;
        bool isHidden = false;
        bool wasReadable = false;
        bool wasWritable = false;
        bool wasExecutable = false;
        std::optional<bool> isApplication;
    };

    Stored stored_;
    std::atomic<std::int64_t> diskSize_;
    std::atomic<std::int64_t> exactSize_;
};

using NodeAttributesPtr = std::shared_ptr<NodeAttributes>;

// The read-only attribute questions that stored nodes and the matching engine's nodes both answer.
// Each answer is virtual: a Photos item answers its sizes from the files it consists of.
class NodeAttributesProxy {
public:
    virtual ~NodeAttributesProxy() = default;
    virtual const NodeAttributes& attributes() const = 0;

    virtual const QDateTime& dateOfModification() const { return attributes().dateOfModification(); }
    virtual std::int64_t diskSize() const { return attributes().diskSize(); }
    virtual std::int64_t exactSize() const { return attributes().exactSize(); }
    virtual const std::optional<std::string>& UTIType() const { return attributes().UTIType(); }
    virtual VNodeType vnodeType() const { return attributes().vnodeType(); }
    virtual std::int64_t numberOfHardlinks() const { return attributes().numberOfHardlinks(); }
    virtual const std::optional<archive::Bytes>& fileResourceID() const { return attributes().fileResourceID(); }
    virtual bool wasWritable() const { return attributes().wasWritable(); }
};

}  // namespace quorin
