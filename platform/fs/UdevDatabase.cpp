/*
 * Finds a block device's udev record under the run root by its device number and turns the
 * property lines into a table; a record that cannot be read gives an empty one.
 */
#include "platform/fs/UdevDatabase.h"

#include <string_view>

#include "platform/fs/SmallFiles.h"

namespace quorin::fs {

UdevProperties parseUdevData(const std::string& text) {
    UdevProperties properties;
    std::string_view rest(text);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const auto line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.size() < 3 || line.substr(0, 2) != "E:") continue;
        const auto equals = line.find('=', 2);
        // The search starts past the prefix: "E:=x" has its sign at 2 and is dropped for an empty
        // key, while "E:A=b=c" stores "b=c" under A.
        if (equals == std::string_view::npos || equals == 2) continue;
        properties[std::string(line.substr(2, equals - 2))] = std::string(line.substr(equals + 1));
    }
    return properties;
}

UdevProperties readUdevProperties(const SystemRoots& roots, unsigned major, unsigned minor) {
    const auto file = roots.run / "udev" / "data" / ("b" + std::to_string(major) + ":" + std::to_string(minor));
    auto text = readSmallFile(file, 256 * 1024);
    if (!text.ok()) return {};
    return parseUdevData(text.value());
}

}  // namespace quorin::fs
