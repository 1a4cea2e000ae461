/*
 * Turns property list bytes, binary or XML, into a Value, with limits applied before libplist is
 * called. A file is read up to a byte cap, the first eight bytes choose the format, a checker for
 * that format walks the raw bytes counting objects and nesting, and libplist then builds a tree
 * that is copied into a Value and freed. The checkers must run first, because the conversion
 * recurses once per nesting level and has no limit of its own. Failures share one error domain and
 * are told apart by PropertyListError codes.
 */
#include "FileModel/Sources/PropertyList/BoundedPropertyList.h"

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/error/EscapedText.h"
#include "platform/fileio/ReadOnlyFile.h"

namespace quorin {

namespace {

Error propertyListError(PropertyListError code, const std::string& message) {
    return Error(kPropertyListErrorDomain, static_cast<std::int64_t>(code), message);
}

constexpr std::string_view kBinaryMagic = "bplist00";

// --- binary structure: trailer, offset table and every reference, walked with an explicit stack

std::uint64_t readBigEndian(const std::uint8_t* bytes, std::size_t width) {
    // Most significant byte first: the bytes 01 02 give 1 * 256 + 2 = 258. A width above 8 would
    // shift the leading bytes out, so callers keep to 1 to 8.
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | bytes[i];
    return value;
}

// Follows references from the top object instead of reading the objects in file order, so an
// object that is reached twice is counted twice. A cycle ends in an error too, since each turn
// raises the depth until a limit is passed.
Result<void> checkBinaryStructure(std::span<const std::uint8_t> bytes, const PropertyListLimits& limits) {
    constexpr std::size_t kTrailerSize = 32;
    if (bytes.size() < kBinaryMagic.size() + kTrailerSize) return propertyListError(PropertyListError::malformed, "Truncated binary property list");
    const auto* trailer = bytes.data() + bytes.size() - kTrailerSize;
    const std::size_t offsetSize = trailer[6];
    const std::size_t refSize = trailer[7];
    const std::uint64_t objectCount = readBigEndian(trailer + 8, 8);
    const std::uint64_t topObject = readBigEndian(trailer + 16, 8);
    const std::uint64_t tableOffset = readBigEndian(trailer + 24, 8);
    const std::uint64_t tableEnd = bytes.size() - kTrailerSize;
    // The count is compared by division, because objectCount * offsetSize could overflow with a
    // 64-bit count from the file. With tableOffset 100, tableEnd 110 and 2-byte offsets, at most
    // (110 - 100) / 2 = 5 objects fit. The order matters: offsetSize must be known to be non-zero,
    // and tableOffset not past tableEnd, before the last test uses them.
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || objectCount == 0 || topObject >= objectCount ||
        tableOffset > tableEnd || objectCount > (tableEnd - tableOffset) / offsetSize) {
        return propertyListError(PropertyListError::malformed, "Inconsistent binary property list trailer");
    }
    if (objectCount > limits.maxObjects) return propertyListError(PropertyListError::tooLarge, "Too many objects");

    auto offsetOf = [&](std::uint64_t index) { return readBigEndian(bytes.data() + tableOffset + index * offsetSize, offsetSize); };
    // The count of a container: the low nibble, or a following integer object when it is 0xF.
    auto countAt = [&](std::uint64_t offset, std::uint64_t& count, std::uint64_t& start) -> bool {
        // Marker 0xA3 gives a count of 3, with references from offset + 1. Marker 0xDF followed by
        // 0x11 0x01 0x00 has a 2-byte count of 256, and the references start at offset + 4.
        const std::uint8_t marker = bytes[offset];
        count = marker & 0x0F;
        start = offset + 1;
        if (count != 0x0F) return true;
        if (start >= tableEnd) return false;
        const std::uint8_t intMarker = bytes[start];
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3) return false;
        const std::size_t width = std::size_t{1} << (intMarker & 0x0F);
        if (start + 1 + width > tableEnd) return false;
        count = readBigEndian(bytes.data() + start + 1, width);
        start += 1 + width;
        return true;
    };

