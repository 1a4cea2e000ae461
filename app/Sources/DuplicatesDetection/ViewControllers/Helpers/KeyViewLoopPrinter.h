#pragma once
// KeyViewLoopPrinter: a debugging aid that logs, for every window, the chain Tab walks: from the
// window's focus widget along the focus chain until a widget repeats, then the same walk through
// only the widgets Tab can land on (visible, enabled, taking focus by Tab). A window without a
// focus widget of its own gets its window line only.

#include <QList>
#include <QStringList>

class QWidget;

namespace quorin {

class KeyViewLoopPrinter {
public:
    KeyViewLoopPrinter() = delete;

    // Logs the lines for the application's windows through the system log.
    static void print();
    // The lines for `windows`, in order.
    static QStringList lines(const QList<QWidget*>& windows);
    // How a widget is named in the lines: its class, and its object name when it has one.
    static QString describe(const QWidget* widget);
};

}  // namespace quorin
