/*
 * Shows a title button that opens a menu of strategies and reports the one chosen. Binding
 * strategies or switching between duplicates and similars renews the title and refills the menu
 * through a short-lived view model. Each strategy entry carries its strategy as action data;
 * triggering it leads to selectStrategy, which stores the choice and may emit it. Mouse and
 * keyboard both open the menu through openMenu.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/SelectionStrategyButton.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "SpecificTools/UI/Controls/QNFonts.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/SelectionStrategyMenuViewModel.h"

namespace quorin::app {

SelectionStrategyButton::SelectionStrategyButton(QWidget* parent) : RecessedButton(parent) {
    setFlat(true);
    setFont(systemFont(kTitlePoints, FontWeight::semibold));
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    updateTitle();
}

void SelectionStrategyButton::setStrategies(std::optional<std::vector<SelectionStrategyBox::Ptr>> strategies) {
    strategies_ = std::move(strategies);
    updateTitle();
    if (strategies_) rebuildMenu(*strategies_);
}

void SelectionStrategyButton::setIsForSimilars(bool forSimilars) {
    isForSimilars_ = forSimilars;
    updateTitle();
    // The menu's header names duplicates or similars too, so it has to be refilled along with the
    // title.
    if (strategies_) rebuildMenu(*strategies_);
}

void SelectionStrategyButton::updateTitle() {
    // The arrow is part of the text, so sizeHint measures it as well.
    setText(SelectionStrategyMenuViewModel::title(isForSimilars_) + QStringLiteral(" \u25BE"));
    updateGeometry();
    update();
}

void SelectionStrategyButton::rebuildMenu(const std::vector<SelectionStrategyBox::Ptr>& strategies) {
    // Deletes the entries of the previous fill, which the menu owns.
    strategiesMenu_.clear();
    SelectionStrategyMenuViewModel viewModel(strategyProviders(strategies), true, true, isForSimilars_);
    for (const auto& item : viewModel.menuItems()) {
        QAction* action = item.menuItem;
        // The view model deletes the actions it still owns when it goes out of scope at the end of
        // this method; the new parent keeps them alive.
        action->setParent(&strategiesMenu_);
        if (!item.isSeparator() && !item.isHeader && item.backingObject) {
            action->setData(QVariant::fromValue(item.backingObject->representedObject()));
            connect(action, &QAction::triggered, this, [this, action] { selectStrategy(*action); });
        }
        strategiesMenu_.addAction(action);
    }
}

void SelectionStrategyButton::selectStrategy(QAction& item) {
    const QVariant data = item.data();
    // An action without a strategy in its data yields null. The choice is stored even when the
    // window is hidden; only the signal depends on visibility.
    selectedStrategy_ = data.canConvert<SelectionStrategyBox::Ptr>() ? data.value<SelectionStrategyBox::Ptr>() : nullptr;
    if (window() && window()->isVisible()) emit strategyChosen(selectedStrategy_);
}

void SelectionStrategyButton::openMenu() { strategiesMenu_.popup(mapToGlobal(menuOrigin())); }

void SelectionStrategyButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return RecessedButton::mousePressEvent(event);
    // The press is the menu's: the button itself reports only a choice made there.
    event->accept();
    openMenu();
}

// The base class never saw the left press, so it must not get the matching release either.
void SelectionStrategyButton::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void SelectionStrategyButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        event->accept();
        openMenu();
        return;
    }
    RecessedButton::keyPressEvent(event);
}

void SelectionStrategyButton::hoverChanged(bool hovered) {
    RecessedButton::hoverChanged(hovered);
    update();
}

QSize SelectionStrategyButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // Adds 12 to the text width and 6 to its height, with a floor of 20: a font 13 high gives 20,
    // one 16 high gives 22.
    return QSize(metrics.horizontalAdvance(text()) + 12, std::max(metrics.height() + 6, 20));
}

void SelectionStrategyButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = QColor::fromRgb(kTintColor);
    if (isHovered()) {
        const QRectF bezel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(bezel, kBezelRadius, kBezelRadius);
        painter.fillPath(path, tint);
    }
    painter.setFont(font());
    // The hovered bezel is filled with the tint, so text in the tint would vanish on it.
    painter.setPen(isHovered() ? QColor(Qt::white) : tint);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace quorin::app
