/*
 * Cuts the extension out of a text's or path's bytes and puts a dot before it.
 */
#include "SpecificTools/UI/Bindings/ExtensionNameValueTransformer.h"

#include <filesystem>

namespace quorin {

// For "/x/b.txt/" the last non-slash is at 7, the trimmed path's last slash at 2, so the name is
// "b.txt" and the result "txt". The view points into the caller's characters.
std::string_view ExtensionNameValueTransformer::pathExtension(std::string_view path) {
    const auto end = path.find_last_not_of('/');
    if (end == std::string_view::npos) return {};
    path = path.substr(0, end + 1);
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

kv::AnyValue ExtensionNameValueTransformer::transformedValue(const kv::AnyValue& value) const {
    if (const auto* text = value.get<std::string>()) return "." + std::string(pathExtension(*text));
    if (const auto* path = value.get<std::filesystem::path>()) return "." + std::string(pathExtension(path->native()));
    return {};
}

}  // namespace quorin
