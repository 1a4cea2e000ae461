/*
 * Gives a module object its bundle, version text and localised strings. start() has to run before
 * bundle() or the string methods are used, because it fills bundle_, which they dereference
 * unchecked. It is separate from the constructor since it calls virtual methods of the concrete
 * class.
 */
#include "SpecificTools/Sources/Module/BaseModule.h"

#include <cstdio>
#include <cstdlib>

#include "SpecificTools/Sources/Logging/Logger.h"
#include "SpecificTools/Sources/Module/LocalizedFormat.h"

namespace quorin {

namespace {

std::string stringOrUndefined(const nlohmann::json& info, const char* key) {
    auto it = info.find(key);
    // A number counts as missing too, because get<std::string>() would throw on it.
    return (it != info.end() && it->is_string()) ? it->get<std::string>() : "undefined";
}

}  // namespace

std::string BaseModule::identifier(std::string_view key) const {
    return identifier() + "." + std::string(key);
}

std::optional<std::string> BaseModule::versionFromInfo(const std::optional<nlohmann::json>& info) {
    if (!info) {
        return std::nullopt;
    }
    // Version "2.1" and build "340" without a source revision give "2.1 (340/undefined)".
    return stringOrUndefined(*info, "CFBundleShortVersionString") + " (" + stringOrUndefined(*info, "CFBundleVersion") + "/" +
           stringOrUndefined(*info, "TZSourceVersion") + ")";
}

void BaseModule::start() {
    bundle_ = fetchBundle();
    if (!bundle_) {
        std::fprintf(stderr, "unable to find bundle named %s\n", bundleName().c_str());
        std::abort();
    }
    version_ = versionFromInfo(bundle_->infoDictionary()).value_or("undefined");
    log("Initalizing module " + version_);
}

std::string BaseModule::localizedString(std::string_view key, std::optional<std::string_view> tableName, std::string_view) const {
    return bundle().localizedString(key, tableName);
}

std::string BaseModule::localizedFormat(std::string_view key, const std::vector<std::string>& arguments) const {
    // Qualified, since the member of the same name would otherwise hide the free function.
    return quorin::localizedFormat(localizedString(key), arguments);
}

}  // namespace quorin
