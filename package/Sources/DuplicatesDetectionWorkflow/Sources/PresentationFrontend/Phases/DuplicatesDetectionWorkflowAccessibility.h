/*
 * Builds accessibility identifier strings from a tree of nodes held by value. The root owns a node
 * for each phase class, two of the phases own screen nodes, and the screen for chosen locations
 * owns a cell node, so the whole tree lives exactly as long as the root. Callers walk down by
 * reference and ask the last node for an element's string, made from that node's own base and a
 * fixed suffix. Code that knows a phase only as a BasePhase can search its screens by groupID
 * instead. The one setter, for the location cell, is reached through the non-const accessors.
 */
#pragma once
// The accessibility identifiers of the detection window, its phases, their screens and controls:
// one tree of small nodes built once with the module identifier and reached through
// DuplicatesDetectionWorkflowModule::accessibility(). Each phase exposes its node; the window layer
// sets the identifiers on its views (a screen's groupID marks the screen's root view as a group).
//
// Every identifier is the node's base identifier, ".", and the element's name, computed on each
// read. Fixed when built, except the location cell of the some-locations screen, which the window
// may replace (main thread only).

#include <string>
#include <string_view>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowModule.h"
#include "SpecificTools/Sources/Accessibility/BaseAccessibilityContainer.h"

namespace quorin {

// The class is nested in the module class but defined here, so code that calls into the tree must
// include this header; the module's header alone is enough only to name the type.
class DuplicatesDetectionWorkflowModule::Accessibility final : public AccessibilityNode {
public:
    static constexpr const char* kRuntimeName = "DuplicatesDetectionWorkflowModule_Accessibility";

    class BasePhase : public AccessibilityNode {
    public:
        static constexpr const char* kRuntimeName = "DuplicatesDetectionWorkflowModule_Accessibility_BasePhase";

        class BaseScreen : public AccessibilityNode {
        public:
            // Spelled with dots, while the other runtime names in this tree use underscores. Keep
            // the exact text, since it cannot be derived from the class name.
            static constexpr const char* kRuntimeName =
                "DuplicatesDetectionWorkflow.DuplicatesDetectionWorkflowModule.Accessibility.BasePhase.BaseScreen";
            using AccessibilityNode::AccessibilityNode;
            // Returns a reference into the node, so it is valid only while the node exists. The
            // element accessors return new strings instead.
            const std::string& groupID() const { return baseIdentifier(); }
        };

        using AccessibilityNode::AccessibilityNode;
        // screens() gives out raw pointers to screens stored inside the phase, so a phase must
        // stay one object at one address. Declaring the copy operations deleted also keeps the
        // compiler from generating moves.
        BasePhase(const BasePhase&) = delete;
        BasePhase& operator=(const BasePhase&) = delete;

        // The phase's screen nodes; only the loading-state and location-selection phases list
        // screens, asking another phase is a programming error that stops the program.
        virtual std::vector<const BaseScreen*> screens() const;
        // The first of screens() whose groupID is exactly `groupID`; null when none is.
        const BaseScreen* screen(std::string_view groupID) const;
    };

    class LoadingStatePhase final : public BasePhase {
    public:
        static constexpr const char* kRuntimeName = "DuplicatesDetectionWorkflowModule_Accessibility_LoadingStatePhase";

        class Screen final : public BaseScreen {
        public:
            static constexpr const char* kRuntimeName = "DuplicatesDetectionWorkflowModule_Accessibility_LoadingStatePhaseScreen";
            using BaseScreen::BaseScreen;
            // With the base "a.b" this returns "a.b.logo.image-view". The dot inside the suffix is
            // part of the element's name and does not stand for a further node.
            std::string logoImageView() const { return identifier("logo.image-view"); }
            std::string addScanLocationsButton() const { return identifier("add-scan-locations.button"); }
            std::string hintLabel() const { return identifier("hint.label"); }
        };

        // The no-argument screen() below would hide the inherited lookup by groupID, because a
        // name declared in a derived class hides the base overloads. The using-declaration keeps
        // both callable on this type.
        explicit LoadingStatePhase(std::string baseIdentifier);
        using BasePhase::screen;
        const Screen& screen() const { return screen_; }
        // Points at the member itself, so the result must not outlive the phase.
        std::vector<const BaseScreen*> screens() const override { return {&screen_}; }

    private:
        Screen screen_;
    };

    class LocationSelectionPhase final : public BasePhase {
    public:
        static constexpr const char* kRuntimeName = "DuplicatesDetectionWorkflowModule_Accessibility_LocationSelectionPhase";

        // No locations chosen yet.
        class NoneScreen final : public BaseScreen {
        public:
            static constexpr const char* kRuntimeName = "DuplicatesDetectionWorkflowModule_Accessibility_NoneLocationSelectionScreen";
            using BaseScreen::BaseScreen;
            // These three suffixes equal those of the loading screen. Only the base identifiers
            // given to the two screens keep the full strings apart.
            std::string logoImageView() const { return identifier("logo.image-view"); }
            std::string addScanLocationsButton() const { return identifier("add-scan-locations.button"); }
            std::string hintLabel() const { return identifier("hint.label"); }
        };

