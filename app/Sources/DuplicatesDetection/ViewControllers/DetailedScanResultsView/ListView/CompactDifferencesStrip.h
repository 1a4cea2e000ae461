#pragma once
// The compact differences strip: a group's displayable differences as a row of touching icons of
// one width (the strip's width shared out, kept within 26 to 34 points), in the order of
// stripDifferences(). The user picks one difference to highlight: a click selects an icon and
// writes the group's stored difference; with canResetSelection a click on the selected icon
// clears the strip's choice and leaves the group's alone. When the group is set, its stored
// difference is drawn selected only if shouldShowInitialSelection (the grid details page starts
// without).
//
// An icon that is not selected shows its selected image while hovered. On a selected row
// (emphasized background) the selected image is drawn white. With showYellowBackground the strip
// sits on a rounded yellow patch (the differences tip points at it).
//
// CompactDifferencesStrip is the state and drawing, shared by the list's painter
// (CompactDifferencesDelegate, no widget per row) and the grid details page's widget
// (CompactDifferencesControl). Main thread only.

#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QRect>

#include "FileServices/Sources/Differences/EquivalenceDifferenceBox.h"
#include "FileServices/Sources/Differences/EquivalenceDifferencesInfo.h"

class QPainter;

namespace quorin {
class EquivalenceViewModel;
}

namespace quorin::app {

// What the strip reads and writes of its group (a group view model's "differencesInfo" and
// "selectedDifference").
class DifferencesGroup {
public:
    virtual ~DifferencesGroup() = default;
    virtual EquivalenceDifferencesInfo differencesInfo() const = 0;
    virtual std::optional<EquivalenceDifferenceBox> selectedDifference() const = 0;
    virtual void setSelectedDifference(const std::optional<EquivalenceDifferenceBox>& difference) = 0;
};

// The group of a group view model (held strongly).
std::shared_ptr<DifferencesGroup> differencesGroupOf(std::shared_ptr<EquivalenceViewModel> viewModel);

class CompactDifferencesStrip {
public:
    static constexpr int kMinimumIconWidth = 26;
    static constexpr int kMaximumIconWidth = 34;
    static constexpr int kImageSide = 16;
    static constexpr int kYellowRadius = 3;
    static QColor yellowBackgroundColor() { return QColor::fromRgb(0xFEEE0B); }

    const std::shared_ptr<DifferencesGroup>& equivalence() const { return equivalence_; }
    // Rebuilds the icons and clears selectedDifference.
    void setEquivalence(std::shared_ptr<DifferencesGroup> equivalence);

    const std::vector<EquivalenceDifference>& differences() const { return differences_; }
    // The icon drawn selected.
    std::optional<int> selectedIndex() const { return selectedIndex_; }
    // The difference last chosen here (clicks only).
    std::optional<EquivalenceDifference> selectedDifference() const { return selectedDifference_; }

    bool shouldShowInitialSelection() const { return shouldShowInitialSelection_; }
    void setShouldShowInitialSelection(bool show) { shouldShowInitialSelection_ = show; }
    bool canResetSelection() const { return canResetSelection_; }
    void setCanResetSelection(bool can) { canResetSelection_ = can; }
    bool showYellowBackground() const { return showYellowBackground_; }
    void setShowYellowBackground(bool show) { showYellowBackground_ = show; }

    std::optional<int> hoveredIndex() const { return hoveredIndex_; }
    // Whether it changed.
    bool setHoveredIndex(std::optional<int> index);

    // A click on icon `index`.
    void click(int index);

    static int iconWidth(int stripWidth, int count);
    // The icons' rectangles within `bounds`, left to right, vertically centred.
    std::vector<QRect> iconRects(const QRect& bounds) const;
    std::optional<int> iconAt(const QRect& bounds, QPoint point) const;
    // The width the icons take at most (each at its widest).
    int preferredWidth() const { return static_cast<int>(differences_.size()) * kMaximumIconWidth; }

    // Whether icon `index` shows its selected image.
    bool showsSelectedImage(int index) const;
    // `emphasized`: the row behind is selected.
    void paint(QPainter& painter, const QRect& bounds, bool emphasized) const;
    void paintIcon(QPainter& painter, const QRect& rect, int index, bool emphasized) const;

private:
    std::shared_ptr<DifferencesGroup> equivalence_;
    std::vector<EquivalenceDifference> differences_;
    std::optional<int> selectedIndex_;
    std::optional<EquivalenceDifference> selectedDifference_;
    std::optional<int> hoveredIndex_;
    bool shouldShowInitialSelection_ = true;
    bool canResetSelection_ = false;
    bool showYellowBackground_ = false;
};

}  // namespace quorin::app
