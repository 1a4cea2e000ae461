/*
 * Turns statx records into the attributes a node carries. nodeAttributeFieldsFromEntryStat does
 * the whole mapping from records its caller already has, and nodeAttributesFromEntryStat wraps its
 * result in a shared object. For a lone path, readNodeAttributes goes through
 * readStatedNodeAttributes, which states the item and then its folder and feeds both records to
 * that same mapping. A failed statx comes back as an error, while an item of an unsupported kind
 * comes back as a success holding null, so callers must check both. The one state kept between
 * calls is a per-thread cache of type identifiers.
 */
#include "FileModel/Sources/Node/NodeAttributesFromStat.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <unordered_map>

#include "base/Sources/TZFileMonitor.h"
#include "platform/types/TypeRegistry.h"
#include "platform/error/EscapedText.h"

namespace quorin {

namespace {

types::ItemKind itemKindOf(VNodeType type) {
    switch (type) {
        case VNodeType::regular: return types::ItemKind::regularFile;
        case VNodeType::directory: return types::ItemKind::directory;
        case VNodeType::symbolicLink: return types::ItemKind::symbolicLink;
    }
    return types::ItemKind::other;
}

// Keeps milliseconds only; the finer part of a timestamp survives just in the nanosecond values
// made by exactTimeOf.
QDateTime dateOf(const fs::Timestamp& time) { return QDateTime::fromMSecsSinceEpoch(fs::millisecondsSinceEpoch(time), Qt::UTC); }

NodeAttributes::ExactTime exactTimeOf(const fs::Timestamp& time) { return fs::nanosecondsSinceEpoch(time); }

// Both parts must be zero for a birth time to count as missing: 0 s and 5 ns is still taken as
// real.
bool isRealBirthTime(const std::optional<fs::Timestamp>& created) {
    return created && (created->seconds != 0 || created->nanoseconds != 0);
}

archive::Bytes resourceIDOf(const fs::FileIdentity& identity) {
    archive::Bytes bytes;
    bytes.reserve(16);
    for (std::uint64_t value : {identity.device, identity.inode}) {
        // The cast keeps the lowest byte of each shifted value, so the result does not depend on
        // the machine's byte order. Device 0x0801 gives 01 08 and six zero bytes, then the inode
        // follows in the same way.
        for (int shift = 0; shift < 64; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    return bytes;
}

// A plain cast of a value above INT64_MAX would come out negative; such values stop at INT64_MAX
// instead.
std::int64_t clampedSize(std::uint64_t size) {
    return size > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(size);
}

// The shared registry's type identifier of an item, remembered per thread by extension and kind:
// the registry gives an extension's type once and for all (it only learns types it did not know),
// and a walk meets few extensions among many files. Other registries are asked every time.
std::string typeOfItem(const types::TypeRegistry* registry, const std::filesystem::path& fileName, types::ItemKind kind) {
    if (registry) return registry->typeForItem(fileName, kind);
    if (kind != types::ItemKind::regularFile && kind != types::ItemKind::directory) {
        return types::TypeRegistry::shared().typeForItem(fileName, kind);
    }
    // Folders and files have separate maps because one extension can mean a different type for
    // each. Keys are extensions as spelled, dot included, so ".JPG" and ".jpg" take an entry each.
    thread_local std::unordered_map<std::string, std::string> typeByExtension[2];
    auto& known = typeByExtension[kind == types::ItemKind::directory ? 1 : 0];
    std::string extension = fileName.extension().native();
    if (auto found = known.find(extension); found != known.end()) return found->second;
    auto type = types::TypeRegistry::shared().typeForItem(fileName, kind);
    known.emplace(std::move(extension), type);
    return type;
}

Result<fs::EntryStat> statOf(const std::filesystem::path& path) {
    // Zeroed first, so that a field the kernel leaves unfilled reads as 0 and not as stack
    // contents.
    struct statx raw {};
    if (::statx(AT_FDCWD, path.c_str(), fs::entryStatFlags(), fs::entryStatMask(), &raw) != 0) {
        return posixError(errno, "statx " + escapePath(path));
    }
    return fs::entryStatFrom(raw);
}

}  // namespace

std::optional<VNodeType> vnodeTypeFromEntryKind(fs::EntryKind kind) {
    switch (kind) {
        case fs::EntryKind::regular: return VNodeType::regular;
        case fs::EntryKind::directory: return VNodeType::directory;
        case fs::EntryKind::symbolicLink: return VNodeType::symbolicLink;
        default: return std::nullopt;
    }
}

// Removal depends on the folder's rights, not on the item's own mode. In a folder of mode 1777
// owned by uid 0, an item of uid 1000 can be removed by user 1000 or by root, but user 1001 gets
// false at the last line; without the sticky bit the answer is true before owners are compared.
bool folderAllowsRemoval(const fs::EntryStat& folder, const fs::EntryStat& item, const fs::ProcessCredentials& credentials) {
    const auto rights = fs::accessRightsOf(folder, credentials);
    if (!rights.writable || !rights.executable) return false;
    if ((folder.mode & S_ISVTX) == 0) return true;
    const auto user = credentials.effectiveUser;
    return user == 0 || user == item.uid || user == folder.uid;
}

std::shared_ptr<NodeAttributes> nodeAttributesFromEntryStat(const fs::EntryStat& stat, const std::filesystem::path& name,
                                                            const fs::EntryStat* parentFolder,
                                                            const fs::ProcessCredentials& credentials,
                                                            const types::TypeRegistry* registry) {
    auto fields = nodeAttributeFieldsFromEntryStat(stat, name, parentFolder, credentials, registry);
    if (!fields) return nullptr;
    return std::make_shared<NodeAttributes>(std::move(*fields));
}

std::optional<NodeAttributes::Fields> nodeAttributeFieldsFromEntryStat(const fs::EntryStat& stat,
                                                                       const std::filesystem::path& name,
                                                                       const fs::EntryStat* parentFolder,
                                                                       const fs::ProcessCredentials& credentials,
                                                                       const types::TypeRegistry* registry) {
    // Checked first, so an unsupported kind costs no rights check and no type lookup.
    const auto vnodeType = vnodeTypeFromEntryKind(stat.kind);
    if (!vnodeType) return std::nullopt;
    const auto fileName = name.filename();
    const auto rights = fs::accessRightsOf(stat, credentials);
    const bool isFolder = *vnodeType == VNodeType::directory;

    // Made in place and returned as it is: the walk calls this for every entry.
    std::optional<NodeAttributes::Fields> made(std::in_place);
    auto& fields = *made;
    fields.vnodeType = *vnodeType;
    fields.dateOfModification = dateOf(stat.modified);
    fields.dateOfCreation = isRealBirthTime(stat.created) ? dateOf(*stat.created) : fields.dateOfModification;
    fields.dateOfAccess = dateOf(stat.accessed);
    fields.modificationTime = exactTimeOf(stat.modified);
    fields.statusChangeTime = exactTimeOf(stat.changed);
    // The two sizes can differ either way: a 1-byte file may occupy 4096 bytes, and a sparse file
    // may occupy far less than its length.
    fields.diskSize = isFolder ? 0 : clampedSize(stat.allocatedBytes);
    fields.exactSize = isFolder ? 0 : clampedSize(stat.size);
    // A reported count of 0 becomes 1, so the stored count is at least 1.
    fields.numberOfHardlinks = stat.hardLinks == 0 ? 1 : clampedSize(stat.hardLinks);
    fields.fileResourceID = resourceIDOf(stat.identity);
    fields.UTIType = typeOfItem(registry, fileName, itemKindOf(*vnodeType));
    // Dereferences the type set on the line above, so these two must stay in this order.
    fields.hasBundle = TZHasBundle(static_cast<int>(*vnodeType), *fields.UTIType);
    // The root path has an empty file name, and front() on an empty string is undefined.
    fields.isHidden = !fileName.empty() && fileName.native().front() == '.';
    fields.wasReadable = rights.readable;
    fields.wasWritable = rights.writable && (!parentFolder || folderAllowsRemoval(*parentFolder, stat, credentials));
    fields.wasExecutable = rights.executable;
    return made;
}

Result<StatedNodeAttributes> readStatedNodeAttributes(const std::filesystem::path& path, const fs::ProcessCredentials& credentials) {
    auto item = path.lexically_normal();
    // With its trailing slash kept, a symbolic link would be followed by statx, and filename()
    // would be empty. The root has no file name either, but is left as it is.
    if (!item.has_filename() && item != item.root_path()) item = item.parent_path();  // "a/b/" names "a/b"
    auto stat = statOf(item);
    if (!stat) return stat.error();
    std::optional<fs::EntryStat> folder;
    // The root and a bare relative name such as "b" have no folder to state here, so their
    // writability rests on the item alone. For "/a/b" the folder is "/a", and failing to state it
    // fails the whole read.
    if (item.has_filename() && item.has_parent_path()) {
        auto folderStat = statOf(item.parent_path());
        if (!folderStat) return folderStat.error();
        folder = *folderStat;
    }
    auto attributes = nodeAttributesFromEntryStat(*stat, item.filename(), folder ? &*folder : nullptr, credentials);
    return StatedNodeAttributes{*stat, std::move(attributes)};
}

Result<std::shared_ptr<NodeAttributes>> readNodeAttributes(const std::filesystem::path& path,
                                                           const fs::ProcessCredentials& credentials) {
    auto stated = readStatedNodeAttributes(path, credentials);
    if (!stated) return stated.error();
    return std::move(stated->attributes);
}

}  // namespace quorin
