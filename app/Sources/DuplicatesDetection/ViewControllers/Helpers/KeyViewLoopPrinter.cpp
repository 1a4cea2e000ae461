#include "app/Sources/DuplicatesDetection/ViewControllers/Helpers/KeyViewLoopPrinter.h"

#include <functional>
#include <set>

#include <QApplication>
#include <QWidget>

#include "base/Sources/SystemLog.h"

namespace quorin {

namespace {

bool takesTab(const QWidget* widget) {
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// The next widget of the chain that Tab can land on, or none when the chain comes back first.
QWidget* nextValid(QWidget* widget) {
    for (QWidget* next = widget->nextInFocusChain(); next && next != widget; next = next->nextInFocusChain()) {
        if (takesTab(next)) return next;
    }
    return nullptr;
}

void walk(QWidget* start, const std::function<QWidget*(QWidget*)>& next, QStringList& out) {
    std::set<const QWidget*> seen;
    QWidget* widget = start;
    while (widget && seen.insert(widget).second) {
        out << QStringLiteral("\t\t\tView %1").arg(KeyViewLoopPrinter::describe(widget));
        widget = next(widget);
    }
    // Where the walk stopped: the widget met again, or none.
    out << QStringLiteral("\t\t\tView %1").arg(KeyViewLoopPrinter::describe(widget));
}

}  // namespace

QString KeyViewLoopPrinter::describe(const QWidget* widget) {
    if (!widget) return QStringLiteral("(none)");
    const QString name = QString::fromLatin1(widget->metaObject()->className());
    return widget->objectName().isEmpty() ? name : QStringLiteral("%1 \"%2\"").arg(name, widget->objectName());
}

QStringList KeyViewLoopPrinter::lines(const QList<QWidget*>& windows) {
    QStringList out{QStringLiteral("Printing Key View Loop:")};
    for (QWidget* window : windows) {
        out << QStringLiteral("\tWindow %1 %2").arg(describe(window), window->windowTitle());
        QWidget* start = window->focusWidget();
        // The window itself holding the focus has no chain of views to show.
        if (!start || start == window) continue;
        out << QStringLiteral("\t\tAll key views");
        walk(start, [](QWidget* w) { return w->nextInFocusChain(); }, out);
        out << QStringLiteral("\t\tValid key views");
        walk(start, nextValid, out);
    }
    return out;
}

void KeyViewLoopPrinter::print() {
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isWindow()) windows << widget;
    }
    for (const QString& line : lines(windows)) systemLog("%s", line.toUtf8().constData());
}

}  // namespace quorin
