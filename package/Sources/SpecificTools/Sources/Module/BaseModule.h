#pragma once
// The base of every module object. A module has exactly one object (`instance()` of the concrete
// class, created on first use, thread-safe) that answers the module's identifier (the base
// identifier, ".", the module's words: "com.tervex.site.Quorin2.specific-tools-module"), its
// resource bundle, its version text, and its localised strings.
//
// Creating a module object finds its bundle — the program stops with "unable to find bundle named
// quorin-package_<Module>" when it is missing, since a module cannot run without it — and writes
// one log entry, "Initalizing module <version>", under the concrete class's name.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SpecificTools/Sources/Logging/LoggingObject.h"
#include "SpecificTools/Sources/Module/ModuleBundle.h"

namespace quorin {

class BaseModule : public LoggingObject {
public:
    virtual ~BaseModule() = default;
    BaseModule(const BaseModule&) = delete;
    BaseModule& operator=(const BaseModule&) = delete;

    virtual std::string identifier() const = 0;
    // identifier(), ".", key: the prefix of the module's defaults keys and other identifiers.
    std::string identifier(std::string_view key) const;

    const ModuleBundle& bundle() const { return *bundle_; }
    // "<marketing version> (<build>/<source revision>)", each part "undefined" when missing; the
    // whole text is "undefined" when the bundle has no info dictionary.
    const std::string& version() const { return version_; }

    // The text for the key in the given table (none: the default table), or the key itself.
    std::string localizedString(std::string_view key, std::optional<std::string_view> tableName = std::nullopt,
                                std::string_view comment = {}) const;
    // The text for the key filled with the arguments (see LocalizedFormat.h).
    std::string localizedFormat(std::string_view key, const std::vector<std::string>& arguments) const;

    // The version text of an info dictionary, or none without one.
    static std::optional<std::string> versionFromInfo(const std::optional<nlohmann::json>& info);

protected:
    BaseModule() = default;

    // "quorin-package_" and the module name.
    virtual std::string bundleName() const = 0;
    // The module's bundle; called once, by start(). By default the compiled-in bundle.
    virtual std::optional<ModuleBundle> fetchBundle() const { return ModuleBundle::openCompiledIn(bundleName()); }
    // Finds the bundle, reads the version, logs the creation. Called once by instance().
    void start();

    template <typename Module>
    static Module& sharedInstance() {
        static Module* const module = [] {
            auto* created = new Module();  // lives until the process ends
            created->start();
            return created;
        }();
        return *module;
    }

private:
    std::optional<ModuleBundle> bundle_;
    std::string version_;
};

}  // namespace quorin
