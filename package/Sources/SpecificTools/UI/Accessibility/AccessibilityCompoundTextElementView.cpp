/*
 * Joins the texts of a view's parts into one string and presents the view to assistive technology
 * as a single static text. compoundText() walks the direct child widgets, and collectText()
 * descends from each through the accessibility tree. The text is gathered anew on each request, so
 * it follows changes in the parts.
 */
#include "SpecificTools/UI/Accessibility/AccessibilityCompoundTextElementView.h"

#include <QStringList>

#include "SpecificTools/UI/Accessibility/LeafAccessibleWidget.h"

namespace quorin {

namespace {

// Whether the part would be seen once the view shows: a view read before it is first shown still
// reads its parts, one hidden on purpose is left out.
bool isShownWith(QAccessibleInterface& part, const QWidget& view) {
    if (auto* widget = qobject_cast<QWidget*>(part.object())) return widget->isVisibleTo(&view);
    return !part.state().invisible;
}

void collectText(QAccessibleInterface* part, const QWidget& view, QStringList& texts) {
    if (!part || !part->isValid() || !isShownWith(*part, view)) return;
    QString text = part->text(QAccessible::Value);
    if (text.isEmpty()) text = part->text(QAccessible::Name);
    if (!text.isEmpty()) {
        texts << text;
        // Stops at the first text found on a branch, so a part that already names its contents is
        // not read twice.
        return;
    }
    for (int i = 0; i < part->childCount(); ++i) collectText(part->child(i), view, texts);
}

class CompoundTextAccessible final : public LeafAccessibleWidget {
public:
    explicit CompoundTextAccessible(AccessibilityCompoundTextElementView* view) : LeafAccessibleWidget(view, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        const auto* view = static_cast<const AccessibilityCompoundTextElementView*>(widget());
        if (kind == QAccessible::Value) return view->compoundText();
        // Only an unset name falls back to the compound; a name set on the view goes through the
        // base class.
        if (kind == QAccessible::Name && view->accessibleName().isEmpty()) return view->compoundText();
        return LeafAccessibleWidget::text(kind);
    }
};

}  // namespace

AccessibilityCompoundTextElementView::AccessibilityCompoundTextElementView(QWidget* parent) : QWidget(parent) {
    // Each construction calls this, but the factory is installed only once.
    installViewAccessibleFactory<AccessibilityCompoundTextElementView, CompoundTextAccessible>();
}

QString AccessibilityCompoundTextElementView::compoundText() const {
    QStringList texts;
    for (QWidget* part : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A dialog or popup parented to this view is a child object too, but not part of its
        // visible content.
        if (part->isWindow()) continue;
        collectText(QAccessible::queryAccessibleInterface(part), *this, texts);
    }
    return texts.join(QLatin1Char(' '));
}

}  // namespace quorin
