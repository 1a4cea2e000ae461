/*
 * Ties each action of the detection window to the router check that permits it and to the
 * main-menu item that sends it, in one constant table. A menu command becomes an action by a
 * search through the table, while an action finds its row by using its enumerator as the index.
 * Whether an action may run now is answered by calling the row's member pointer on the router
 * passed in, so nothing but the table is kept between calls.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/QNDuplicatesDetectionWindowRoutes.h"

#include <algorithm>
#include <cassert>

namespace quorin {

const std::vector<QNDetectionWindowRoute>& detectionWindowRoutes() {
    using A = QNDetectionWindowAction;
    using C = app::DetectionMenuCommand;
    using R = DuplicatesDetectionRouter;
    // Built on the first call and then shared, so the references handed out stay valid. The rows
    // must stand in the order of the enumeration, because routeOf indexes by enumerator:
    // startClean has the value 5 and is the sixth row. A new action needs its row at the matching
    // place.
    static const std::vector<QNDetectionWindowRoute> routes{
        {A::addScanLocations, "addScanLocations", "validationOfAddScanLocations", &R::validationOfAddScanLocations, C::addScanLocation},
        {A::startScan, "startScan", "validationOfStartScan", &R::validationOfStartScan, C::scanForDuplicates},
        {A::stopScan, "stopScan", "validationOfStopScan", &R::validationOfStopScan, C::stopScan},
        {A::rescan, "rescan", "validationOfRescan", &R::validationOfRescan, C::rescan},
        {A::putBackAll, "putBackAll", "validationOfPutBackAll", &R::validationOfPutBackAll, C::putBackAll},
        {A::startClean, "startClean", "validationOfStartClean", &R::validationOfStartClean, C::remove},
        {A::stopClean, "stopClean", "validationOfStopClean", &R::validationOfStopClean, C::stopRemoving},
        {A::showDetailedScanResults, "showDetailedScanResults", "validationOfShowDetailedScanResults", &R::validationOfShowDetailedScanResults,
         C::showDetailedScanResults},
        {A::showBriefScanResults, "showBriefScanResults", "validationOfShowBriefScanResults", &R::validationOfShowBriefScanResults,
         C::showBriefScanResults},
        {A::showCleanResults, "showCleanResults", "validationOfShowCleanResults", &R::validationOfShowCleanResults, C::showCleanResults},
        {A::startOverWorkflow, "startOverWorkflow", "validationOfStartOverWorkflow", &R::validationOfStartOverWorkflow, C::startOver},
        {A::exportSelectedDuplicates, "exportSelectedDuplicates", "validationOfExportSelectedDuplicates", &R::validationOfExportSelectedDuplicates,
         C::exportSelectedDuplicates},
        {A::exportEquivalencesJSON, "exportEquivalencesJSON", "validationOfExportEquivalencesJSON", &R::validationOfExportEquivalencesJSON,
         C::exportEquivalencesJSON},
        {A::switchToGridViewLayout, "switchToGridViewLayout", "validationOfViewLayoutSwitch", &R::validationOfViewLayoutSwitch, C::switchToGridView},
        {A::switchToListViewLayout, "switchToListViewLayout", "validationOfViewLayoutSwitch", &R::validationOfViewLayoutSwitch, C::switchToListView},
        // The toolbar's grid/list segments: the toolbar item follows the view-mode switch.
        {A::toggleLayout, "toggleLayout", "validationOfViewModeSwitch", &R::validationOfViewModeSwitch, std::nullopt},
        // Not announced by the router: read again whenever a menu opens.
        {A::expandAllEquivalences, "expandAllEquivalences", nullptr, &R::validationOfAllEquivalencesExpansion, C::expandAllEquivalences},
        {A::collapseAllEquivalences, "collapseAllEquivalences", nullptr, &R::validationOfAllEquivalencesExpansion, C::collapseAllEquivalences},
        {A::goToSelectedFiles, "goToSelectedFiles", "validationOfGoToSelectedFiles", &R::validationOfGoToSelectedFiles, C::goToSelectedDuplicates},
        {A::applyExactFilterCriterion, "applyExactFilterCriterion", "validationOfGoToExactDuplicates", &R::validationOfGoToExactDuplicates,
         std::nullopt},
        {A::applySimilarFilterCriterion, "applySimilarFilterCriterion", "validationOfGoToSimilarFiles", &R::validationOfGoToSimilarFiles,
         std::nullopt},
        {A::goToExactDuplicates, "goToExactDuplicates", "validationOfGoToExactDuplicates", &R::validationOfGoToExactDuplicates,
         C::goToExactDuplicates},
        {A::goToSimilarFiles, "goToSimilarFiles", "validationOfGoToSimilarFiles", &R::validationOfGoToSimilarFiles, C::goToSimilarDuplicates},
        {A::reselectDuplicates, "reselectDuplicates", nullptr, nullptr, C::select},
        {A::searchAction, "searchAction", "validationOfSearch", &R::validationOfSearch, std::nullopt},
    };
    return routes;
}

const QNDetectionWindowRoute& routeOf(QNDetectionWindowAction action) {
    const auto& routes = detectionWindowRoutes();
    const auto index = static_cast<std::size_t>(action);
    // Catches a missing or misplaced row in debug builds; with NDEBUG defined the check disappears
    // and the index is used as it is.
    assert(index < routes.size() && routes[index].action == action);
    return routes[index];
}

std::optional<QNDetectionWindowAction> detectionWindowActionOf(app::DetectionMenuCommand command) {
    const auto& routes = detectionWindowRoutes();
    // A row whose menuCommand is nullopt never equals a command, so toolbar-only actions such as
    // toggleLayout cannot be found this way. The search stops at the first match, so a command
    // should appear in one row only.
    const auto found = std::find_if(routes.begin(), routes.end(), [&](const QNDetectionWindowRoute& r) { return r.menuCommand == command; });
    if (found == routes.end()) return std::nullopt;
    return found->action;
}

RouterValidationResult validationOf(QNDetectionWindowAction action, const DuplicatesDetectionRouter* router) {
    // Has to come before the lookup: the reselection row has no validation, so the next test would
    // answer hidden instead of disabled. It also makes the answer the same with or without a
    // router.
    if (action == QNDetectionWindowAction::reselectDuplicates) return RouterValidationResult::disabled;
    const auto& route = routeOf(action);
    // Both pointers are tested before the call below, since calling through a null router or a
    // null member pointer is undefined.
    if (!router || !route.validation) return RouterValidationResult::hidden;
    return (router->*route.validation)();
}

}  // namespace quorin
