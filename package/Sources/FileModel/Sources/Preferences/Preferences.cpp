/*
 * Stores the four parts of a preferences bundle, copies the three rule objects for use on another
 * thread, and exposes the parts by key through a table of computed properties.
 */
#include "FileModel/Sources/Preferences/Preferences.h"

namespace quorin {

Preferences::Preferences(std::shared_ptr<const TZURLResolver> resolver, std::shared_ptr<ExtendedScanRules> scanRules,
                         std::shared_ptr<ExtendedAutoselectionRules> autoselectionRules,
                         std::shared_ptr<CleaningRules> cleaningRules)
    : resolver_(std::move(resolver)),
      scanRules_(std::move(scanRules)),
      autoselectionRules_(std::move(autoselectionRules)),
      cleaningRules_(std::move(cleaningRules)) {}

PreferencesPtr Preferences::detachedCopy() const {
    // makeCopy needs an object to copy from, so a null rule object is passed on as null instead of
    // being dereferenced. The resolver pointer is handed over as it is.
    return std::make_shared<const Preferences>(resolver_, scanRules_ ? ExtendedScanRules::makeCopy(*scanRules_) : nullptr,
                                               autoselectionRules_ ? ExtendedAutoselectionRules::makeCopy(*autoselectionRules_) : nullptr,
                                               cleaningRules_ ? CleaningRules::makeCopy(*cleaningRules_) : nullptr);
}

const kv::PropertyTable& Preferences::propertyTable() const {
    // Built once, on the first call, and shared by all bundles: the getters take the bundle as an
    // argument and capture nothing.
    static const auto table =
        kv::PropertyTableBuilder<Preferences>()
            .computed<std::shared_ptr<const TZURLResolver>>("resolver", [](const Preferences& p) { return p.resolver(); })
            .computed<std::shared_ptr<ExtendedScanRules>>("scanRules", [](const Preferences& p) { return p.scanRules(); })
            .computed<std::shared_ptr<ExtendedAutoselectionRules>>("autoselectionRules",
                                                                   [](const Preferences& p) { return p.autoselectionRules(); })
            .computed<std::shared_ptr<CleaningRules>>("cleaningRules", [](const Preferences& p) { return p.cleaningRules(); })
            .build();
    return table;
}

}  // namespace quorin
