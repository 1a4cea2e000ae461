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
// rewritten or replaced within the same millisecond. The modification date is usually that exact
// time's millisecond in UTC: it is then worked out from it on reading, and kept only when it is not.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QDateTime>

#include "FileModel/Sources/Node/TypeIdentifierTable.h"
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
    ~NodeAttributes() override;
    NodeAttributes(const NodeAttributes&) = delete;
    NodeAttributes& operator=(const NodeAttributes&) = delete;

    VNodeType vnodeType() const { return static_cast<VNodeType>(stored_.vnodeType); }
    const QDateTime& dateOfCreation() const { return stored_.dateOfCreation; }
    std::optional<QDateTime> dateOfAccess() const { return present(stored_.hasDateOfAccess, stored_.dateOfAccess); }
    QDateTime dateOfModification() const;
    std::int64_t diskSize() const { return diskSize_.load(std::memory_order_relaxed); }
    void setDiskSize(std::int64_t size) { diskSize_.store(size, std::memory_order_relaxed); }
    std::int64_t exactSize() const { return exactSize_.load(std::memory_order_relaxed); }
    void setExactSize(std::int64_t size) { exactSize_.store(size, std::memory_order_relaxed); }
    std::int64_t numberOfHardlinks() const {
        return stored_.isUnusual ? stored_.identity.unusual->numberOfHardlinks : stored_.numberOfHardlinks;
    }
    // A copy: the attributes do not keep the ID in this form.
    std::optional<archive::Bytes> fileResourceID() const;
    bool hasBundle() const { return stored_.hasBundle; }
    bool isHidden() const { return stored_.isHidden; }
    const std::optional<std::string>& UTIType() const {
        return stored_.typeInUnusual ? stored_.identity.unusual->UTIType : TypeIdentifierTable::shared().text(stored_.UTIType);
    }
    bool wasReadable() const { return stored_.wasReadable; }
    bool wasWritable() const { return stored_.wasWritable; }
    bool wasExecutable() const { return stored_.wasExecutable; }
    std::optional<bool> isApplication() const { return present(stored_.hasIsApplication, bool(stored_.isApplication)); }
    std::optional<ExactTime> modificationTime() const { return present(stored_.hasModificationTime, stored_.modificationTime); }
    std::optional<ExactTime> statusChangeTime() const { return present(stored_.hasStatusChangeTime, stored_.statusChangeTime); }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    // Fails when "vnodeType" is not 1, 2 or 5, or a date of creation or modification is missing.
    static Result<std::shared_ptr<NodeAttributes>> decode(archive::Decoder& decoder);

private:
    // Every walked file's resource ID has this length: the device and the inode, 8 bytes each,
    // little-endian. The device is held as its slot in the process's DeviceTable, the inode inline.
    static constexpr std::size_t kInlineResourceIDSize = 16;
    static constexpr std::size_t kDeviceBytes = 8;

    template <typename T>
    static std::optional<T> present(bool isPresent, const T& value) {
        return isPresent ? std::optional<T>(value) : std::nullopt;
    }

    // What few attributes hold and all walked files fit in less: a resource ID of another length
    // (decoded from an archive written elsewhere) or on a device past the table's capacity, a
    // hard-link count beyond 16 bits, a modification date that does not follow from the exact time,
    // or a type identifier past the TypeIdentifierTable's capacity (kept here only then).
    struct Unusual {
        std::optional<archive::Bytes> resourceID;
        std::int64_t numberOfHardlinks = 1;
        QDateTime dateOfModification;
        std::optional<std::string> UTIType;
    };
    // The inode of the inline resource ID, or, when the attributes are unusual, the record holding
    // the resource ID, the hard-link count and the modification date instead.
    union Identity {
        std::uint64_t inode;
        const Unusual* unusual;
    };

    // The fields but the sizes, packed: every node of a scan keeps its attributes. Optional values
    // are a value and a presence bit; the type identifier is its number in the TypeIdentifierTable.
    struct Stored {
        QDateTime dateOfCreation;
        QDateTime dateOfAccess;
        ExactTime modificationTime = 0;
        ExactTime statusChangeTime = 0;
        Identity identity{};
        // Unless typeInUnusual.
        TypeIdentifierTable::Number UTIType = TypeIdentifierTable::kNone;
        // Unless isUnusual: files are rarely linked more than a few times.
        std::uint16_t numberOfHardlinks = 1;
        // The kind's raw value (1, 2 or 5) in a byte.
        std::uint8_t vnodeType = static_cast<std::uint8_t>(VNodeType::regular);
        // The device's slot in the DeviceTable, when hasInlineResourceID.
        std::uint8_t deviceSlot = 0;
        bool hasBundle : 1 = false;
        bool isHidden : 1 = false;
        bool wasReadable : 1 = false;
        bool wasWritable : 1 = false;
        bool wasExecutable : 1 = false;
        bool isApplication : 1 = false;
        bool hasIsApplication : 1 = false;
        bool hasDateOfAccess : 1 = false;
        bool hasModificationTime : 1 = false;
        bool hasStatusChangeTime : 1 = false;
        bool hasInlineResourceID : 1 = false;
        bool isUnusual : 1 = false;
        // The type identifier is the unusual record's.
        bool typeInUnusual : 1 = false;
        // Unless isUnusual, the modification date is modificationTime's millisecond (rounded down)
        // as a date in UTC: of the plain kind the walk makes, or in the UTC zone as archives are read.
        bool modificationDateInUTCZone : 1 = false;
    };

    // The modification date that follows from `time`, in the UTC zone or plain UTC.
    static QDateTime derivedModificationDate(ExactTime time, bool inUTCZone);
    // Whether `date` follows from `time` exactly, and in which form; none when it does not.
    static std::optional<bool> derivationInUTCZone(const QDateTime& date, const std::optional<ExactTime>& time);

    Stored stored_;
    std::atomic<std::int64_t> diskSize_;
    std::atomic<std::int64_t> exactSize_;
};

// A scan keeps the attributes of each of its files: with their shared count they must stay within a
// 96-byte heap block.
static_assert(sizeof(NodeAttributes) <= 72);

using NodeAttributesPtr = std::shared_ptr<NodeAttributes>;

// The read-only attribute questions that stored nodes and the matching engine's nodes both answer.
// Each answer is virtual: a Photos item answers its sizes from the files it consists of.
class NodeAttributesProxy {
public:
    virtual ~NodeAttributesProxy() = default;
    virtual const NodeAttributes& attributes() const = 0;

    virtual QDateTime dateOfModification() const { return attributes().dateOfModification(); }
    virtual std::int64_t diskSize() const { return attributes().diskSize(); }
    virtual std::int64_t exactSize() const { return attributes().exactSize(); }
    virtual const std::optional<std::string>& UTIType() const { return attributes().UTIType(); }
    virtual VNodeType vnodeType() const { return attributes().vnodeType(); }
    virtual std::int64_t numberOfHardlinks() const { return attributes().numberOfHardlinks(); }
    virtual std::optional<archive::Bytes> fileResourceID() const { return attributes().fileResourceID(); }
    virtual bool wasWritable() const { return attributes().wasWritable(); }
};

}  // namespace quorin
