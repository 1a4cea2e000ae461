#pragma once
// A module's resource bundle: a folder (in the application, the module's compiled-in Qt resources
// ":/quorin-package_<Module>.bundle") holding "Info.json" (the version facts written at build
// time) and one string table per language and table name, "<language>.lproj/<Table>.json", a JSON
// object from key to text.
//
// The language is chosen once per bundle: the first of the user's interface languages (or its
// base language: "de" for "de-AT") that the bundle has, else "en". A key missing from the chosen
// table yields the key itself; no other table or language is consulted. Thread-safe.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace quorin {

class ModuleBundle {
public:
    // The bundle at `root`, or none when there is no folder there.
    static std::optional<ModuleBundle> open(const QString& root, QStringList preferredLanguages);
    // The compiled-in bundle ":/<bundleName>.bundle" for the user's interface languages.
    static std::optional<ModuleBundle> openCompiledIn(std::string_view bundleName);

    const QString& root() const { return state_->root; }
    const QString& language() const { return state_->language; }

    // The parsed "Info.json" when it is a JSON object, else none.
    std::optional<nlohmann::json> infoDictionary() const;

    // The text of a key in a table (none: the default table "Localizable"), or the key itself.
    std::string localizedString(std::string_view key, std::optional<std::string_view> tableName = std::nullopt) const;

private:
    struct State {
        QString root;
        QString language;
        std::mutex lock;  // guards tables
        std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> tables;
    };
    explicit ModuleBundle(std::shared_ptr<State> state) : state_(std::move(state)) {}
    const std::map<std::string, std::string, std::less<>>& table(std::string_view name) const;

    std::shared_ptr<State> state_;
};

}  // namespace quorin
