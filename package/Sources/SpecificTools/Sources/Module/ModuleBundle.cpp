/*
 * Finds a bundle's language folder when it is opened and loads its string tables on first use. The
 * language is fixed from then on; each table is read from its JSON file once and kept in the
 * shared state, so copies of a bundle use the same tables. A file that is missing or unreadable
 * leads to an empty result, not an error.
 */
#include "SpecificTools/Sources/Module/ModuleBundle.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace quorin {

namespace {

constexpr const char* kDefaultTable = "Localizable";
constexpr const char* kDevelopmentLanguage = "en";

std::optional<nlohmann::json> readJSON(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // The last argument turns exceptions off: malformed text yields a discarded value, which is
    // tested below.
    auto json = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (json.is_discarded()) {
        return std::nullopt;
    }
    return json;
}

QString chooseLanguage(const QString& root, const QStringList& preferred) {
    for (const auto& language : preferred) {
        QString candidate = language;
        // Drops one subtag at a time from the end: "zh-Hant-TW" is tried first, then "zh-Hant",
        // then "zh". Only after that does the next preferred language get its turn, so a base
        // language of the first choice wins over an exact match of the second.
        for (;;) {
            if (QFileInfo(root + "/" + candidate + ".lproj").isDir()) {
                return candidate;
            }
            const auto dash = candidate.lastIndexOf(QLatin1Char('-'));
            if (dash <= 0) break;
            candidate.truncate(dash);
        }
    }
    return QString::fromLatin1(kDevelopmentLanguage);
}

}  // namespace

std::optional<ModuleBundle> ModuleBundle::open(const QString& root, QStringList preferredLanguages) {
    if (!QFileInfo(root).isDir()) {
        return std::nullopt;
    }
    auto state = std::make_shared<State>();
    state->root = root;
    state->language = chooseLanguage(root, preferredLanguages);
    return ModuleBundle(std::move(state));
}

std::optional<ModuleBundle> ModuleBundle::openCompiledIn(std::string_view bundleName) {
    const auto root = QStringLiteral(":/") + QString::fromUtf8(bundleName.data(), static_cast<qsizetype>(bundleName.size())) +
                      QStringLiteral(".bundle");
    return open(root, QLocale::system().uiLanguages());
}

std::optional<nlohmann::json> ModuleBundle::infoDictionary() const {
    auto json = readJSON(state_->root + QStringLiteral("/Info.json"));
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    return json;
}

const std::map<std::string, std::string, std::less<>>& ModuleBundle::table(std::string_view name) const {
    // Held while the file is read as well, so two threads asking for the same new table cannot
    // both fill it.
    std::lock_guard guard(state_->lock);
    if (auto it = state_->tables.find(name); it != state_->tables.end()) {
        return it->second;
    }
    // The entry is made before the file is read. A missing or malformed file therefore leaves an
    // empty table behind, and later lookups return their keys without trying the file again.
    auto& table = state_->tables[std::string(name)];
    const auto path = state_->root + "/" + state_->language + ".lproj/" +
                      QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + ".json";
    if (auto json = readJSON(path); json && json->is_object()) {
        for (const auto& [key, value] : json->items()) {
            if (value.is_string()) table.emplace(key, value.get<std::string>());
        }
    }
    return table;  // std::map nodes never move, so the reference outlives the lock
}

std::string ModuleBundle::localizedString(std::string_view key, std::optional<std::string_view> tableName) const {
    const auto& strings = table(tableName.value_or(kDefaultTable));
    auto it = strings.find(key);
    return it == strings.end() ? std::string(key) : it->second;
}

}  // namespace quorin
