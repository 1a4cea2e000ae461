#pragma once
// The identifier interface automation finds an element by: its object name, on menus, actions,
// views and windows alike. Setting none (or an empty text) clears it.
//
// setupAccessibleRole: the view answers `role` to assistive technology instead of the role of its
// widget class (a read-only text browser that reads as static text). An interface already made for
// the view is replaced.
// setupAsAccessibilityGroup: the view answers the grouping role, named by the identifier, which
// also becomes its object name.

#include <optional>

#include <QAccessible>
#include <QString>

class QObject;
class QWidget;

namespace quorin {

std::optional<QString> tzAccessibilityIdentifier(const QObject& object);
void setTzAccessibilityIdentifier(QObject& object, const std::optional<QString>& identifier);

void setupAccessibleRole(QWidget& view, QAccessible::Role role);
void setupAsAccessibilityGroup(QWidget& view, const QString& identifier);

}  // namespace quorin
