/*
 * Turns mountinfo text into entries and answers which mount holds a path. read() loads the text,
 * parseMountInfo splits each line into fields and decodes them, and the constructor indexes the
 * entries by the key mountPointKey gives. mountContaining brings its path to that same form, then
 * tries prefixes from the longest mount point length down, so the first hit is the deepest mount.
 * Lookups change nothing in the table.
 */
#include "platform/fs/MountTable.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>

#include "platform/fs/SmallFiles.h"

namespace quorin::fs {
namespace {

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// Fields are separated by exactly one space; an empty field (a mount with an empty source) stays a field.
std::vector<std::string_view> splitSpaces(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    for (;;) {
        const auto end = line.find(' ', pos);
        if (end == std::string_view::npos) {
            fields.push_back(line.substr(pos));
            return fields;
        }
        fields.push_back(line.substr(pos, end - pos));
        pos = end + 1;
    }
}

template <typename Int>
bool parseNumber(std::string_view text, Int& out) {
    // Succeeds only when the number takes up the whole text: "12x", an empty field and a value too
    // large for Int all fail.
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out);
    return result.ec == std::errc() && result.ptr == end;
}

bool parseDeviceNumber(std::string_view text, unsigned& major, unsigned& minor) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    return parseNumber(text.substr(0, colon), major) && parseNumber(text.substr(colon + 1), minor);
}

Error malformedLine(std::size_t lineNumber, std::string_view line) {
    return Error("Fs.MountTable", 1, "malformed mountinfo line " + std::to_string(lineNumber))
        .setInfo("line", std::string(line.substr(0, 512)));
}

}  // namespace

std::string decodeMountField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
            isOctal(field[i + 3])) {
            // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space. The field is passed over once, so
            // "\134040" becomes "\040" and is not decoded again.
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            // Three octal digits reach 511 ("\777"), more than a byte holds; such a sequence is
            // copied unchanged.
            if (value <= 0xFF) {
                out.push_back(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

Result<std::vector<MountEntry>> parseMountInfo(std::string_view text) {
    std::vector<MountEntry> entries;
    std::size_t lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto end = text.find('\n', pos);
        const auto stop = end == std::string_view::npos ? text.size() : end;
        const auto line = text.substr(pos, stop - pos);
        pos = stop + 1;
        ++lineNumber;
        if (line.empty()) continue;

        // id parent major:minor root mount-point options [optional fields...] - type source super-options
        const auto fields = splitSpaces(line);
        // Fields 0 to 5 are fixed, so the search for "-" starts after them and an earlier field
        // spelt that way cannot end it.
        std::size_t separator = 6;
        while (separator < fields.size() && fields[separator] != "-") ++separator;
        // Also catches a line with no "-", where separator equals fields.size(). Past this check
        // there are at least nine fields, so the fixed indexes below are in range.
        if (separator + 2 >= fields.size()) {
            return malformedLine(lineNumber, line);
        }
        MountEntry entry;
        if (!parseNumber(fields[0], entry.mountId) || !parseNumber(fields[1], entry.parentId) ||
            !parseDeviceNumber(fields[2], entry.major, entry.minor)) {
            return malformedLine(lineNumber, line);
        }
        entry.root = decodeMountField(fields[3]);
        entry.mountPoint = decodeMountField(fields[4]);
        entry.mountOptions = decodeMountField(fields[5]);
        entry.fsType = decodeMountField(fields[separator + 1]);
        entry.source = decodeMountField(fields[separator + 2]);
        if (separator + 3 < fields.size()) entry.superOptions = decodeMountField(fields[separator + 3]);
        if (!entry.mountPoint.is_absolute()) return malformedLine(lineNumber, line);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string MountTable::mountPointKey(const std::filesystem::path& path) {
    auto normal = path.lexically_normal();
    // Normalising keeps a trailing slash: "/mnt/usb/" has no filename and becomes its parent
    // "/mnt/usb", while "/" is left alone.
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) {
        normal = normal.parent_path();
    }
    return normal.string();
}

bool MountTable::isMountPointKey(std::string_view path) {
    if (path == "/") return true;
    if (path.empty() || path.back() == '/') return false;
    std::size_t start = path.front() == '/' ? 1 : 0;
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        const auto component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..") return false;
        start = end + 1;
    }
    return true;
}

MountTable::MountTable(std::vector<MountEntry> entries) : entries_(std::move(entries)) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // Positions, unlike pointers, stay right when the table is copied or moved.
        indexByMountPoint_[mountPointKey(entries_[i].mountPoint)] = i;  // later entries are on top
    }
    for (const auto& [key, index] : indexByMountPoint_) keyLengths_.push_back(key.size());
    // std::unique drops only equal neighbours, so the sort comes first; the keys "/", "/home",
    // "/data" and "/mnt" leave 5, 4, 1.
    std::sort(keyLengths_.begin(), keyLengths_.end(), std::greater<>());
    keyLengths_.erase(std::unique(keyLengths_.begin(), keyLengths_.end()), keyLengths_.end());
}

Result<MountTable> MountTable::read(const SystemRoots& roots) {
    const auto file = roots.proc / "self" / "mountinfo";
    auto text = readSmallFile(file, 64u << 20);
    if (!text.ok()) return text.error();
    auto entries = parseMountInfo(text.value());
    if (!entries.ok()) {
        // parseMountInfo sees only text, so the file's path is added to its error here.
        Error error = entries.error();
        return error.setInfo(Error::kFilePathKey, file);
    }
    return MountTable(std::move(entries.value()));
}

const MountEntry* MountTable::mountContaining(const std::filesystem::path& path) const {
    if (!path.is_absolute()) return nullptr;
    // Only the prefixes as long as some mount point are looked up, rather than one per folder up
    // the path: disk admission asks this for every file a digest reads and a trash move for every
    // file it moves, and a deep path's folders outnumber the lengths of mount points.
    const auto normalised = isMountPointKey(path.native()) ? std::nullopt : std::optional<std::string>(mountPointKey(path));
    // The view points into `normalised` or `path`, which both outlive the loop; a path already in
    // key form is not copied.
    const std::string_view key = normalised ? std::string_view(*normalised) : std::string_view(path.native());
    // With lengths 5, 4, 1, "/home/ann" is found under "/home" at 5. "/homes/a" has 's' at index 5
    // and 'e' at index 4, so both lengths are skipped and "/" answers, if mounted.
    for (const auto length : keyLengths_) {
        if (length > key.size()) continue;
        // A prefix that ends inside a name is no folder of the path; the root ("/") holds every path.
        if (length < key.size() && key[length] != '/' && length != 1) continue;
        const auto found = indexByMountPoint_.find(key.substr(0, length));
        // The result points into entries_, so it lasts no longer than the table does.
        if (found != indexByMountPoint_.end()) return &entries_[found->second];
    }
    return nullptr;
}

}  // namespace quorin::fs
