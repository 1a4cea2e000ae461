#pragma once
// The validator of the detection router: the presented screen answers what is allowed now. It is a
// key-value object: a screen announces a change of one of its answers with will/did notices of the
// key, and the router's key of the same name follows it.

#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Router/RouterArgumentTypes.h"
#include "base/Sources/TZBaseRouter.h"
#include "platform/kv/Object.h"

namespace quorin {

class DuplicatesDetectionRouter;

// The validation results whose changes the router announces (X(name)).
#define QUORIN_ANNOUNCED_ROUTER_VALIDATIONS(X)                                                                 \
    X(validationOfAddScanLocations) X(validationOfStartScan) X(validationOfStopScan) X(validationOfRescan)     \
    X(validationOfShowDetailedScanResults) X(validationOfShowBriefScanResults) X(validationOfShowCleanResults)  \
    X(validationOfStartClean) X(validationOfStopClean) X(validationOfStartOverWorkflow) X(validationOfPutBackAll) \
    X(validationOfViewModeSwitch) X(validationOfDeselectAll) X(validationOfViewLayoutSwitch)                     \
    X(validationOfGoToExactDuplicates) X(validationOfGoToSimilarFiles) X(validationOfGoToSelectedFiles)          \
    X(validationOfExportSelectedDuplicates) X(validationOfExportEquivalencesJSON) X(validationOfSearch)

class QNDuplicatesDetectionRouterValidator : public TZBaseRouterValidator, public kv::Object {
public:
    using Router = DuplicatesDetectionRouter;

    virtual RouterValidationResult validateRemoveScanLocations(const std::vector<ScanLocationPtr>&, Router&) const = 0;
    virtual std::vector<FileUrl> acceptableURLsFromScanLocationURLs(const std::vector<FileUrl>&, bool allowsUnreadable,
                                                                    Router&) const = 0;
    virtual SelectionStrategies validReselectionStrategies() const = 0;
    virtual std::string titleOfStopScanButton() const = 0;
    virtual std::string titleOfStopScanMenuItem() const = 0;
#define QUORIN_DECLARE_VALIDATION(name) virtual RouterValidationResult name() const = 0;
    QUORIN_ANNOUNCED_ROUTER_VALIDATIONS(QUORIN_DECLARE_VALIDATION)
#undef QUORIN_DECLARE_VALIDATION
    // Read when asked; its changes are not announced.
    virtual RouterValidationResult validationOfAllEquivalencesExpansion() const = 0;
    virtual RouterValidationResult validationAddToIgnoreListWithDuplicateViewModels(const DuplicateViewModels&,
                                                                                    Router&) const = 0;

    // Every answer above without arguments, by its name.
    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }
};

}  // namespace quorin
