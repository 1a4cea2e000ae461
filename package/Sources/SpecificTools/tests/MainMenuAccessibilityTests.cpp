/*
 * Checks the accessibility identifiers of the main menu, which are built by joining a base, a
 * section and an item name with dots. A table made by two macros pairs the getter of each listed
 * section and item with the suffix it has to yield, and one test reads the table against several
 * trees with different bases. The remaining tests cover a section built alone, the button and menu
 * item names derived from an identifier, and the shared tree, which is process-wide state that a
 * test has to restore after replacing it.
 */
#include "SpecificTools/Sources/Accessibility/AccessibleAction.h"
#include "SpecificTools/Sources/Accessibility/MainMenuAccessibility.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using quorin::AccessibilityNode;
using quorin::AccessibleAction;
using quorin::MainMenuAccessibility;

namespace {

// One expectation: read is applied to a tree, and the result has to equal that tree's base
// followed by expectedSuffix. The row holds no base, so the same table serves each tree.
struct VocabularyRow {
    const char* getter;  // for the failure message
    std::function<std::string(const MainMenuAccessibility&)> read;
    std::string expectedSuffix;  // after the root's base identifier
};

// Turns one item into a row. The section serves both as the accessor to call and as text, so
// (scan, stopScan, "stop-scan") calls tree.scan().stopScan() and expects ".scan.stop-scan" after
// the base. The name has to be a string literal, since it is joined to its neighbours at compile
// time.
#define QUORIN_ITEM(section, getter, name) \
    VocabularyRow{#section "." #getter, [](const MainMenuAccessibility& tree) { return tree.section().getter(); }, "." #section "." name}
// A row for the section itself, whose own base identifier is the tree's base plus the section
// name, such as ".scan".
#define QUORIN_SECTION(section) \
    VocabularyRow{#section, [](const MainMenuAccessibility& tree) { return tree.section().baseIdentifier(); }, "." #section}

// The whole vocabulary: every section, then every item with its name as users' automation reads it.
const std::vector<VocabularyRow>& vocabulary() {
    // Built on first use and then shared by reference. The names are written out rather than
    // derived from the getters, because the two can differ: delete_ needs its underscore as delete
    // is a C++ keyword, yet it reads "delete". A new menu item is not checked until it has a row
    // here.
    static const std::vector<VocabularyRow> rows = {
        QUORIN_SECTION(quorin), QUORIN_SECTION(scan), QUORIN_SECTION(edit), QUORIN_SECTION(view), QUORIN_SECTION(go),
        QUORIN_SECTION(duplicates), QUORIN_SECTION(window), QUORIN_SECTION(help), QUORIN_SECTION(debug),
        QUORIN_ITEM(quorin, about, "about"),
        QUORIN_ITEM(quorin, tellAFriend, "tell-a-friend"),
        QUORIN_ITEM(quorin, subscribe, "subscribe"),
        QUORIN_ITEM(quorin, checkForUpdates, "check-for-updates"),
        QUORIN_ITEM(quorin, preferences, "preferences"),
        QUORIN_ITEM(quorin, licenseAgreement, "license-agreement"),
        QUORIN_ITEM(quorin, services, "services"),
        QUORIN_ITEM(quorin, hideQuorin, "hide-quorin"),
        QUORIN_ITEM(quorin, hideOthers, "hide-others"),
        QUORIN_ITEM(quorin, showAll, "show-all"),
        QUORIN_ITEM(quorin, quit, "quit"),
        QUORIN_ITEM(scan, scanForDuplicates, "scan-for-duplicates"),
        QUORIN_ITEM(scan, stopScan, "stop-scan"),
        QUORIN_ITEM(scan, stopRemoving, "stop-removing"),
        QUORIN_ITEM(scan, startOver, "start-over"),
        QUORIN_ITEM(scan, addScanLocation, "add-scan-location"),
        QUORIN_ITEM(scan, rescan, "rescan"),
        QUORIN_ITEM(edit, undo, "undo"),
        QUORIN_ITEM(edit, redo, "redo"),
        QUORIN_ITEM(edit, cut, "cut"),
        QUORIN_ITEM(edit, actionCopy, "action-copy"),
        QUORIN_ITEM(edit, paste, "paste"),
        QUORIN_ITEM(edit, pasteAndMatchStyle, "paste-and-match-style"),
        QUORIN_ITEM(edit, delete_, "delete"),
        QUORIN_ITEM(edit, selectAll, "select-all"),
        QUORIN_ITEM(view, switchToGridView, "switch-to-grid-view"),
        QUORIN_ITEM(view, switchToListView, "switch-to-list-view"),
        QUORIN_ITEM(view, expandAllEquivalences, "expand-all-equivalences"),
        QUORIN_ITEM(view, collapseAllEquivalences, "collapse-all-equivalences"),
        QUORIN_ITEM(view, toggleFullScreen, "toggle-full-screen"),
        QUORIN_ITEM(go, showBriefScanResults, "show-brief-scan-results"),
        QUORIN_ITEM(go, showCleanResults, "show-clean-results"),
        QUORIN_ITEM(go, showDetailedScanResults, "show-detailed-scan-results"),
        QUORIN_ITEM(go, goToExactDuplidates, "go-to-exact-duplicates"),
        QUORIN_ITEM(go, goToSimilarDuplidates, "go-to-similar-duplicates"),
        QUORIN_ITEM(go, goToSelectedDuplidates, "go-to-selected-duplicates"),
        QUORIN_ITEM(duplicates, putBackAll, "putBackAll"),
        QUORIN_ITEM(duplicates, select, "select"),
        QUORIN_ITEM(duplicates, remove, "remove"),
        QUORIN_ITEM(duplicates, selectDuplicate, "select-duplicate"),
        QUORIN_ITEM(duplicates, quickLook, "quick-look"),
        QUORIN_ITEM(duplicates, exportSelectedDuplicates, "export-selected-duplicates"),
        QUORIN_ITEM(duplicates, exportEquivalencesJSON, "export-equivalences-json"),
        QUORIN_ITEM(window, minimize, "minimize"),
        QUORIN_ITEM(window, zoom, "zoom"),
        QUORIN_ITEM(window, bringAllToFrong, "bring-all-to-front"),
        QUORIN_ITEM(window, close, "close"),
        QUORIN_ITEM(help, quorinHelp, "quorin-help"),
        QUORIN_ITEM(help, showIntro, "show-intro"),
        QUORIN_ITEM(help, moreProducts, "more-products"),
        QUORIN_ITEM(help, contactSupport, "contact-support"),
        QUORIN_ITEM(help, provideFeedback, "provide-feedback"),
        QUORIN_ITEM(help, rateOnMAS, "rate-on-mas"),
        QUORIN_ITEM(help, suggestFeature, "suggest-feature"),
        QUORIN_ITEM(debug, debugAnalytics, "debug-analytics"),
        QUORIN_ITEM(debug, debugActivity, "debug-activity"),
        QUORIN_ITEM(debug, debugDuplicatesMonitor, "debug-duplicates-monitor"),
        QUORIN_ITEM(debug, printKeyViewLoop, "print-key-view-loop"),
        QUORIN_ITEM(debug, crashMe, "crash-me"),
        QUORIN_ITEM(debug, raiseException, "raise-exception"),
        QUORIN_ITEM(debug, printAchievements, "print-achievements"),
        QUORIN_ITEM(debug, showPhotosCleaningTutorial, "show-photos-cleaning-tutorial"),
    };
    return rows;
}

#undef QUORIN_ITEM
#undef QUORIN_SECTION

}  // namespace

// Each base composes every identifier of the vocabulary from itself; building other trees, the
// empty base among them, leaves the shared one as it was.
TEST(MainMenuAccessibilityTests, EveryIdentifierIsComposedFromItsTreesBase) {
    // Holding the pointer keeps the shared tree alive for the reference stored in the table of
    // trees below.
    const auto shared = MainMenuAccessibility::instance();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->baseIdentifier(), "main-menu");

    const MainMenuAccessibility other("other-menu");
    // An empty base is not special: the dot is still written, so identifiers start with one, as in
    // ".quorin".
    const MainMenuAccessibility empty("");
    const MainMenuAccessibility dotted("a.b");
    // Holds the tree by reference, so the trees have to outlive the loop; they are locals of the
    // test.
    struct Tree {
        const MainMenuAccessibility& tree;
        std::string base;
    };
    for (const Tree& tree : {Tree{*shared, "main-menu"}, Tree{other, "other-menu"}, Tree{empty, ""}, Tree{dotted, "a.b"}}) {
        for (const auto& row : vocabulary()) {
            const std::string first = row.read(tree.tree);
            EXPECT_EQ(first, tree.base + row.expectedSuffix) << row.getter << " of '" << tree.base << "'";
            // Reading again shows that a getter leaves nothing behind that would alter the next
            // result, such as a suffix appended to the stored base.
            EXPECT_EQ(row.read(tree.tree), first) << row.getter << ": a second read differs";
        }
    }
    EXPECT_EQ(empty.quorin().baseIdentifier(), ".quorin");
    // Compares pointers: building the other trees must not have put a new object in place of the
    // shared one.
    EXPECT_EQ(MainMenuAccessibility::instance(), shared);
    EXPECT_EQ(shared->quorin().quit(), "main-menu.quorin.quit");
}

TEST(MainMenuAccessibilityTests, ApplicationMenuNodeAndNamesWithDotsComposeAsGiven) {
    // Built alone, the section takes its argument as its complete base and does not add its own
    // name: "standalone", not "standalone.quorin".
    const MainMenuAccessibility::Quorin quorin("standalone");
    EXPECT_EQ(quorin.baseIdentifier(), "standalone");
    EXPECT_EQ(quorin.hideQuorin(), "standalone.hide-quorin");
    // Dots inside the parts are neither escaped nor split, so "a.b" and "c.d" simply join to
    // "a.b.c.d"; two empty parts leave the bare separator.
    EXPECT_EQ(AccessibilityNode("a.b").identifier("c.d"), "a.b.c.d");
    EXPECT_EQ(AccessibilityNode("").identifier(""), ".");
}

TEST(MainMenuAccessibilityTests, AccessibleActionNamesItsButtonAndMenuItem) {
    // The action takes a finished identifier and appends to it, so its results start with the base
    // of the shared tree, "main-menu".
    const AccessibleAction about(MainMenuAccessibility::instance()->quorin().about());
    EXPECT_EQ(about.identifier(), "main-menu.quorin.about");
    EXPECT_EQ(about.buttonIdentifier(), "main-menu.quorin.about.button");
    EXPECT_EQ(about.menuItemIdentifier(), "main-menu.quorin.about.menu-item");
    const AccessibleAction empty("");
    EXPECT_EQ(empty.buttonIdentifier(), ".button");
    EXPECT_EQ(empty.menuItemIdentifier(), ".menu-item");
}

// Readers on several threads at once all see one tree; a replacement reaches every later reader
// and the tree it replaced stays usable for whoever still holds it.
TEST(MainMenuAccessibilityTests, SharedTreeIsOneForConcurrentReadersAndCanBeReplaced) {
    // Sized up front so that each thread writes to an element of its own and no reallocation moves
    // the elements while references to them are in use.
    std::vector<std::shared_ptr<const MainMenuAccessibility>> seen(8);
    {
        // A jthread joins in its destructor, so closing this block waits for the readers before
        // their results are compared.
        std::vector<std::jthread> readers;
        for (auto& slot : seen) readers.emplace_back([&slot] { slot = MainMenuAccessibility::instance(); });
    }
    for (const auto& tree : seen) EXPECT_EQ(tree, seen.front());

    // Kept for two reasons: to show that the replaced tree still answers, and to put it back at
    // the end.
    const auto original = MainMenuAccessibility::instance();
    auto replacement = std::make_shared<const MainMenuAccessibility>("replaced");
    MainMenuAccessibility::setInstance(replacement);
    EXPECT_EQ(MainMenuAccessibility::instance(), replacement);
    EXPECT_EQ(MainMenuAccessibility::instance()->scan().baseIdentifier(), "replaced.scan");
    EXPECT_EQ(original->scan().baseIdentifier(), "main-menu.scan");
    // The shared tree outlasts this test, so without this step later tests in the same process
    // that expect "main-menu" would read "replaced".
    MainMenuAccessibility::setInstance(original);
    EXPECT_EQ(MainMenuAccessibility::instance()->baseIdentifier(), "main-menu");
}
