// The circle view as assistive technologies see it: one "Diagram" element while the diagram
// shows, with one button per category. Frames are asked for on demand, so they follow the window
// without watching its moves.

#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNCircleBackgroundView.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QPointer>

namespace quorin {

namespace {

class DiagramElement;

// Keeps only a row index and asks the view for the label and frame on every query, so it holds no
// copy that could go stale. The index is tied to a position, not to a category, which is why the
// parent makes the items anew when the rows change.
class DiagramItem final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    DiagramItem(QNCircleBackgroundView* view, QAccessibleInterface* parent, std::size_t index) : view_(view), parent_(parent), index_(index) {}

    // With three rows, index 2 is valid and index 3 is not; an item made for a longer list turns
    // invalid once the list shrinks, and text() then returns an empty string.
    bool isValid() const override { return view_ && index_ < view_->diagramAccessibilityItems().size(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return parent_; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid()) return {};
        return view_->diagramAccessibilityItems()[index_].label;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return view_ ? view_->diagramAccessibilityItemFrame(index_).toRect() : QRect(); }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override { return {}; }
    // The cast matters because the result is a void pointer: the action interface is the second
    // base, so its address differs from that of the object, and a plain this would be read as the
    // wrong type.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    // Does nothing for other action names or once the view is gone.
    void doAction(const QString& name) override {
        if (name == pressAction() && view_) view_->accessibilitySimulateClickForDiagramItemWithIndex(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Clears itself when the view is destroyed, so a query that arrives later gets an empty
    // answer.
    QPointer<QNCircleBackgroundView> view_;
    // Not owned. The element deletes its items in its own destructor, so the parent outlives them.
    QAccessibleInterface* parent_;
    std::size_t index_;
};

// Groups the rows under one node and builds the items lazily, on the first child() call. The items
// belong to the QAccessible registry; this class keeps their ids and must delete them through it.
class DiagramElement final : public QAccessibleInterface {
public:
    DiagramElement(QNCircleBackgroundView* view, QAccessibleInterface* parent) : view_(view), parent_(parent) {}
    ~DiagramElement() override { dropItems(); }

    bool isValid() const override { return view_ != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    // Takes screen coordinates, as the item frames do. The first row in order wins where two
    // frames share an edge.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i) {
            if (QAccessibleInterface* item = child(i); item && item->rect().contains(x, y)) return item;
        }
        return nullptr;
    }
    QAccessibleInterface* parent() const override { return parent_; }
    QAccessibleInterface* child(int index) const override {
        if (!view_ || index < 0 || index >= childCount()) return nullptr;
        // Made again whenever the view's items changed.
        if (items_.size() != std::size_t(childCount()) || labels_ != labelsNow()) {
            // The comparison covers count and labels: going from rows A, B to A, C rebuilds both
            // items, while unchanged labels keep the same interfaces. A rebuild deletes the old
            // items, so pointers handed out earlier must not be used after it.
            dropItems();
            for (int i = 0; i < childCount(); ++i) {
                // child() is const in Qt's interface, but an item needs a non-const parent to
                // return, hence the cast.
                auto* item = new DiagramItem(view_, const_cast<DiagramElement*>(this), std::size_t(i));
                items_.push_back(QAccessible::registerAccessibleInterface(item));
            }
            labels_ = labelsNow();
        }
        return QAccessible::accessibleInterface(items_[std::size_t(index)]);
    }
    int childCount() const override { return view_ ? int(view_->diagramAccessibilityItems().size()) : 0; }
    // Goes through child(), so it may rebuild the items first. The argument is only compared, not
    // dereferenced.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i) {
            if (this->child(i) == child) return i;
        }
        return -1;
    }
    QString text(QAccessible::Text t) const override {
        if (!view_) return {};
        if (t == QAccessible::Name) return view_->diagramAccessibilityLabel();
        if (t == QAccessible::Description) return QCoreApplication::translate("QNCircleBackgroundView", "Diagram");
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return view_ ? view_->diagramAccessibilityFrame().toRect() : QRect(); }
    QAccessible::Role role() const override { return QAccessible::Grouping; }
    QAccessible::State state() const override { return {}; }

private:
    QStringList labelsNow() const {
        QStringList labels;
        if (view_)
            for (const auto& item : view_->diagramAccessibilityItems()) labels << item.label;
        return labels;
    }
    // Const because child() calls it; the ids are mutable for the same reason. Deleting an id also
    // destroys the item behind it.
    void dropItems() const {
        for (QAccessible::Id id : items_) QAccessible::deleteAccessibleInterface(id);
        items_.clear();
    }

    QPointer<QNCircleBackgroundView> view_;
    QAccessibleInterface* parent_;
    mutable std::vector<QAccessible::Id> items_;
    mutable QStringList labels_;
};

// Registers the element once and keeps it for as long as this object lives. Hiding the diagram
// only takes it out of the child list, so showing it again brings back the same element.
class CircleViewAccessible final : public QAccessibleWidget {
public:
    explicit CircleViewAccessible(QNCircleBackgroundView* view) : QAccessibleWidget(view, QAccessible::Client) {
        element_ = QAccessible::registerAccessibleInterface(new DiagramElement(view, this));
    }
    ~CircleViewAccessible() override { QAccessible::deleteAccessibleInterface(element_); }

    int childCount() const override { return view()->offersDiagramAccessibility() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && childCount() == 1 ? QAccessible::accessibleInterface(element_) : nullptr;
    }
    // The null check comes first because child(0) is itself null while the diagram is hidden;
    // without it a null argument would match and be reported as index 0.
    int indexOfChild(const QAccessibleInterface* child) const override { return child && child == this->child(0) ? 0 : -1; }

private:
    // The cast holds because the constructor accepts nothing but a circle view.
    QNCircleBackgroundView* view() const { return static_cast<QNCircleBackgroundView*>(widget()); }
    QAccessible::Id element_ = 0;
};

// Goes by the object's C++ type and ignores the class name passed in. Null means the object is not
// ours and lets Qt try its other factories.
QAccessibleInterface* circleViewAccessibleFactory(const QString&, QObject* object) {
    if (auto* view = dynamic_cast<QNCircleBackgroundView*>(object)) return new CircleViewAccessible(view);
    return nullptr;
}

}  // namespace

void installCircleBackgroundViewAccessibility() {
    // The initializer of a local static runs once, so repeated calls do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(circleViewAccessibleFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace quorin
