#pragma once
// SelectionStrategyButton: the top bar's "Select Duplicates ▾" (or "Select Similars ▾") button.
// Its title is drawn in 0x2186F3 and, while the pointer is over it, white on a 0x2186F3 bezel with
// corners of radius 4. A press (or Space) opens its menu of the bound strategies just below it;
// the button reports a choice (strategyChosen) only while its window is visible, so a choice that
// lands after the window went away applies nothing.
//
// The menu lists the strategies as every strategy menu does, with the header and the separator,
// but is filled here and not by refreshMenu: no shortcuts, no check marks, and manual shows when
// it is offered. Every assignment of strategies or isForSimilars renews the title and, while
// strategies are bound, the menu.

#include <optional>
#include <vector>

#include <QMenu>

#include "FileModel/Sources/Selection/SelectionStrategyBox.h"
#include "SpecificTools/UI/Buttons/RecessedButton.h"

namespace quorin::app {

class SelectionStrategyButton final : public RecessedButton {
    Q_OBJECT
public:
    static constexpr QRgb kTintColor = 0x2186F3;
    static constexpr double kBezelRadius = 4;
    static constexpr double kTitlePoints = 11;

    explicit SelectionStrategyButton(QWidget* parent = nullptr);

    const std::optional<std::vector<SelectionStrategyBox::Ptr>>& strategies() const { return strategies_; }
    void setStrategies(std::optional<std::vector<SelectionStrategyBox::Ptr>> strategies);
    bool isForSimilars() const { return isForSimilars_; }
    void setIsForSimilars(bool forSimilars);
    const SelectionStrategyBox::Ptr& selectedStrategy() const { return selectedStrategy_; }
    QMenu& strategiesMenu() { return strategiesMenu_; }

    // What a menu entry does when chosen.
    void selectStrategy(QAction& item);
    // Where the menu opens, in the button's coordinates.
    QPoint menuOrigin() const { return QPoint(0, height() + 3); }

    QSize sizeHint() const override;

signals:
    void strategyChosen(quorin::SelectionStrategyBox::Ptr strategy);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hoverChanged(bool hovered) override;

private:
    void updateTitle();
    void rebuildMenu(const std::vector<SelectionStrategyBox::Ptr>& strategies);
    void openMenu();

    std::optional<std::vector<SelectionStrategyBox::Ptr>> strategies_;
    bool isForSimilars_ = false;
    SelectionStrategyBox::Ptr selectedStrategy_;
    QMenu strategiesMenu_;
};

}  // namespace quorin::app
