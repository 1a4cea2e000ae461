/*
 * Hosts a CompactDifferencesStrip in a widget: the strip keeps the selection and hover state and
 * draws the icons, while the child buttons supply mouse events, tooltips and accessible names.
 * Setting a group rebuilds the buttons, one per difference, so a button's index is also its index
 * in strip_.differences(). Clicks and the Space key both end in iconClicked, which updates the
 * strip before the signal goes out. The control paints only what lies under the buttons, the
 * yellow patch and the focus frame.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/CompactDifferencesControl.h"

#include <algorithm>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/DifferenceMetaInfo.h"

namespace quorin::app {

// One icon: drawn by the strip, so the list's painter and this widget look the same.
class DifferenceIconButton final : public QAbstractButton {
public:
    // The index is fixed for the button's life, because rebuildButtons replaces the buttons
    // whenever the differences change. NoFocus keeps keyboard focus on the control, whose
    // keyPressEvent handles the arrows and Space for the whole row.
    DifferenceIconButton(CompactDifferencesControl& control, int index) : QAbstractButton(&control), control_(control), index_(index) {
        setFocusPolicy(Qt::NoFocus);
        const auto title = differenceDisplayTitle(control.strip_.differences()[static_cast<std::size_t>(index)]);
        setToolTip(title);
        setAccessibleName(title);
        connect(this, &QAbstractButton::clicked, &control, [this] { control_.iconClicked(index_); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        control_.strip_.paintIcon(painter, rect(), index_, control_.emphasized_);
    }
    void enterEvent(QEnterEvent* event) override {
        control_.hoverChanged(index_, true);
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        control_.hoverChanged(index_, false);
        QAbstractButton::leaveEvent(event);
    }

private:
    CompactDifferencesControl& control_;
    int index_;
};

// The strip has no group and no differences yet, so this leaves the control with zero buttons
// until setEquivalence is called.
CompactDifferencesControl::CompactDifferencesControl(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    rebuildButtons();
}

CompactDifferencesControl::~CompactDifferencesControl() = default;

void CompactDifferencesControl::setEquivalence(std::shared_ptr<DifferencesGroup> equivalence) {
    strip_.setEquivalence(std::move(equivalence));
    rebuildButtons();
}

void CompactDifferencesControl::setShowYellowBackground(bool show) {
    strip_.setShowYellowBackground(show);
    update();
}

// Emphasis changes only how selected images are drawn, so repainting the buttons is enough.
void CompactDifferencesControl::setEmphasized(bool emphasized) {
    emphasized_ = emphasized;
    for (auto* button : buttons_) button->update();
}

// Run after each change of group. Old buttons are deleted at once, and the keyboard position
// restarts at the strip's selected icon, or at 0 when nothing is selected.
void CompactDifferencesControl::rebuildButtons() {
    for (auto* button : buttons_) delete button;
    buttons_.clear();
    for (int i = 0; i < static_cast<int>(strip_.differences().size()); ++i) {
        auto* button = new DifferenceIconButton(*this, i);
        // A child created after its parent is already on screen stays hidden until it is shown
        // explicitly.
        button->show();
        buttons_.push_back(button);
    }
    focusedIcon_ = strip_.selectedIndex().value_or(0);
    placeButtons();
    // sizeHint depends on the number of icons, so the surrounding layout has to be told to ask
    // again.
    updateGeometry();
    update();
}

void CompactDifferencesControl::placeButtons() {
    const auto rects = strip_.iconRects(rect());
    for (std::size_t i = 0; i < rects.size() && i < buttons_.size(); ++i) buttons_[i]->setGeometry(rects[i]);
}

// Asks for each icon at its widest: three differences give 3 * 34 = 102 by 16 + 4 = 20. The fixed
// vertical policy holds the height at that value.
QSize CompactDifferencesControl::sizeHint() const {
    return {strip_.preferredWidth(), CompactDifferencesStrip::kImageSide + 4};
}

void CompactDifferencesControl::iconClicked(int index) {
    strip_.click(index);
    // Moves the keyboard position to the clicked icon, so that Left and Right carry on from there.
    focusedIcon_ = index;
    for (auto* button : buttons_) button->update();
    update();
    // Emitted last, so that a listener reading selectedDifference() gets the new choice, or none
    // if the click cleared it.
    emit changeSelectedDifference();
}

void CompactDifferencesControl::hoverChanged(int index, bool inside) {
    if (inside) strip_.setHoveredIndex(index);
    else if (strip_.hoveredIndex() == index) strip_.setHoveredIndex(std::nullopt);
    buttons_.at(static_cast<std::size_t>(index))->update();
}

void CompactDifferencesControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (strip_.showYellowBackground()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(CompactDifferencesStrip::yellowBackgroundColor());
        painter.drawRoundedRect(QRectF(rect()), CompactDifferencesStrip::kYellowRadius, CompactDifferencesStrip::kYellowRadius);
    }
    // The bounds test matters before the first group is set: focusedIcon_ is 0 while buttons_ is
    // empty.
    if (hasFocus() && focusedIcon_ < static_cast<int>(buttons_.size())) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = buttons_[static_cast<std::size_t>(focusedIcon_)]->geometry().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void CompactDifferencesControl::resizeEvent(QResizeEvent* event) {
    placeButtons();
    QWidget::resizeEvent(event);
}

void CompactDifferencesControl::keyPressEvent(QKeyEvent* event) {
    const int count = static_cast<int>(buttons_.size());
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int step = event->key() == Qt::Key_Left ? -1 : 1;
        // Stops at the ends instead of wrapping: with three icons, Right on icon 2 gives clamp(3,
        // 0, 2) = 2. The inner max keeps the upper bound at 0 when there are no icons, as clamp
        // needs low <= high. Moving selects nothing; that takes Space.
        focusedIcon_ = std::clamp(focusedIcon_ + step, 0, std::max(0, count - 1));
        update();
        event->accept();
        return;
    }
    case Qt::Key_Space:
        if (focusedIcon_ < count) iconClicked(focusedIcon_);
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

}  // namespace quorin::app
