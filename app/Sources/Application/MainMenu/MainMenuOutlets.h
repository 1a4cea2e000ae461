/*
 * Lists the outlets once, as two macros that take another macro and apply it to each row, so that
 * declarations, definitions and fields cannot drift apart. MainMenuController expands both lists
 * three times: for the getters and setter declarations, for the weak pointer fields, and for the
 * setter bodies that stamp and store. A new row therefore gets all of these without further edits
 * there, but the identifier tree must already offer the named section and getter, or the setter
 * body does not compile. The lists create no menus or items, and the order of rows does not place
 * anything in a menu.
 */
#pragma once
// Every menu and item of the main menu that the application reaches, with the identifier each is
// stamped with: X(section, outlet, Outlet, getter), where section names the menu's node of the
// identifier tree and getter the node's identifier for the item (root menus take the node's own).

#define QUORIN_MAIN_MENU_ROOT_OUTLETS(X)                                                                   \
    X(quorin, quorinRootMenu, QuorinRootMenu) X(scan, scanRootMenu, ScanRootMenu) X(edit, editRootMenu, EditRootMenu) \
    X(view, viewRootMenu, ViewRootMenu) X(go, goRootMenu, GoRootMenu)                                       \
    X(duplicates, duplicatesRootMenu, DuplicatesRootMenu) X(window, windowRootMenu, WindowRootMenu)         \
    X(help, helpRootMenu, HelpRootMenu) X(debug, debugRootMenu, DebugRootMenu)

// The row (scan, rescan, Rescan, rescan) gives the getter rescan(), the setter setRescan and the
// field rescan_, and stamps accessibility_->scan().rescan(). Names are pasted as tokens, so the
// last column must match the tree's member letter for letter, and renaming an outlet also renames
// its getter and setter for every caller. Outlet names share one class across all sections and the
// root list, so each must be unique even when the section differs. The name delete_ has its
// underscore because delete is a C++ keyword. Every row but the last needs its trailing backslash,
// and a line comment between rows would swallow the rest of the list.
#define QUORIN_MAIN_MENU_ITEM_OUTLETS(X)                                                                  \
    X(quorin, aboutMenuItem, AboutMenuItem, about)                                                         \
    X(quorin, tellAFriendMenuItem, TellAFriendMenuItem, tellAFriend)                                       \
    X(quorin, subscribeMenuItem, SubscribeMenuItem, subscribe)                                             \
    X(quorin, preferencesMenuItem, PreferencesMenuItem, preferences)                                       \
    X(quorin, licenseAgreementMenuItem, LicenseAgreementMenuItem, licenseAgreement)                        \
    X(quorin, servicesMenuItem, ServicesMenuItem, services)                                                \
    X(quorin, hideQuorinMenuItem, HideQuorinMenuItem, hideQuorin)                                          \
    X(quorin, hideOthersMenuItem, HideOthersMenuItem, hideOthers)                                          \
    X(quorin, showAllMenuItem, ShowAllMenuItem, showAll)                                                   \
    X(quorin, quitMenuItem, QuitMenuItem, quit)                                                            \
    X(scan, scanForDuplicates, ScanForDuplicates, scanForDuplicates)                                       \
    X(scan, stopScan, StopScan, stopScan)                                                                  \
    X(scan, stopRemoving, StopRemoving, stopRemoving)                                                      \
    X(scan, startOver, StartOver, startOver)                                                               \
    X(scan, addScanLocation, AddScanLocation, addScanLocation)                                             \
    X(scan, rescan, Rescan, rescan)                                                                        \
    X(edit, undo, Undo, undo)                                                                              \
    X(edit, redo, Redo, redo)                                                                              \
    X(edit, cut, Cut, cut)                                                                                 \
    X(edit, actionCopy, ActionCopy, actionCopy)                                                            \
    X(edit, paste, Paste, paste)                                                                           \
    X(edit, pasteAndMatchStyle, PasteAndMatchStyle, pasteAndMatchStyle)                                    \
    X(edit, delete_, Delete, delete_)                                                                      \
    X(edit, selectAll, SelectAll, selectAll)                                                               \
    X(view, switchToGridView, SwitchToGridView, switchToGridView)                                          \
    X(view, switchToListView, SwitchToListView, switchToListView)                                          \
    X(view, expandAllEquivalences, ExpandAllEquivalences, expandAllEquivalences)                           \
    X(view, collapseAllEquivalences, CollapseAllEquivalences, collapseAllEquivalences)                     \
    X(view, toggleFullScreen, ToggleFullScreen, toggleFullScreen)                                          \
    X(go, showBriefScanResults, ShowBriefScanResults, showBriefScanResults)                                \
    X(go, showCleanResults, ShowCleanResults, showCleanResults)                                            \
    X(go, showDetailedScanResults, ShowDetailedScanResults, showDetailedScanResults)                       \
    X(go, goToExactDuplidates, GoToExactDuplidates, goToExactDuplidates)                                   \
    X(go, goToSimilarDuplidates, GoToSimilarDuplidates, goToSimilarDuplidates)                             \
    X(go, goToSelectedDuplidates, GoToSelectedDuplidates, goToSelectedDuplidates)                          \
    X(duplicates, putBackAll, PutBackAll, putBackAll)                                                      \
    X(duplicates, select, Select, select)                                                                  \
    X(duplicates, remove, Remove, remove)                                                                  \
    X(duplicates, selectDuplicate, SelectDuplicate, selectDuplicate)                                       \
    X(duplicates, quickLook, QuickLook, quickLook)                                                         \
    X(duplicates, exportSelectedDuplicates, ExportSelectedDuplicates, exportSelectedDuplicates)            \
    X(duplicates, exportEquivalencesJSON, ExportEquivalencesJSON, exportEquivalencesJSON)                  \
    X(window, minimize, Minimize, minimize)                                                                \
    X(window, zoom, Zoom, zoom)                                                                            \
    X(window, bringAllToFrong, BringAllToFrong, bringAllToFrong)                                           \
    X(window, close, Close, close)                                                                         \
    X(help, quorinHelp, QuorinHelp, quorinHelp)                                                            \
    X(help, showIntro, ShowIntro, showIntro)                                                               \
    X(help, moreProducts, MoreProducts, moreProducts)                                                      \
    X(help, contactSupport, ContactSupport, contactSupport)                                                \
    X(help, provideFeedback, ProvideFeedback, provideFeedback)                                             \
    X(help, rateOnMAS, RateOnMAS, rateOnMAS)                                                               \
    X(help, suggestFeature, SuggestFeature, suggestFeature)                                                \
    X(debug, debugAnalytics, DebugAnalytics, debugAnalytics)                                               \
    X(debug, debugActivity, DebugActivity, debugActivity)                                                  \
    X(debug, printKeyViewLoop, PrintKeyViewLoop, printKeyViewLoop)                                         \
    X(debug, crashMe, CrashMe, crashMe)                                                                    \
    X(debug, raiseException, RaiseException, raiseException)                                               \
    X(debug, printAchievements, PrintAchievements, printAchievements)                                      \
    X(debug, showPhotosCleaningTutorial, ShowPhotosCleaningTutorial, showPhotosCleaningTutorial)           \
    X(debug, debugDuplicatesMonitor, DebugDuplicatesMonitor, debugDuplicatesMonitor)