        // Locations chosen.
        class SomeScreen final : public BaseScreen {
        public:
            static constexpr const char* kRuntimeName = "DuplicatesDetectionWorkflowModule_Accessibility_SomeLocationSelectionScreen";

            // A node of its own, because its elements hang from the cell's base rather than from
            // the screen's. With the cell base "c", the remove button is "c.remove.button".
            class LocationCell final : public AccessibilityNode {
            public:
                static constexpr const char* kRuntimeName =
                    "DuplicatesDetectionWorkflowModule_Accessibility_SomeLocationSelectionScreen_LocationCell";
                using AccessibilityNode::AccessibilityNode;
                std::string label() const { return identifier("label"); }
                std::string imageView() const { return identifier("image-view"); }
                std::string removeButton() const { return identifier("remove.button"); }
            };

            explicit SomeScreen(std::string baseIdentifier);
            std::string addMoreScanLocationsButton() const { return identifier("add-more-scan-locations.button"); }
            std::string locationsTableView() const { return identifier("locations.table-view"); }
            std::string titleLabel() const { return identifier("title.label"); }
            std::string descriptionLabel() const { return identifier("description.label"); }
            // Camel case here, unlike the hyphenated suffixes around it. A lookup has to use this
            // exact spelling.
            std::string scanForDuplicatesButton() const { return identifier("scanForDuplicates.button"); }
            const LocationCell& locationCell() const { return locationCell_; }
            // Assigns into the existing member, so references obtained earlier from locationCell()
            // stay valid and give the new cell's identifiers. Strings already returned keep the
            // old text.
            void setLocationCell(LocationCell cell) { locationCell_ = std::move(cell); }

        private:
            LocationCell locationCell_;
        };

        explicit LocationSelectionPhase(std::string baseIdentifier);
        const NoneScreen& noneScreen() const { return noneScreen_; }
        const SomeScreen& someScreen() const { return someScreen_; }
        // Needed to reach setLocationCell(); through a const phase only the const overload above
        // is available.
        SomeScreen& someScreen() { return someScreen_; }
        // The order matters to the lookup by groupID, which takes the first match: were both
        // screens given the same base, the empty-list screen would be found.
        std::vector<const BaseScreen*> screens() const override { return {&noneScreen_, &someScreen_}; }

    private:
        NoneScreen noneScreen_;
        SomeScreen someScreen_;
    };

    // The phases whose nodes hold nothing but their base identifier.
    class ScanningProgressPhase final : public BasePhase {
    public:
        static constexpr const char* kRuntimeName = "DuplicatesDetectionWorkflowModule_Accessibility_ScanningProgressPhase";
        using BasePhase::BasePhase;
    };
    // It does not override screens(), so it has only the base behaviour and must not be asked for
    // its screens. The same holds for the other phases in this group.
    class ScanResultsPhase final : public BasePhase {
    public:
        static constexpr const char* kRuntimeName = "DuplicatesDetectionWorkflowModule_Accessibility_ScanResultsPhase";
        using BasePhase::BasePhase;
    };
    class CleaningProgressPhase final : public BasePhase {
    public:
        static constexpr const char* kRuntimeName = "DuplicatesDetectionWorkflowModule_Accessibility_CleaningProgressPhase";
        using BasePhase::BasePhase;
    };
    class CleanResultsPhase final : public BasePhase {
    public:
        static constexpr const char* kRuntimeName = "DuplicatesDetectionWorkflowModule_Accessibility_CleanResultsPhase";
        using BasePhase::BasePhase;
    };

    explicit Accessibility(std::string baseIdentifier);
    Accessibility(const Accessibility&) = delete;
    Accessibility& operator=(const Accessibility&) = delete;

    // Window-level elements hang directly from the root: with the base "w" this is "w.window",
    // with no phase part in between.
    std::string windowID() const { return identifier("window"); }
    std::string backButton() const { return identifier("back.button"); }
    std::string achievementsButton() const { return identifier("achievements.button"); }

    const LoadingStatePhase& loadingStatePhase() const { return loadingStatePhase_; }
    const LocationSelectionPhase& locationSelectionPhase() const { return locationSelectionPhase_; }
    // The only phase with a non-const accessor, since it is the only one with a part that can be
    // replaced. Changing the cell therefore needs a non-const root.
    LocationSelectionPhase& locationSelectionPhase() { return locationSelectionPhase_; }
    const ScanningProgressPhase& scanningProgressPhase() const { return scanningProgressPhase_; }
    const ScanResultsPhase& scanResultsPhase() const { return scanResultsPhase_; }
    const CleaningProgressPhase& cleaningProgressPhase() const { return cleaningProgressPhase_; }
    const CleanResultsPhase& cleanResultsPhase() const { return cleanResultsPhase_; }

private:
    // Members are constructed in this order, whatever the order of a constructor's initializer
    // list, and destroyed in reverse.
    LoadingStatePhase loadingStatePhase_;
    LocationSelectionPhase locationSelectionPhase_;
    ScanningProgressPhase scanningProgressPhase_;
    ScanResultsPhase scanResultsPhase_;
    CleaningProgressPhase cleaningProgressPhase_;
    CleanResultsPhase cleanResultsPhase_;
};

}  // namespace quorin
