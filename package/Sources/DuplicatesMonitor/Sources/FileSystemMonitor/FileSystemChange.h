#pragma once
// FileSystemChange: the kinds of one file-system event, as the flag word of a file-system event
// stream (the tree watcher's flags, platform/inotify/TreeEvent.h, are those bits). The raw value
// holds the 32-bit word unchanged, zero-extended: bits without a name here (events dropped by the
// watcher or the kernel, history done, own events, identifiers wrapped) stay in it and are never
// named. A plain value; equality and hashing by raw value.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

namespace quorin {

class FileSystemChange {
public:
    constexpr FileSystemChange() = default;
    constexpr explicit FileSystemChange(std::int64_t rawValue) : rawValue_(rawValue) {}
    // The union of the members: FileSystemChange{FileSystemChange::isDirectory, FileSystemChange::created}.
    constexpr FileSystemChange(std::initializer_list<FileSystemChange> members) {
        for (const auto member : members) rawValue_ |= member.rawValue_;
    }
    static constexpr FileSystemChange fromEventFlags(std::uint32_t flags) {
        return FileSystemChange(static_cast<std::int64_t>(flags));
    }

    // The named members, in declaration order.
    static const FileSystemChange isDirectory;
    static const FileSystemChange isFile;
    static const FileSystemChange isHardlink;
    static const FileSystemChange isLastHardlink;
    static const FileSystemChange isSymlink;
    static const FileSystemChange created;
    static const FileSystemChange modified;
    static const FileSystemChange removed;
    static const FileSystemChange renamed;
    static const FileSystemChange cloned;
    static const FileSystemChange changeOwner;
    static const FileSystemChange finderInfoModified;
    static const FileSystemChange inodeMetaModified;
    static const FileSystemChange xattrsModified;
    static const FileSystemChange mounted;
    static const FileSystemChange unmounted;
    static const FileSystemChange rootChanged;
    static const FileSystemChange scanSubDirs;

    constexpr std::int64_t rawValue() const { return rawValue_; }
    constexpr bool isEmpty() const { return rawValue_ == 0; }
    // Every bit of `other` is set here.
    constexpr bool contains(FileSystemChange other) const { return (rawValue_ & other.rawValue_) == other.rawValue_; }
    // Some bit of `other` is set here.
    constexpr bool intersects(FileSystemChange other) const { return (rawValue_ & other.rawValue_) != 0; }

    friend constexpr FileSystemChange operator|(FileSystemChange a, FileSystemChange b) {
        return FileSystemChange(a.rawValue_ | b.rawValue_);
    }
    friend constexpr FileSystemChange operator&(FileSystemChange a, FileSystemChange b) {
        return FileSystemChange(a.rawValue_ & b.rawValue_);
    }
    friend constexpr bool operator==(FileSystemChange, FileSystemChange) = default;

    // The names of the named bits that are set, joined by ", ", in this order: "isDir", "isFile",
    // "isHardlink", "isLastHardlink", "isSymlink", "created", "modified", "removed", "renamed",
    // "changeOwner", "finderInfoModified", "inodeMetaModified", "xattrsModified", "mounted",
    // "unmounted", "rootChanged", "scanSubDirs", "cloned". Empty when no named bit is set.
    std::string description() const;

private:
    std::int64_t rawValue_ = 0;
};

inline constexpr FileSystemChange FileSystemChange::isDirectory(0x20000);
inline constexpr FileSystemChange FileSystemChange::isFile(0x10000);
inline constexpr FileSystemChange FileSystemChange::isHardlink(0x100000);
inline constexpr FileSystemChange FileSystemChange::isLastHardlink(0x200000);
inline constexpr FileSystemChange FileSystemChange::isSymlink(0x40000);
inline constexpr FileSystemChange FileSystemChange::created(0x100);
inline constexpr FileSystemChange FileSystemChange::modified(0x1000);
inline constexpr FileSystemChange FileSystemChange::removed(0x200);
inline constexpr FileSystemChange FileSystemChange::renamed(0x800);
inline constexpr FileSystemChange FileSystemChange::cloned(0x400000);
inline constexpr FileSystemChange FileSystemChange::changeOwner(0x4000);
inline constexpr FileSystemChange FileSystemChange::finderInfoModified(0x2000);
inline constexpr FileSystemChange FileSystemChange::inodeMetaModified(0x400);
inline constexpr FileSystemChange FileSystemChange::xattrsModified(0x8000);
inline constexpr FileSystemChange FileSystemChange::mounted(0x40);
inline constexpr FileSystemChange FileSystemChange::unmounted(0x80);
inline constexpr FileSystemChange FileSystemChange::rootChanged(0x20);
inline constexpr FileSystemChange FileSystemChange::scanSubDirs(0x1);

}  // namespace quorin

template <>
struct std::hash<quorin::FileSystemChange> {
    std::size_t operator()(quorin::FileSystemChange change) const noexcept {
        return std::hash<std::int64_t>()(change.rawValue());
    }
};