    struct Pending {
        std::uint64_t index;
        std::size_t depth;
    };
    std::vector<Pending> stack{{topObject, 0}};
    std::size_t visited = 0;
    while (!stack.empty()) {
        const auto [index, depth] = stack.back();
        stack.pop_back();
        // Counted as entries leave the stack, so sharing cannot hide a tree that grows by repeated
        // reference: ten nested arrays, each naming the next one twice, make 1023 visits from ten
        // objects.
        if (++visited > limits.maxObjects) return propertyListError(PropertyListError::tooLarge, "Too many objects");
        const std::uint64_t offset = offsetOf(index);
        // An object must start between the eight-byte magic and the offset table; that also keeps
        // the read of its marker byte inside the buffer.
        if (offset < kBinaryMagic.size() || offset >= tableOffset) {
            return propertyListError(PropertyListError::malformed, "Object offset out of range");
        }
        const std::uint8_t kind = bytes[offset] & 0xF0;
        if (kind != 0xA0 && kind != 0xC0 && kind != 0xD0) continue;  // not a container
        if (depth + 1 > limits.maxDepth) return propertyListError(PropertyListError::tooLarge, "Nested too deeply");
        std::uint64_t count = 0, start = 0;
        if (!countAt(offset, count, start)) return propertyListError(PropertyListError::malformed, "Bad container count");
        const std::uint64_t refs = kind == 0xD0 ? count * 2 : count;
        // For a count near the 64-bit maximum, count * 2 wraps round and refs may look small, so
        // count itself is tested first, against maxObjects. start is then compared with tableEnd
        // before the subtraction, which could wrap otherwise.
        if (count > limits.maxObjects || start > tableEnd || refs > (tableEnd - start) / refSize) {
            return propertyListError(PropertyListError::malformed, "Container runs past the object data");
        }
        for (std::uint64_t i = 0; i < refs; ++i) {
            const std::uint64_t child = readBigEndian(bytes.data() + start + i * refSize, refSize);
            // Keeps offsetOf inside the offset table when the child is popped; topObject was
            // tested the same way.
            if (child >= objectCount) return propertyListError(PropertyListError::malformed, "Reference out of range");
            stack.push_back({child, depth + 1});
        }
    }
    return {};
}

// --- XML structure: element count, container depth, and no entity declarations

Result<void> checkXMLStructure(std::string_view text, const PropertyListLimits& limits) {
    if (text.find("<!ENTITY") != std::string_view::npos) {
        return propertyListError(PropertyListError::entities, "XML property list declares entities");
    }
    // A scan for tags, not an XML parser: it looks only at what lies between an opening angle
    // bracket and the next closing one. For a plist element around a dict with one key and a true
    // value it counts 4 elements and reaches depth 1.
    std::size_t depth = 0, elements = 0;
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        const auto close = text.find('>', at);
        if (close == std::string_view::npos) break;  // the parser reports the broken tag
        const auto tag = text.substr(at + 1, close - at - 1);
        if (tag.empty() || tag.front() == '?' || tag.front() == '!') continue;
        const bool closing = tag.front() == '/';
        const bool selfClosing = tag.back() == '/';
        const auto name = closing ? tag.substr(1) : tag.substr(0, tag.find_first_of(" \t\r\n/"));
        const bool container = name == "array" || name == "dict";
        if (closing) {
            if (container && depth > 0) --depth;
            continue;
        }
        if (++elements > limits.maxObjects) return propertyListError(PropertyListError::tooLarge, "Too many objects");
        // A self-closing array or dict counts as an element but must not raise the depth, as no
        // closing tag will follow to lower it again.
        if (container && !selfClosing && ++depth > limits.maxDepth) {
            return propertyListError(PropertyListError::tooLarge, "Nested too deeply");
        }
    }
    return {};
}

// --- conversion of the parsed tree, with an explicit stack (the depth is bounded already)

Value scalarValue(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return Value(value != 0);
        }
        case PLIST_UINT: {
            std::uint64_t value = 0;
            plist_get_uint_val(node, &value);
            // libplist keeps every integer in 64 bits; negative ones come back as their two's complement.
            return Value(static_cast<std::int64_t>(value));
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return Value(value);
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            char* text = nullptr;
            plist_get_string_val(node, &text);
            Value value = text ? Value(std::string(text)) : Value::null();
            std::free(text);
            return value;
        }
        default: return Value::null();
    }
}

