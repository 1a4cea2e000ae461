#pragma once
// The differences strip as a widget, for the grid details page (the list paints it instead, see
// CompactDifferencesDelegate). Each icon is a child button with the difference's display title
// as tooltip and accessible name; the control itself takes focus: Left and Right move between
// icons, Space selects the focused one. A pick (click or Space) emits changeSelectedDifference.

#include <memory>
#include <vector>

#include <QWidget>

#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/CompactDifferencesStrip.h"

class QAbstractButton;

namespace quorin::app {

class CompactDifferencesControl final : public QWidget {
    Q_OBJECT
public:
    explicit CompactDifferencesControl(QWidget* parent = nullptr);
    ~CompactDifferencesControl() override;

    const CompactDifferencesStrip& strip() const { return strip_; }
    const std::shared_ptr<DifferencesGroup>& equivalence() const { return strip_.equivalence(); }
    void setEquivalence(std::shared_ptr<DifferencesGroup> equivalence);
    std::optional<EquivalenceDifference> selectedDifference() const { return strip_.selectedDifference(); }

    bool shouldShowInitialSelection() const { return strip_.shouldShowInitialSelection(); }
    void setShouldShowInitialSelection(bool show) { strip_.setShouldShowInitialSelection(show); }
    bool canResetSelection() const { return strip_.canResetSelection(); }
    void setCanResetSelection(bool can) { strip_.setCanResetSelection(can); }
    bool showYellowBackground() const { return strip_.showYellowBackground(); }
    void setShowYellowBackground(bool show);
    // Whether the row behind is selected (the selected image turns white).
    bool emphasized() const { return emphasized_; }
    void setEmphasized(bool emphasized);

    const std::vector<QAbstractButton*>& iconButtons() const { return buttons_; }
    // The icon Left, Right and Space act on.
    int focusedIcon() const { return focusedIcon_; }

    QSize sizeHint() const override;

signals:
    void changeSelectedDifference();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class DifferenceIconButton;
    void rebuildButtons();
    void placeButtons();
    void iconClicked(int index);
    void hoverChanged(int index, bool inside);

    CompactDifferencesStrip strip_;
    std::vector<QAbstractButton*> buttons_;
    int focusedIcon_ = 0;
    bool emphasized_ = false;
};

}  // namespace quorin::app
