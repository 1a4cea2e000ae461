/*
 * Converts count styles to and from their names and moves a style between its decimal and binary
 * kinds.
 */
#include "Tools/Sources/ByteCountStyle.h"

namespace quorin {

ByteCountStyle withBinary(ByteCountStyle style, bool binary) {
    // Memory asked for binary stays memory. File asked for binary becomes binary, and turning the
    // flag off again gives decimal, not file.
    if (isBinary(style) == binary) {
        return style;
    }
    return binary ? ByteCountStyle::binary : ByteCountStyle::decimal;
}

std::string stringValue(ByteCountStyle style) {
    switch (style) {
        case ByteCountStyle::file: return "file";
        case ByteCountStyle::memory: return "memory";
        case ByteCountStyle::decimal: return "decimal";
        case ByteCountStyle::binary: return "binary";
    }
    return "file";
}

ByteCountStyle byteCountStyleFromString(std::string_view name) {
    for (auto style : {ByteCountStyle::file, ByteCountStyle::memory, ByteCountStyle::decimal, ByteCountStyle::binary}) {
        if (stringValue(style) == name) {
            return style;
        }
    }
    return kDefaultByteCountStyle;
}

}  // namespace quorin
