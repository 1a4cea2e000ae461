/*
 * Publishes three of the locator's services as read-only kv properties, computed through the
 * virtual getters on each read, so an adopter's overrides supply the values.
 */
#include "DuplicatesDetectionWorkflow/Sources/Session/WorkflowServicesLocator.h"

#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"

namespace quorin {

const kv::PropertyTable& QNDuplicatesDetectionWorkflowServicesLocator::table() {
    using L = QNDuplicatesDetectionWorkflowServicesLocator;
    static const auto t = kv::PropertyTableBuilder<L>()
                              .computed<std::shared_ptr<Preferences>>(kExtendedPreferencesKey,
                                                                      [](const L& locator) {
                                                                          // The property's type points to a mutable
                                                                          // Preferences, while the getter gives a pointer to a
                                                                          // const one. The cast changes the type alone: a
                                                                          // reader gets the shared bundle itself, and must not
                                                                          // change it.
                                                                          return std::const_pointer_cast<Preferences>(
                                                                              locator.extendedPreferences());
                                                                      })
                              .computed<std::shared_ptr<MixedPreferences>>(kMixedPreferencesKey,
                                                                           [](const L& locator) { return locator.mixedPreferences(); })
                              .computed<bool>(kDeveloperModeKey, [](const L& locator) { return locator.developerMode(); })
                              .build();
    return t;
}

}  // namespace quorin
