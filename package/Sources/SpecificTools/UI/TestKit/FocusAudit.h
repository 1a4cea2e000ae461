#pragma once
// An audit of a window's keyboard access for window tests:
// - tabChain: the visible, enabled widgets Tab reaches, in order, starting after the window;
// - findings: a focusable control (Tab reaches it, or it is a button) without an accessible name
//   (what assistive technology reads: its accessibleName, else its text), a control without an
//   object name (tests find controls by name), and a visible focusable widget the Tab chain misses.

#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

namespace quorin::testkit {

struct AuditFinding {
    QPointer<QWidget> widget;
    QString problem;
};

std::vector<QWidget*> tabChain(QWidget& window);
std::vector<AuditFinding> auditKeyboardAccess(QWidget& window);
// One line per finding: "<class> '<object name>': <problem>".
QString describe(const std::vector<AuditFinding>& findings);

}  // namespace quorin::testkit
