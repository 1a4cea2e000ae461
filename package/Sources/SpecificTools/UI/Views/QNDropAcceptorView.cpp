/*
 * Steers a window's drag events to drop zones that Qt itself would skip. A view registers with its
 * window's filter when it is shown; the filter sees drag events before the window does, looks up
 * the view under the point and calls dragEntered, dragExited or performDrop on it, or lets the
 * window have the event. Either a view or the window holds the drag at one time, and a handover
 * during a move tells the side that loses it. The views pass what they hear on to their delegate.
 */
#include "SpecificTools/UI/Views/QNDropAcceptorView.h"

#include <QCoreApplication>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QPointer>
#include <QWindow>

#include <algorithm>

#include "SpecificTools/UI/Views/DroppedFileUrls.h"

namespace quorin {

namespace {

// One per window: hands the drags over an acceptor's rectangle to it, and the rest to the window.
class DropAcceptorRouter final : public QObject {
public:
    static DropAcceptorRouter& of(QWindow& window) {
        if (auto* router = window.findChild<DropAcceptorRouter*>(QString(), Qt::FindDirectChildrenOnly)) return *router;
        return *new DropAcceptorRouter(window);
    }

    void add(QNDropAcceptorView& view) {
        // Views come here at every show, so one already listed keeps its place in the stacking
        // order. Entries of destroyed views have turned null and are dropped first.
        prune();
        if (std::find(views_.begin(), views_.end(), &view) == views_.end()) views_.emplace_back(&view);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Lets through the leave that leaveWindowTarget sends. By then current_ is null and
        // windowHasDrag_ false, so dragLeft would return true and the window would not see it.
        if (forwarding_) return false;
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: return dragMoved(static_cast<QDragMoveEvent&>(*event));
            case QEvent::DragLeave: return dragLeft();
            case QEvent::Drop: return dropped(static_cast<QDropEvent&>(*event));
            default: return false;
        }
    }

private:
    explicit DropAcceptorRouter(QWindow& window) : QObject(&window), window_(window) { window.installEventFilter(this); }

    void prune() {
        views_.erase(std::remove_if(views_.begin(), views_.end(), [](const auto& v) { return !v; }), views_.end());
    }

    QNDropAcceptorView* viewAt(QPointF windowPoint) {
        prune();
        // The one added last lies on top of the others, as a view made later does.
        for (auto it = views_.rbegin(); it != views_.rend(); ++it) {
            QNDropAcceptorView* view = *it;
            // A view moved to another window may still be listed here; its window handle tells.
            if (!view->acceptsDrags() || view->window()->windowHandle() != &window_) continue;
            const QPoint local = view->mapFrom(view->window(), windowPoint.toPoint());
            if (view->rect().contains(local)) return view;
        }
        return nullptr;
    }

    // The window's own handling of a drag it no longer sees.
    void leaveWindowTarget() {
        if (!windowHasDrag_) return;
        windowHasDrag_ = false;
        QDragLeaveEvent leave;
        forwarding_ = true;
        QCoreApplication::sendEvent(&window_, &leave);
        forwarding_ = false;
    }

    bool dragMoved(QDragMoveEvent& event) {
        QNDropAcceptorView* view = viewAt(event.position());
        // Also taken when the current view was disabled or hidden in mid-drag, as viewAt then no
        // longer returns it. current_ is cleared before the view's delegate hears of the exit.
        if (current_ && current_ != view) {
            QPointer<QNDropAcceptorView> left = std::exchange(current_, nullptr);
            left->dragExited();
        }
        if (!view) {
            windowHasDrag_ = true;
            return false;
        }
        Qt::DropAction action = Qt::IgnoreAction;
        // The view is asked once per entry; later moves over it repeat the stored action_, so an
        // entry and nine moves cost one dragEntered.
        if (current_ != view) {
            leaveWindowTarget();
            current_ = view;
            action = view->dragEntered(*event.mimeData());
            action_ = action;
        } else {
            action = action_;
        }
        event.setDropAction(action);
        action == Qt::IgnoreAction ? event.ignore() : event.accept();
        return true;
    }

    bool dragLeft() {
        if (current_) {
            QPointer<QNDropAcceptorView> left = std::exchange(current_, nullptr);
            left->dragExited();
        }
        // Swallowed unless the window had the drag: otherwise the window never got it or was
        // already sent a leave.
        const bool windowHad = std::exchange(windowHasDrag_, false);
        return !windowHad;
    }

    bool dropped(QDropEvent& event) {
        QPointer<QNDropAcceptorView> view = std::exchange(current_, nullptr);
        if (!view || !view->acceptsDrags()) {
            windowHasDrag_ = false;
            return false;
        }
        const bool accepted = view->performDrop(*event.mimeData());
        event.setDropAction(accepted ? Qt::CopyAction : Qt::IgnoreAction);
        accepted ? event.accept() : event.ignore();
        return true;
    }

    QWindow& window_;
    std::vector<QPointer<QNDropAcceptorView>> views_;
    QPointer<QNDropAcceptorView> current_;
    Qt::DropAction action_ = Qt::IgnoreAction;
    bool windowHasDrag_ = false;
    bool forwarding_ = false;
};

}  // namespace

QNDropAcceptorView::QNDropAcceptorView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

QNDropAcceptorView::~QNDropAcceptorView() = default;

bool QNDropAcceptorView::acceptsDrags() const { return isEnabled() && isVisible(); }

void QNDropAcceptorView::attachToWindow() {
    if (QWindow* window = this->window()->windowHandle()) DropAcceptorRouter::of(*window).add(*this);
}

void QNDropAcceptorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    attachToWindow();
}

void QNDropAcceptorView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The files go at once, but the delegate hears of the leaving when the filter next handles a
    // drag move or leave.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && !droppingURLs_.empty()) droppingURLs_.clear();
    if (event->type() == QEvent::ParentChange && isVisible()) attachToWindow();
}

std::vector<FileUrl> QNDropAcceptorView::acceptableURLs(const QMimeData& data) {
    auto urls = droppedFileUrls(data);
    if (auto delegate = delegate_.lock()) return delegate->acceptableDropURLs(*this, std::move(urls));
    return urls;
}

Qt::DropAction QNDropAcceptorView::dragEntered(const QMimeData& data) {
    auto urls = acceptableURLs(data);
    const Qt::DropAction action = urls.empty() ? Qt::IgnoreAction : Qt::CopyAction;
    // Stored before didEnterDragging, so the delegate can already read droppingURLs there.
    if (!urls.empty()) droppingURLs_ = std::move(urls);
    if (auto delegate = delegate_.lock()) delegate->didEnterDragging(*this);
    return action;
}

void QNDropAcceptorView::dragExited() {
    droppingURLs_.clear();
    if (auto delegate = delegate_.lock()) delegate->didLeaveDragging(*this);
}

bool QNDropAcceptorView::performDrop(const QMimeData& data) {
    // The drop's own data is filtered afresh, so the delegate may choose other files than at
    // entry. In an accepted drop droppingURLs still holds the entry's files during didDropURLs and
    // is empty by didPerformDragging.
    auto urls = acceptableURLs(data);
    const bool accepted = !urls.empty();
    auto delegate = delegate_.lock();
    if (accepted) {
        if (delegate) delegate->didDropURLs(*this, urls);
        droppingURLs_.clear();
    }
    if (delegate) delegate->didPerformDragging(*this);
    return accepted;
}

}  // namespace quorin
