/*
 * Builds the table through which key-value code reads the validator's answers by name, each entry
 * calling the virtual method that the presented screen implements.
 */
#include "DuplicatesDetectionWorkflow/Sources/Router/QNDuplicatesDetectionRouterValidator.h"

namespace quorin {

const kv::PropertyTable& QNDuplicatesDetectionRouterValidator::table() {
    using V = QNDuplicatesDetectionRouterValidator;
    static const auto built = [] {
        kv::PropertyTableBuilder<V> builder;
        builder.computed<SelectionStrategies>("validReselectionStrategies", [](const V& v) { return v.validReselectionStrategies(); })
            .computed<std::string>("titleOfStopScanButton", [](const V& v) { return v.titleOfStopScanButton(); })
            .computed<std::string>("titleOfStopScanMenuItem", [](const V& v) { return v.titleOfStopScanMenuItem(); })
            .computed<RouterValidationResult>("validationOfAllEquivalencesExpansion",
                                              [](const V& v) { return v.validationOfAllEquivalencesExpansion(); });
// Each listed name becomes both the key and the getter call: validationOfSearch gives the key
// "validationOfSearch" read through v.validationOfSearch(). A name added to the header's list is
// therefore registered without an edit here.
#define QUORIN_VALIDATOR_PROPERTY(name) \
    builder.computed<RouterValidationResult>(#name, [](const V& v) { return v.name(); });
        QUORIN_ANNOUNCED_ROUTER_VALIDATIONS(QUORIN_VALIDATOR_PROPERTY)
#undef QUORIN_VALIDATOR_PROPERTY
        return builder.build();
    }();
    return built;
}

}  // namespace quorin
