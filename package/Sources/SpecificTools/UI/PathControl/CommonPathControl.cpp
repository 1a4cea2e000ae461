/*
 * Shows a path as cells and sorts mouse input between itself and its surroundings. Layout, size
 * hints, painting and hit testing all read cells_, and pathLayout is worked out afresh from the
 * current rectangle and font, so a click is tested against the places paintEvent draws. Presses go
 * through clicks_ to decide whether the control keeps them; context-menu requests are recorded and
 * then forwarded.
 */
#include "SpecificTools/UI/PathControl/CommonPathControl.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "SpecificTools/UI/Images/FileIconCache.h"
#include "base/Sources/FileUrl.h"

namespace quorin {

CommonPathControl::CommonPathControl(QWidget* parent, std::shared_ptr<FileIconCache> icons)
    : QWidget(parent), painter_(std::move(icons)) {
    setAttribute(Qt::WA_MouseTracking, false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

CommonPathControl::~CommonPathControl() = default;

void CommonPathControl::setPathComponentCells(PathComponentCells cells) {
    // rightClicked_ holds its own copy of a cell, so replacing the cells leaves it valid and
    // unchanged.
    cells_ = std::move(cells);
    setAccessibleName(displayedPath(cells_));
    updateGeometry();
    update();
}

void CommonPathControl::setNamedImages(const NamedImages* images) {
    painter_.setNamedImages(images);
    updateGeometry();
    update();
}

// The namespace is spelled out because the member pathComponentCells() hides the free function.
// Going through the virtual setter lets a subclass's override see locations too.
void CommonPathControl::setURL(const FileUrl& url) { setPathComponentCells(quorin::pathComponentCells(url)); }

void CommonPathControl::setRightClickedPathComponentCell(std::optional<PathComponentCell> cell) { rightClicked_ = std::move(cell); }

PathComponentsLayout CommonPathControl::pathLayout() const { return painter_.layout(cells_, QRectF(rect()), font()); }

std::optional<std::size_t> CommonPathControl::componentAt(QPointF point) const {
    return PathComponentsPainter::componentAt(pathLayout(), point);
}

QAbstractScrollArea* CommonPathControl::enclosingScrollArea() const {
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(ancestor);
        // An area that holds the control outside its viewport is passed over, and the search goes
        // on outwards.
        if (area && area->viewport() && area->viewport()->isAncestorOf(this)) return area;
    }
    return nullptr;
}

QSize CommonPathControl::sizeHint() const {
    const QSizeF natural = painter_.sizeHint(cells_, font());
    // Rounded up so that a fraction is not cut off: 17.2 becomes 18. The font's height is the
    // least, so a control without cells still keeps a line's height.
    return QSize(int(std::ceil(natural.width())), int(std::ceil(std::max(natural.height(), double(fontMetrics().height())))));
}

// No minimum width: a layout may make the control narrower than its path.
QSize CommonPathControl::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

bool CommonPathControl::event(QEvent* event) {
    // Whatever the context-menu policy says: the control's own menu never opens.
    if (event->type() == QEvent::ContextMenu) {
        menuRequested(*static_cast<QContextMenuEvent*>(event));
        // Accepting, together with returning true, stops Qt from offering the same request to the
        // parent widgets after it was forwarded.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void CommonPathControl::menuRequested(QContextMenuEvent& event) {
    if (event.reason() == QContextMenuEvent::Mouse) {
        const auto index = componentAt(event.pos());
        setRightClickedPathComponentCell(index ? std::optional(cells_[*index]) : std::nullopt);
    } else {
        // A keyboard request points at no cell.
        setRightClickedPathComponentCell(std::nullopt);
    }
    // sendEvent delivers at once, so the cell is recorded before this point for a menu handler to
    // read.
    QAbstractScrollArea* area = enclosingScrollArea();
    if (!area) return;
    QWidget* viewport = area->viewport();
    QContextMenuEvent forwarded(event.reason(), mapTo(viewport, event.pos()), event.globalPos(), event.modifiers());
    QCoreApplication::sendEvent(viewport, &forwarded);
}

void CommonPathControl::mousePressEvent(QMouseEvent* event) {
    if (clicks_.count(*event) == 1) {
        event->ignore();
        return;
    }
    // The second press of a double click: the double-click event that follows acts on it.
    event->accept();
}

void CommonPathControl::mouseDoubleClickEvent(QMouseEvent* event) {
    // The count is not used here, but the call keeps clicks_ up to date, so a quick third press
    // nearby counts 3 and is accepted.
    clicks_.count(*event);
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    if (const auto index = componentAt(event->position())) emit doubleAction(cells_[*index]);
}

void CommonPathControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter_.paint(painter, pathLayout(), cells_, font(), palette().color(QPalette::WindowText));
}

void CommonPathControl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // The cache may be shared, and emptying it makes later paints ask for the icons anew. A
        // font change leaves the icons alone but alters the measurements, hence updateGeometry
        // there.
        if (painter_.icons()) painter_.icons()->clear();
        update();
    } else if (event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

}  // namespace quorin
