/*
 * Walks a window's focus chain and its child widgets and reports where keyboard access falls
 * short. tabChain collects what Tab reaches; auditKeyboardAccess checks each visible control
 * against that list and for names, and describe turns the findings into text. Both use
 * reachableByTab, so they agree on what counts as focusable.
 */
#include "SpecificTools/UI/TestKit/FocusAudit.h"

#include <QAbstractButton>
#include <QAccessible>

#include <algorithm>

namespace quorin::testkit {

namespace {

// A widget with a focus proxy is left out, since the focus goes to the proxy instead.
bool reachableByTab(const QWidget& widget) {
    return (widget.focusPolicy() & Qt::TabFocus) && widget.isVisible() && widget.isEnabled() && !widget.focusProxy();
}

// The fallback is trimmed, so a caption of blanks counts as no name.
QString accessibleName(QWidget& widget) {
    if (!widget.accessibleName().isEmpty()) return widget.accessibleName();
    if (auto* interface = QAccessible::queryAccessibleInterface(&widget)) return interface->text(QAccessible::Name).trimmed();
    return {};
}

}  // namespace

std::vector<QWidget*> tabChain(QWidget& window) {
    std::vector<QWidget*> chain;
    for (QWidget* w = window.nextInFocusChain(); w && w != &window; w = w->nextInFocusChain()) {
        if (w->window() == &window && reachableByTab(*w)) chain.push_back(w);
        if (chain.size() > 10000) break;  // a broken chain that never comes back
    }
    return chain;
}

std::vector<AuditFinding> auditKeyboardAccess(QWidget& window) {
    std::vector<AuditFinding> findings;
    const auto chain = tabChain(window);
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // findChildren also returns widgets inside child dialogs, which are windows of their own.
        if (!widget->isVisible() || widget->window() != &window) continue;
        // A button that takes no Tab focus still needs both names, but is not expected in the
        // chain.
        const bool control = reachableByTab(*widget) || qobject_cast<QAbstractButton*>(widget);
        if (!control) continue;
        if (accessibleName(*widget).isEmpty()) findings.push_back({widget, QStringLiteral("no accessible name")});
        if (widget->objectName().isEmpty()) findings.push_back({widget, QStringLiteral("no object name")});
        if (reachableByTab(*widget) && std::find(chain.begin(), chain.end(), widget) == chain.end()) {
            findings.push_back({widget, QStringLiteral("not in the Tab chain")});
        }
    }
    return findings;
}

QString describe(const std::vector<AuditFinding>& findings) {
    QStringList lines;
    for (const auto& finding : findings) {
        const QString name = finding.widget ? finding.widget->objectName() : QString();
        const char* type = finding.widget ? finding.widget->metaObject()->className() : "gone";
        // One arg call fills all three places, so a %1 within an object name is not replaced
        // again.
        lines << QStringLiteral("%1 '%2': %3").arg(QLatin1String(type), name, finding.problem);
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace quorin::testkit
