#pragma once
// What the views that shape the accessibility tree share: an accessible widget that answers no
// children (what it holds is read, or hidden, through it alone), and the one-time installation of
// the factory that gives a view class its interface.

#include <QAccessible>
#include <QAccessibleWidget>

namespace quorin {

class LeafAccessibleWidget : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

template <typename View, typename Accessible>
QAccessibleInterface* makeViewAccessible(const QString&, QObject* object) {
    auto* view = qobject_cast<View*>(object);
    return view ? new Accessible(view) : nullptr;
}

// Called from the view's constructor, so the factory is in place before anyone can ask for the
// view's interface (the first interface made for an object is the one kept). Main thread.
template <typename View, typename Accessible>
void installViewAccessibleFactory() {
    static const bool installed = (QAccessible::installFactory(&makeViewAccessible<View, Accessible>), true);
    (void)installed;
}

}  // namespace quorin
