/*
 * Puts the stored client identifier in front of the base class's computation, which runs only
 * while the preferences hold none.
 */
#include "app/Sources/Application/Providers/AppUserIdentificationInfo.h"

#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"
#include "SpecificTools/Sources/Globals.h"

namespace quorin {

AppUserIdentificationInfo::AppUserIdentificationInfo(std::shared_ptr<MixedPreferences> preferences,
                                                     std::shared_ptr<const UserIdentificationProvider> identificator)
    : UserIdentificationInfo(std::move(identificator), Globals::isSiteVersion()), preferences_(std::move(preferences)) {}

std::string AppUserIdentificationInfo::uniqueClientIdentifier() const {
    // The test is for presence, not content: a stored empty string would be returned as it is,
    // without computing anything.
    if (const auto& stored = preferences_->uniqueClientIdentifier()) return *stored;
    auto computed = UserIdentificationInfo::uniqueClientIdentifier();
    preferences_->setUniqueClientIdentifier(computed);
    return computed;
}

}  // namespace quorin
