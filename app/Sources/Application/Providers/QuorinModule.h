#pragma once
// The application's own module object: its identifier is the base identifier itself, and its
// compiled-in bundle holds the application's string tables (the English table's texts are their
// keys, so only the entries whose key is no English text are written down) and the manifest of
// its named images, "Images/manifest.json". Every window of the application looks its texts up
// here.

#include <string>
#include <string_view>

#include <QString>

#include "SpecificTools/Sources/Module/BaseModule.h"

namespace quorin {

class QuorinModule final : public BaseModule {
public:
    static constexpr const char* kBundleName = "quorin-app_Quorin2";
    static constexpr const char* kImageManifestPath = "Images/manifest.json";

    static QuorinModule& instance() { return sharedInstance<QuorinModule>(); }
    // A text of the default table, with an empty comment; the key itself when the table has none.
    static std::string localized(std::string_view key) { return instance().localizedString(key); }

    std::string identifier() const override;
    using BaseModule::identifier;
    std::string logAuthor() const override { return "QuorinModule"; }

    // Where the image manifest lies in the bundle (a resource path while the bundle is compiled in).
    QString imageManifestFile() const;

private:
    friend class BaseModule;
    QuorinModule() = default;
    std::string bundleName() const override { return kBundleName; }
};

}  // namespace quorin
