#pragma once
// The accessibility identifiers of the main menu: one tree of identifier nodes, one node per
// top-level menu, each naming its menu (its base identifier) and its items. The menu stamps these
// on its menus and items so that automation finds "Quit" without reading localized titles.
//
// Every identifier is composed on each read: the node's base identifier, ".", the item's name,
// nothing cached, checked or escaped (an empty base gives identifiers that begin with "."). Item
// names are lower case with hyphens except "putBackAll"; the getters goToExactDuplidates,
// goToSimilarDuplidates, goToSelectedDuplidates and bringAllToFrong keep their historical
// spelling, their item names are spelled right.
//
// A tree is immutable once built and may be read from any thread. The shared tree (instance()) is
// built on first use, exactly once however many threads ask first, with the base "main-menu";
// setInstance() replaces it for every later reader.

#include <memory>
#include <string>

#include "SpecificTools/Sources/Accessibility/BaseAccessibilityContainer.h"

namespace quorin {

class MainMenuAccessibility final : public AccessibilityNode {
public:
    static constexpr const char* kSharedBaseIdentifier = "main-menu";

    // The application menu.
    class Quorin final : public AccessibilityNode {
    public:
        using AccessibilityNode::AccessibilityNode;
        std::string about() const { return identifier("about"); }
        std::string tellAFriend() const { return identifier("tell-a-friend"); }
        std::string subscribe() const { return identifier("subscribe"); }
        std::string checkForUpdates() const { return identifier("check-for-updates"); }
        std::string preferences() const { return identifier("preferences"); }
        std::string licenseAgreement() const { return identifier("license-agreement"); }
        std::string services() const { return identifier("services"); }
        std::string hideQuorin() const { return identifier("hide-quorin"); }
        std::string hideOthers() const { return identifier("hide-others"); }
        std::string showAll() const { return identifier("show-all"); }
        std::string quit() const { return identifier("quit"); }
    };

    class Scan final : public AccessibilityNode {
    public:
        std::string scanForDuplicates() const { return identifier("scan-for-duplicates"); }
        std::string stopScan() const { return identifier("stop-scan"); }
        std::string stopRemoving() const { return identifier("stop-removing"); }
        std::string startOver() const { return identifier("start-over"); }
        std::string addScanLocation() const { return identifier("add-scan-location"); }
        std::string rescan() const { return identifier("rescan"); }

    private:
        friend class MainMenuAccessibility;
        using AccessibilityNode::AccessibilityNode;
    };

    class Edit final : public AccessibilityNode {
    public:
        std::string undo() const { return identifier("undo"); }
        std::string redo() const { return identifier("redo"); }
        std::string cut() const { return identifier("cut"); }
        std::string actionCopy() const { return identifier("action-copy"); }
        std::string paste() const { return identifier("paste"); }
        std::string pasteAndMatchStyle() const { return identifier("paste-and-match-style"); }
        std::string delete_() const { return identifier("delete"); }
        std::string selectAll() const { return identifier("select-all"); }

    private:
        friend class MainMenuAccessibility;
        using AccessibilityNode::AccessibilityNode;
    };

    class View final : public AccessibilityNode {
    public:
        std::string switchToGridView() const { return identifier("switch-to-grid-view"); }
        std::string switchToListView() const { return identifier("switch-to-list-view"); }
        std::string expandAllEquivalences() const { return identifier("expand-all-equivalences"); }
        std::string collapseAllEquivalences() const { return identifier("collapse-all-equivalences"); }
        std::string toggleFullScreen() const { return identifier("toggle-full-screen"); }

    private:
        friend class MainMenuAccessibility;
        using AccessibilityNode::AccessibilityNode;
    };

    class Go final : public AccessibilityNode {
    public:
        std::string showBriefScanResults() const { return identifier("show-brief-scan-results"); }
        std::string showCleanResults() const { return identifier("show-clean-results"); }
        std::string showDetailedScanResults() const { return identifier("show-detailed-scan-results"); }
        std::string goToExactDuplidates() const { return identifier("go-to-exact-duplicates"); }
        std::string goToSimilarDuplidates() const { return identifier("go-to-similar-duplicates"); }
        std::string goToSelectedDuplidates() const { return identifier("go-to-selected-duplicates"); }

