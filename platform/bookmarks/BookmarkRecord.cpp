/*
 * Turns a bookmark record into bytes and back. Encoding appends the fields to a Writer; decoding
 * takes them from a Reader in the same order, so the two sequences must change together. The
 * Reader moves its offset only after a bounds check and reports a failure as an empty result,
 * which decoding turns into an error. Paths are checked on decoding only, after the whole layout
 * has proved sound.
 */
#include "platform/bookmarks/BookmarkRecord.h"

#include <cstring>
#include <optional>

namespace quorin::bookmarks {

namespace {

constexpr char kMagic[4] = {'Q', 'Z', 'B', 'M'};
constexpr std::uint32_t kMaxFieldLength = 64 * 1024;  // well above PATH_MAX

class Writer {
public:
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        out_.insert(out_.end(), p, p + size);
    }
    template <typename Integer>
    void integer(Integer value) {
        // Shifting fixes the byte order whatever the host's is: a 64-bit 0x0102 goes out as 02 01
        // and six zero bytes.
        for (std::size_t i = 0; i < sizeof(Integer); ++i) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void field(const std::string& text) {
        integer(static_cast<std::uint32_t>(text.size()));
        bytes(text.data(), text.size());
    }
    // Moves the buffer out, so the writer is finished after this call.
    std::vector<std::uint8_t> take() { return std::move(out_); }

private:
    std::vector<std::uint8_t> out_;
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}
    bool bytes(void* out, std::size_t size) {
        // Compares with what is left instead of adding to the offset, so a huge size cannot
        // overflow. The subtraction cannot wrap, because the offset never passes the end.
        if (data_.size() - offset_ < size) return false;
        std::memcpy(out, data_.data() + offset_, size);
        offset_ += size;
        return true;
    }
    template <typename Integer>
    std::optional<Integer> integer() {
        if (data_.size() - offset_ < sizeof(Integer)) return std::nullopt;
        Integer value = 0;
        // The byte is widened before the shift: a plain int could not hold the shifts of up to 56
        // bits that a 64-bit value needs.
        for (std::size_t i = 0; i < sizeof(Integer); ++i) value |= static_cast<Integer>(static_cast<Integer>(data_[offset_ + i]) << (8 * i));
        offset_ += sizeof(Integer);
        return value;
    }
    std::optional<std::string> field() {
        auto length = integer<std::uint32_t>();
        // The length is judged before the string is built, so a false one allocates nothing. A
        // refused length has already been consumed, so the reader cannot resume at this field.
        if (!length || *length > kMaxFieldLength || data_.size() - offset_ < *length) return std::nullopt;
        std::string text(reinterpret_cast<const char*>(data_.data() + offset_), *length);
        offset_ += *length;
        return text;
    }
    bool atEnd() const { return offset_ == data_.size(); }

private:
    std::span<const std::uint8_t> data_;
    std::size_t offset_ = 0;
};

// Absolute, without NUL bytes (a syscall would cut the path there) and without ".." components
// (joined to a mount point, they could leave it).
bool isCleanAbsolute(const std::string& path) {
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return false;
    // Whole components are compared: "/a/../b" is refused, while "/a..b" passes.
    for (const auto& component : std::filesystem::path(path)) {
        if (component == "..") return false;
    }
    return true;
}

Error malformedError(const char* what) {
    return Error(BookmarkRecord::kErrorDomain, BookmarkRecord::malformed, std::string("Malformed bookmark data: ") + what);
}

}  // namespace

// Nothing is validated here, so a record with a relative path encodes but does not decode.
std::vector<std::uint8_t> BookmarkRecord::encode() const {
    Writer writer;
    writer.bytes(kMagic, sizeof kMagic);
    writer.integer(kFormatVersion);
    writer.field(path.native());
    writer.integer(device);
    writer.integer(inode);
    writer.field(volumeUuid);
    writer.field(pathInVolume.native());
    return writer.take();
}

Result<BookmarkRecord> BookmarkRecord::decode(std::span<const std::uint8_t> data) {
    Reader reader(data);
    char magic[4] = {};
    if (!reader.bytes(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0) return malformedError("no magic");
    auto version = reader.integer<std::uint16_t>();
    if (!version) return malformedError("no version");
    // Decided before any field is read, since another version may lay out the rest differently.
    if (*version != kFormatVersion) {
        return Error(kErrorDomain, unsupportedVersion, "Unsupported bookmark version " + std::to_string(*version));
    }
    BookmarkRecord record;
    // The five reads run without a test in between: a failed one yields no value, later ones stay
    // within the data, and one check afterwards covers them all.
    auto path = reader.field();
    auto device = reader.integer<std::uint64_t>();
    auto inode = reader.integer<std::uint64_t>();
    auto uuid = reader.field();
    auto inner = reader.field();
    if (!path || !device || !inode || !uuid || !inner) return malformedError("truncated");
    if (!reader.atEnd()) return malformedError("trailing bytes");
    if (!isCleanAbsolute(*path)) return malformedError("path is not a clean absolute path");
    if (!isCleanAbsolute(*inner)) return malformedError("path inside the volume is not a clean absolute path");
    record.path = std::move(*path);
    record.device = *device;
    record.inode = *inode;
    record.volumeUuid = std::move(*uuid);
    record.pathInVolume = std::move(*inner);
    return record;
}

}  // namespace quorin::bookmarks
