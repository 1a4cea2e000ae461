#pragma once
// The identifier interface automation finds an element by: its object name, on menus, actions,
// views and windows alike. Setting none (or an empty text) clears it.
//
// setupAsAccessibilityGroup: the view answers the grouping role to assistive technology, named by
// the identifier, which also becomes its object name. Set it up before the view is first asked for
// (an interface already made for the view is replaced).

#include <optional>

#include <QString>

class QObject;
class QWidget;

namespace quorin {

std::optional<QString> tzAccessibilityIdentifier(const QObject& object);
void setTzAccessibilityIdentifier(QObject& object, const std::optional<QString>& identifier);

void setupAsAccessibilityGroup(QWidget& view, const QString& identifier);

}  // namespace quorin
