#pragma once
// The detection window's routing table: every action its menus, toolbar and shortcuts send, the
// router validation that decides whether it may be sent now, and the main-menu item that carries it.
// The router and the frontend check nothing themselves, so a sender looks the validation up here
// before sending: a shortcut past a disabled Clean would otherwise clean.

#include <optional>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "app/Sources/Application/MainMenu/MainMenuCommands.h"

namespace quorin {

enum class QNDetectionWindowAction {
    addScanLocations,
    startScan,
    stopScan,
    rescan,
    putBackAll,
    startClean,
    stopClean,
    showDetailedScanResults,
    showBriefScanResults,
    showCleanResults,
    startOverWorkflow,
    exportSelectedDuplicates,
    exportEquivalencesJSON,
    switchToGridViewLayout,
    switchToListViewLayout,
    toggleLayout,
    expandAllEquivalences,
    collapseAllEquivalences,
    goToSelectedFiles,
    applyExactFilterCriterion,
    applySimilarFilterCriterion,
    goToExactDuplicates,
    goToSimilarFiles,
    reselectDuplicates,
    searchAction,
};

struct QNDetectionWindowRoute {
    using Validation = RouterValidationResult (DuplicatesDetectionRouter::*)() const;

    QNDetectionWindowAction action;
    // The action's name: the object name of the controls and items that send it.
    const char* name;
    // The router's key of the validation, announced on its changes; null: none (the action is
    // then never sent, except the search, which works through the field's text).
    const char* validationKey;
    Validation validation;
    // The main-menu item that sends it, if any.
    std::optional<app::DetectionMenuCommand> menuCommand;
};

// Every action, in the order of the enumeration.
const std::vector<QNDetectionWindowRoute>& detectionWindowRoutes();
const QNDetectionWindowRoute& routeOf(QNDetectionWindowAction action);
// None: a main-menu item this window does not carry (it stays hidden and disabled).
std::optional<QNDetectionWindowAction> detectionWindowActionOf(app::DetectionMenuCommand command);

// The router's answer for `action` now: reselection is always disabled here (its submenu belongs
// to the results list); an action without a validation, and every action without a router, hidden.
RouterValidationResult validationOf(QNDetectionWindowAction action, const DuplicatesDetectionRouter* router);

}  // namespace quorin
