/*
 * Draws a pop-up button by hand and keeps its title, item list and menu in step. The menu's
 * actions and callers both select through selectItem(), which rebuilds the title and reports real
 * changes. Mouse and keys meet in showMenu(), which sets the highlight; the menu's aboutToHide
 * clears it. Painting and the size hint share the same margins and arrow size.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/QNPopUpButton.h"

#include <qdrawutil.h>
#include <QPainter>
#include <QPixmap>

#include "SpecificTools/UI/Images/NamedImages.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/PopUpMenuKeys.h"

namespace quorin {

namespace {
constexpr int kTitleLeft = 12, kTitleToArrow = 6, kArrowRight = 8, kTitleTop = 3, kTitleBottom = 5;
}

// The images are held by reference, so they must outlive the button.
QNPopUpButton::QNPopUpButton(const NamedImages& images, QWidget* parent) : QWidget(parent), images_(images), menu_(this) {
    setObjectName(QStringLiteral("selectPopUpButton"));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    connect(&menu_, &QMenu::aboutToHide, this, [this] { setHighlighted(false); });
}

void QNPopUpButton::setTitle(const QString& title) {
    title_ = title;
    setAccessibleName(title);
    updateGeometry();
    update();
}

// Replaces the list and selects the first item, or -1 for an empty list, without emitting
// selectionChanged. Clearing the menu deletes its old actions, and their connections with the old
// indexes go too.
void QNPopUpButton::setItems(const QStringList& items) {
    items_ = items;
    menu_.clear();
    for (int i = 0; i < items.size(); ++i) {
        connect(menu_.addAction(items[i]), &QAction::triggered, this, [this, i] { selectItem(i); });
    }
    selected_ = items.isEmpty() ? -1 : 0;
    synchronizeTitleAndSelectedItem();
}

void QNPopUpButton::selectItem(int index) {
    // -1 is allowed and means no selection, which empties the title; other indexes outside the
    // list are ignored.
    if (index < -1 || index >= items_.size()) return;
    const bool change = index != selected_;
    selected_ = index;
    // Runs even for the same index, so a title set through setTitle() is replaced by any valid
    // selection.
    synchronizeTitleAndSelectedItem();
    if (change) emit selectionChanged(index);
}

void QNPopUpButton::synchronizeTitleAndSelectedItem() {
    const QString item = selected_ >= 0 ? items_[selected_] : QString();
    setTitle(item.isEmpty() ? QString() : tr("Select %1").arg(item));
}

void QNPopUpButton::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    update();
}

QSize QNPopUpButton::arrowSize() const {
    const auto arrow = images_.image("SelectButtonArrow");
    return arrow ? arrow->pointSize : QSize(8, 5);
}

QRect QNPopUpButton::titleRect() const {
    // With a width of 150, a height of 24 and an 8 x 5 arrow, the title gets 150 - 12 - 6 - 8 - 8
    // = 116 by 16. The limits at 0 keep a very small button from giving a negative size.
    return QRect(kTitleLeft, kTitleTop, std::max(0, width() - kTitleLeft - kTitleToArrow - arrowSize().width() - kArrowRight),
                 std::max(0, height() - kTitleTop - kTitleBottom));
}

QRect QNPopUpButton::arrowRect() const {
    const QSize size = arrowSize();
    const QRect title = titleRect();
    QRect arrow(QPoint(width() - kArrowRight - size.width(), 0), size);
    arrow.moveCenter(QPoint(arrow.center().x(), title.center().y() + 1));
    return arrow;
}

QSize QNPopUpButton::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    // The inverse of titleRect(): at this width the title gets exactly its own text advance.
    return QSize(kTitleLeft + metrics.horizontalAdvance(title_) + kTitleToArrow + arrowSize().width() + kArrowRight,
                 kTitleTop + metrics.height() + kTitleBottom);
}

void QNPopUpButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double ratio = devicePixelRatioF();
    if (const auto background = images_.image("SelectButtonBackground", ratio)) {
        painter.setOpacity(backgroundAlpha());
        // The caps keep the rounded ends round however wide the title makes the button.
        const QPixmap picture = QPixmap::fromImage(background->image);
        qDrawBorderPixmap(&painter, rect(), background->capInsets, picture, QRect(QPoint(0, 0), picture.deviceIndependentSize().toSize()),
                          background->capInsets);
        // Only the background dims; the arrow and title are drawn at full opacity.
        painter.setOpacity(1);
    }
    if (const auto arrow = images_.image("SelectButtonArrow", ratio)) {
        QImage tinted = arrow->image;
        if (arrow->isTemplate) {
            // A template is a shape: it takes the title's colour.
            QPainter tint(&tinted);
            // SourceIn keeps the alpha of the arrow and replaces its colour. The painting goes to
            // a local copy, so the image from the store keeps its own colours.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(QRect(QPoint(0, 0), tinted.size()), Qt::white);
        }
        painter.drawImage(QRectF(arrowRect()), tinted);
    }
    painter.setPen(Qt::white);
    painter.drawText(titleRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
}

void QNPopUpButton::showMenu() {
    if (items_.isEmpty()) return;
    setHighlighted(true);
    // popup() returns at once, so the highlight has to last until the menu hides.
    menu_.popup(mapToGlobal(QPoint(0, height())));
}

void QNPopUpButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    event->accept();
    showMenu();
}

// Nothing to undo here: the highlight belongs to the menu's lifetime, not to the mouse button's.
void QNPopUpButton::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void QNPopUpButton::keyPressEvent(QKeyEvent* event) {
    if (!takePopUpMenuKey(*event, [this] { showMenu(); })) QWidget::keyPressEvent(event);
}

}  // namespace quorin
