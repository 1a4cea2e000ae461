#include "Tools/UI/AccessibilityIdentifier.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace quorin {

namespace {

constexpr const char* kRoleProperty = "quorinAccessibleRole";

QAccessibleInterface* accessibleRoleFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    const QVariant role = object->property(kRoleProperty);
    if (!role.isValid()) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
}

void installRoleFactoryOnce() {
    static const bool installed = [] {
        QAccessible::installFactory(&accessibleRoleFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace

std::optional<QString> tzAccessibilityIdentifier(const QObject& object) {
    if (object.objectName().isEmpty()) return std::nullopt;
    return object.objectName();
}

void setTzAccessibilityIdentifier(QObject& object, const std::optional<QString>& identifier) {
    object.setObjectName(identifier.value_or(QString()));
}

void setupAccessibleRole(QWidget& view, QAccessible::Role role) {
    installRoleFactoryOnce();
    view.setProperty(kRoleProperty, int(role));
    // An interface made before carries the role it had; the next query makes one with this role.
    if (auto* made = QAccessible::queryAccessibleInterface(&view); made && made->role() != role) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

void setupAsAccessibilityGroup(QWidget& view, const QString& identifier) {
    setTzAccessibilityIdentifier(view, identifier);
    view.setAccessibleName(identifier);
    setupAccessibleRole(view, QAccessible::Grouping);
}

}  // namespace quorin
