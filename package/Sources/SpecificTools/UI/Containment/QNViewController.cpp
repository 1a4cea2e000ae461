/*
 * Manages a lazily made view, its appearance callbacks, child controllers and sheets. The
 * controller filters its view's show and hide events: each change calls the "will" hook at once
 * and leaves the "did" hook to a queued call, or to the opposite event if that comes first. Parent
 * and child, and presenter and presented, point at each other with plain pointers, so both sides
 * are updated together when a link is made or broken, also in the destructor.
 */
#include "SpecificTools/UI/Containment/QNViewController.h"

#include <QDialog>
#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace quorin {

namespace {

constexpr const char* kControllerProperty = "quorinViewController";

}  // namespace

QNViewController::QNViewController(QObject* parent) : QObject(parent) {}

QNViewController::~QNViewController() {
    // Iterates over a copy, since each dismissal erases from presented_.
    for (auto* presented : std::vector(presented_)) dismissViewController(presented);
    // Leaves the presenter's list, which would otherwise keep a dangling pointer.
    if (presenting_) {
        auto& list = presenting_->presented_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    detachFromParent();
    // The children are deleted later, by the QObject destructor, when children_ no longer exists.
    // With parent_ null, their own destructors do not reach for it.
    for (auto* child : children_) child->parent_ = nullptr;
    // A view that lives in another's tree is deleted with that tree; a window of its own goes now.
    if (view_ && !view_->parentWidget()) delete view_.data();
    if (sheet_) sheet_->deleteLater();
}

QWidget* QNViewController::view() {
    if (!view_) {
        // Stored before viewDidLoad runs, so a call to view() from there returns this widget
        // instead of making another.
        view_ = makeView();
        view_->setProperty(kControllerProperty, QVariant::fromValue<QObject*>(this));
        view_->installEventFilter(this);
        viewDidLoad();
    }
    return view_;
}

QWidget* QNViewController::makeView() { return new QWidget; }

QNViewController* QNViewController::controllerOf(const QWidget* view) {
    // Walks up from the widget itself, so the nearest enclosing controller wins.
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        if (auto* controller = qobject_cast<QNViewController*>(w->property(kControllerProperty).value<QObject*>())) return controller;
    }
    return nullptr;
}

bool QNViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_) return false;
    if (event->type() == QEvent::Show && (appearance_ == Appearance::disappeared || appearance_ == Appearance::disappearing)) {
        // Show, hide, show within one turn gives will-appear, did-appear, will-disappear,
        // did-disappear, will-appear; the queued call then delivers the last did-appear.
        if (appearance_ == Appearance::disappearing) finishTransition();
        appearance_ = Appearance::appearing;
        viewWillAppear();
    } else if (event->type() == QEvent::Hide && (appearance_ == Appearance::appeared || appearance_ == Appearance::appearing)) {
        if (appearance_ == Appearance::appearing) finishTransition();
        appearance_ = Appearance::disappearing;
        viewWillDisappear();
    } else {
        return false;
    }
    // At most one call is queued at a time, and it finishes whatever state it finds. Qt drops it
    // if the controller is destroyed first.
    if (!std::exchange(transitionPosted_, true)) {
        QMetaObject::invokeMethod(this, [this] {
            transitionPosted_ = false;
            finishTransition();
        }, Qt::QueuedConnection);
    }
    return false;
}

void QNViewController::finishTransition() {
    if (appearance_ == Appearance::appearing) {
        // The state settles before the hook runs, so a hook that hides the view starts a new
        // transition.
        appearance_ = Appearance::appeared;
        viewDidAppear();
    } else if (appearance_ == Appearance::disappearing) {
        appearance_ = Appearance::disappeared;
        viewDidDisappear();
    }
}

void QNViewController::addChildViewController(QNViewController* child) { insertChildViewController(child, children_.size()); }

void QNViewController::insertChildViewController(QNViewController* child, std::size_t index) {
    if (!child || child == this) return;
    // Detaching first lets a child move within the same parent; the index then counts the list
    // without it.
    child->detachFromParent();
    child->setParent(this);
    child->parent_ = this;
    // Adding A again to [A, B] passes index 2; after the detach the list is [B], so the index is
    // clamped to 1 and gives [B, A].
    children_.insert(children_.begin() + std::ptrdiff_t(std::min(index, children_.size())), child);
}

void QNViewController::removeChildViewController(std::size_t index) {
    if (index >= children_.size()) return;
    QNViewController* child = children_[index];
    children_.erase(children_.begin() + std::ptrdiff_t(index));
    // Cleared now, so the child's destructor finds no parent to detach from.
    child->parent_ = nullptr;
    if (child->view_) child->view_->hide();
    child->deleteLater();
}

void QNViewController::removeFromParentViewController() { detachFromParent(); }

void QNViewController::detachFromParent() {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
}

void QNViewController::presentAsSheet(QNViewController* controller) {
    // A controller has one presenter at a time; presenting it again before its dismissal does
    // nothing.
    if (!controller || controller->presenting_) return;
    auto* sheet = new QDialog(view()->window());
    sheet->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller->view());
    controller->sheet_ = sheet;
    controller->presenting_ = this;
    presented_.push_back(controller);
    // Answered from outside (Escape, the window closing): the presenter lets it go.
    connect(sheet, &QDialog::finished, controller, [this, controller] {
        if (controller->presenting_ == this) dismissViewController(controller);
    });
    sheet->open();
}

void QNViewController::dismissViewController(QNViewController* controller) {
    auto found = std::find(presented_.begin(), presented_.end(), controller);
    if (found == presented_.end()) return;
    presented_.erase(found);
    // Cleared before done(), whose finished signal runs the handler from presentAsSheet: that
    // handler then sees the dismissal is under way and stops.
    controller->presenting_ = nullptr;
    if (QPointer<QDialog> sheet = std::exchange(controller->sheet_, nullptr)) {
        // The view goes back to its controller, which may present it again.
        if (controller->view_) controller->view_->setParent(nullptr);
        if (sheet->isVisible()) sheet->done(QDialog::Rejected);
        sheet->deleteLater();
    }
}

}  // namespace quorin
