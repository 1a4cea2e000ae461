#pragma once
// Everything a scan, a cleaning or a monitor rescan needs of the user's preferences, in one
// immutable bundle: the path resolver, the extended scan rules, the extended auto-selection rules
// and the cleaning rules. The preferences controller builds a new bundle whenever the stored
// preferences change instead of changing the old one.
//
// Copying the bundle is sharing it: holders keep the same object. The bundle never changes what it
// holds, but the rule objects inside are settings storages that their owner may still change (the
// cleaning rules are the controller's own object), so what crosses to another thread is a
// detachedCopy() made on the owner's thread, whose rule objects belong to the receiver alone.
// Not archived, not exported.

#include <memory>

#include "FileModel/Sources/Preferences/AutoselectionRules.h"
#include "FileModel/Sources/Preferences/CleaningRules.h"
#include "FileModel/Sources/Preferences/ExtendedScanRules.h"
#include "Tools/Sources/TZURLResolver.h"
#include "platform/kv/Object.h"

namespace quorin {

class Preferences;
using PreferencesPtr = std::shared_ptr<const Preferences>;

// "resolver", "scanRules", "autoselectionRules" and "cleaningRules" are readable by key.
class Preferences final : public kv::Object {
public:
    Preferences(std::shared_ptr<const TZURLResolver> resolver, std::shared_ptr<ExtendedScanRules> scanRules,
                std::shared_ptr<ExtendedAutoselectionRules> autoselectionRules, std::shared_ptr<CleaningRules> cleaningRules);

    const std::shared_ptr<const TZURLResolver>& resolver() const { return resolver_; }
    const std::shared_ptr<ExtendedScanRules>& scanRules() const { return scanRules_; }
    const std::shared_ptr<ExtendedAutoselectionRules>& autoselectionRules() const { return autoselectionRules_; }
    const std::shared_ptr<CleaningRules>& cleaningRules() const { return cleaningRules_; }

    // A bundle holding copies of the three rule objects (the resolver is immutable and shared), for
    // handing to another thread. Call it on the thread that owns this bundle.
    PreferencesPtr detachedCopy() const;

    const kv::PropertyTable& propertyTable() const override;

private:
    const std::shared_ptr<const TZURLResolver> resolver_;
    const std::shared_ptr<ExtendedScanRules> scanRules_;
    const std::shared_ptr<ExtendedAutoselectionRules> autoselectionRules_;
    const std::shared_ptr<CleaningRules> cleaningRules_;
};

}  // namespace quorin
