/*
 * Stores identifiers as object names and gives marked widgets the grouping role through an
 * accessibility factory. The mark is a dynamic property on the widget, which the factory reads
 * when Qt asks it for an interface.
 */
#include "Tools/UI/AccessibilityIdentifier.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace quorin {

namespace {

constexpr const char* kGroupProperty = "quorinAccessibilityGroup";

QAccessibleInterface* accessibilityGroupFactory(const QString&, QObject* object) {
    // Null passes the object on to Qt's other factories, so unmarked widgets keep their usual
    // interface.
    if (!object || !object->isWidgetType() || !object->property(kGroupProperty).toBool()) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
}

void installGroupFactoryOnce() {
    // A static local runs its initializer once, so repeated setups do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(&accessibilityGroupFactory);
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

void setupAsAccessibilityGroup(QWidget& view, const QString& identifier) {
    installGroupFactoryOnce();
    // Must be set before the query below, or the factory would not recognise the view.
    view.setProperty(kGroupProperty, true);
    setTzAccessibilityIdentifier(view, identifier);
    view.setAccessibleName(identifier);
    // An interface made before carries the role it had; the next query makes a grouping one.
    if (auto* made = QAccessible::queryAccessibleInterface(&view); made && made->role() != QAccessible::Grouping) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

}  // namespace quorin
