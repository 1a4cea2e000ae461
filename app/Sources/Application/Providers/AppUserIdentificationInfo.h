#pragma once
// The installation's client identifier, stable across launches: the one stored in the mixed
// preferences, else the one the identification computes now, which is then stored. Main thread.

#include <memory>
#include <string>

#include "SpecificTools/Sources/Analytics/Identification/UserIdentificationInfo.h"

namespace quorin {

class MixedPreferences;

class AppUserIdentificationInfo final : public UserIdentificationInfo {
public:
    AppUserIdentificationInfo(std::shared_ptr<MixedPreferences> preferences, std::shared_ptr<const UserIdentificationProvider> identificator);

    const std::shared_ptr<MixedPreferences>& preferences() const { return preferences_; }

    // The first read on a fresh installation stores what it answers.
    std::string uniqueClientIdentifier() const override;

private:
    std::shared_ptr<MixedPreferences> preferences_;
};

}  // namespace quorin