// Goes depth first, one call per node. Nodes from plist_array_get_item and plist_dict_next_item
// belong to the tree and must not be freed here; the key strings and the iterator are allocated
// for the caller, and are freed.
Value convert(plist_t node, std::size_t depth) {
    const auto type = plist_get_node_type(node);
    if (type == PLIST_ARRAY) {
        auto array = Value::array();
        const auto count = plist_array_get_size(node);
        for (std::uint32_t i = 0; i < count; ++i) array.append(convert(plist_array_get_item(node, i), depth + 1));
        return array;
    }
    if (type == PLIST_DICT) {
        auto object = Value::object();
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        while (iterator) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &key, &item);
            if (!key) break;
            object.set(key, convert(item, depth + 1));
            std::free(key);
        }
        std::free(iterator);
        return object;
    }
    return scalarValue(node);
}

}  // namespace

Result<Value> parsePropertyList(std::span<const std::uint8_t> bytes, const PropertyListLimits& limits) {
    if (bytes.size() > limits.maxBytes) return propertyListError(PropertyListError::tooLarge, "Property list too large");
    // The libplist calls take a 32-bit length, so a higher maxBytes from a caller must not let the
    // casts below cut the size.
    if (bytes.size() > UINT32_MAX) return propertyListError(PropertyListError::tooLarge, "Property list too large");
    // Input without the magic, empty input included, is treated as XML; bytes that are no property
    // list are then reported through the null root below.
    const bool binary = bytes.size() >= kBinaryMagic.size() &&
                        std::memcmp(bytes.data(), kBinaryMagic.data(), kBinaryMagic.size()) == 0;
    auto checked = binary ? checkBinaryStructure(bytes, limits)
                          : checkXMLStructure(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), limits);
    if (!checked) return checked.error();

    plist_t root = nullptr;
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    if (binary) {
        plist_from_bin(data, static_cast<std::uint32_t>(bytes.size()), &root);
    } else {
        plist_from_xml(data, static_cast<std::uint32_t>(bytes.size()), &root);
    }
    if (!root) return propertyListError(PropertyListError::malformed, "Not a property list");
    Value value = convert(root, 0);
    plist_free(root);
    return value;
}

Result<std::vector<std::uint8_t>> readBoundedFile(const std::filesystem::path& file, std::size_t maxBytes,
                                                  const std::filesystem::path& scanRoot,
                                                  const std::optional<fs::FileIdentity>& rootIdentity) {
    auto opened = fileio::ReadOnlyFile::openBelow(scanRoot, file, rootIdentity);
    if (!opened) {
        auto error = propertyListError(PropertyListError::unreadable, "Cannot open " + escapePath(file));
        error.setUnderlying(opened.error());
        return error;
    }
    const auto size = opened->identity().size;
    // Tested before the buffer is allocated, so a huge file cannot force a huge allocation. A
    // negative size has its own test because the cast would turn it into a very large number.
    if (size < 0 || static_cast<std::uint64_t>(size) > maxBytes) {
        return propertyListError(PropertyListError::tooLarge, escapePath(file) + " is too large");
    }
    // One byte more than the limit tells a file that grew since it was opened.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + 1);
    auto read = opened->readAt(0, std::as_writable_bytes(std::span(bytes)));
    if (!read) {
        auto error = propertyListError(PropertyListError::unreadable, "Cannot read " + escapePath(file));
        error.setUnderlying(read.error());
        return error;
    }
    // With maxBytes 100, a file of 100 bytes gets a 101-byte buffer; if it has grown, the read can
    // return 101 and is refused here. A shorter read trims the buffer to the bytes that arrived.
    if (*read > maxBytes) return propertyListError(PropertyListError::tooLarge, escapePath(file) + " is too large");
    bytes.resize(*read);
    return bytes;
}

Result<Value> readPropertyListFile(const std::filesystem::path& file, const PropertyListLimits& limits,
                                   const std::filesystem::path& scanRoot,
                                   const std::optional<fs::FileIdentity>& rootIdentity) {
    auto bytes = readBoundedFile(file, limits.maxBytes, scanRoot, rootIdentity);
    if (!bytes) return bytes.error();
    return parsePropertyList(*bytes, limits);
}

}  // namespace quorin