    private:
        friend class MainMenuAccessibility;
        using AccessibilityNode::AccessibilityNode;
    };

    class Duplicates final : public AccessibilityNode {
    public:
        std::string putBackAll() const { return identifier("putBackAll"); }
        std::string select() const { return identifier("select"); }
        std::string remove() const { return identifier("remove"); }
        std::string selectDuplicate() const { return identifier("select-duplicate"); }
        std::string quickLook() const { return identifier("quick-look"); }
        std::string exportSelectedDuplicates() const { return identifier("export-selected-duplicates"); }
        std::string exportEquivalencesJSON() const { return identifier("export-equivalences-json"); }

    private:
        friend class MainMenuAccessibility;
        using AccessibilityNode::AccessibilityNode;
    };

    class Window final : public AccessibilityNode {
    public:
        std::string minimize() const { return identifier("minimize"); }
        std::string zoom() const { return identifier("zoom"); }
        std::string bringAllToFrong() const { return identifier("bring-all-to-front"); }
        std::string close() const { return identifier("close"); }

    private:
        friend class MainMenuAccessibility;
        using AccessibilityNode::AccessibilityNode;
    };

    class Help final : public AccessibilityNode {
    public:
        std::string quorinHelp() const { return identifier("quorin-help"); }
        std::string showIntro() const { return identifier("show-intro"); }
        std::string moreProducts() const { return identifier("more-products"); }
        std::string contactSupport() const { return identifier("contact-support"); }
        std::string provideFeedback() const { return identifier("provide-feedback"); }
        std::string rateOnMAS() const { return identifier("rate-on-mas"); }
        std::string suggestFeature() const { return identifier("suggest-feature"); }

    private:
        friend class MainMenuAccessibility;
        using AccessibilityNode::AccessibilityNode;
    };

    class Debug final : public AccessibilityNode {
    public:
        std::string debugAnalytics() const { return identifier("debug-analytics"); }
        std::string debugActivity() const { return identifier("debug-activity"); }
        std::string debugDuplicatesMonitor() const { return identifier("debug-duplicates-monitor"); }
        std::string printKeyViewLoop() const { return identifier("print-key-view-loop"); }
        std::string crashMe() const { return identifier("crash-me"); }
        std::string raiseException() const { return identifier("raise-exception"); }
        std::string printAchievements() const { return identifier("print-achievements"); }
        std::string showPhotosCleaningTutorial() const { return identifier("show-photos-cleaning-tutorial"); }

    private:
        friend class MainMenuAccessibility;
        using AccessibilityNode::AccessibilityNode;
    };

    // Builds the nine nodes, each based on "<baseIdentifier>.<section name>".
    explicit MainMenuAccessibility(std::string baseIdentifier);
    MainMenuAccessibility(const MainMenuAccessibility&) = delete;
    MainMenuAccessibility& operator=(const MainMenuAccessibility&) = delete;

    // The shared tree; never none.
    static std::shared_ptr<const MainMenuAccessibility> instance();
    // Replaces the shared tree; none is a programming error that stops the process.
    static void setInstance(std::shared_ptr<const MainMenuAccessibility> tree);

    const Quorin& quorin() const { return quorin_; }
    const Scan& scan() const { return scan_; }
    const Edit& edit() const { return edit_; }
    const View& view() const { return view_; }
    const Go& go() const { return go_; }
    const Duplicates& duplicates() const { return duplicates_; }
    const Window& window() const { return window_; }
    const Help& help() const { return help_; }
    const Debug& debug() const { return debug_; }

private:
    Quorin quorin_;
    Scan scan_;
    Edit edit_;
    View view_;
    Go go_;
    Duplicates duplicates_;
    Window window_;
    Help help_;
    Debug debug_;
};

}  // namespace quorin
