/*
 * Embeds and aligns views through an EdgeInsetsLayout, and walks view trees to switch controls or
 * visit views. The opacity pair picks its storage by the same order of checks in reading and
 * writing: the window itself, then an opacity effect, then an animation effect.
 */
#include "Tools/UI/ViewExtensions.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QWidget>

#include "platform/layers/widgets/WidgetAnimationEffect.h"

namespace quorin {

namespace {

EdgeInsetsLayout* insetsLayoutOf(QWidget& container) {
    // The container owns the new layout and deletes it.
    if (!container.layout()) return new EdgeInsetsLayout(&container);
    return dynamic_cast<EdgeInsetsLayout*>(container.layout());
}

void stack(QWidget& view, ViewOrdering ordering, QWidget* relativeTo) {
    // stackUnder works among siblings only, so without a sibling to relate to, the view goes to
    // the top or bottom of the whole stack.
    if (!relativeTo || relativeTo->parentWidget() != view.parentWidget()) {
        ordering == ViewOrdering::above ? view.raise() : view.lower();
        return;
    }
    if (ordering == ViewOrdering::below) {
        view.stackUnder(relativeTo);
    } else {
        // Under it first, then it under the view: the two trade places, the view just above it.
        view.stackUnder(relativeTo);
        // From a, b, c, placing c above a gives c, a, b after the first call and a, c, b after
        // this one.
        relativeTo->stackUnder(&view);
    }
}

}  // namespace

bool embedView(QWidget& container, QWidget& view, EdgeInsets insets, ViewOrdering ordering, QWidget* relativeTo) {
    auto* layout = insetsLayoutOf(container);
    if (!layout) return false;
    layout->embed(&view, insets);
    // Runs after embed, which gives a new view its parent; before that, relativeTo would not count
    // as its sibling.
    stack(view, ordering, relativeTo);
    return true;
}

bool alignView(QWidget& container, QWidget& view, QWidget& target, EdgeInsets insets) {
    auto* layout = insetsLayoutOf(container);
    if (!layout) return false;
    layout->align(&view, &target, insets);
    return true;
}

// Subclasses match as well, so a scroll bar counts as a slider.
bool isControl(const QWidget& widget) {
    return qobject_cast<const QAbstractButton*>(&widget) || qobject_cast<const QAbstractSlider*>(&widget) ||
           qobject_cast<const QAbstractSpinBox*>(&widget) || qobject_cast<const QComboBox*>(&widget) ||
           qobject_cast<const QLineEdit*>(&widget);
}

void setSubviewsEnabled(QWidget& view, bool enabled) {
    for (QObject* child : view.children()) {
        if (!child->isWidgetType()) continue;
        auto& subview = static_cast<QWidget&>(*child);
        if (isControl(subview)) subview.setEnabled(enabled);
        // Descends into controls too, so the line edit inside a spin box is switched along with
        // it.
        setSubviewsEnabled(subview, enabled);
    }
}

float opacity(const QWidget& view) {
    if (view.isWindow()) return float(view.windowOpacity());
    QGraphicsEffect* effect = view.graphicsEffect();
    if (!effect) return 1;
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(effect)) return float(fade->opacity());
    if (auto* animation = dynamic_cast<layers::WidgetAnimationEffect*>(effect)) return float(animation->motion().opacity());
    return 0;
}

void setOpacity(QWidget& view, float opacity) {
    if (view.isWindow()) {
        view.setWindowOpacity(opacity);
        return;
    }
    QGraphicsEffect* effect = view.graphicsEffect();
    if (!effect) {
        auto* fade = new QGraphicsOpacityEffect(&view);
        fade->setOpacity(opacity);
        // The view takes ownership of the effect, and later calls find and reuse it.
        view.setGraphicsEffect(fade);
    } else if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(effect)) {
        fade->setOpacity(opacity);
    } else if (auto* animation = dynamic_cast<layers::WidgetAnimationEffect*>(effect)) {
        animation->motion().setOpacity(opacity);
    }
}

// The loop runs over the live child list, so the visitor must not add, remove or restack siblings
// of the view it is given. It may change that view's own children, which are read after it
// returns.
void deepEnumerateSubviews(QWidget& view, const std::function<bool(QWidget&)>& visitor) {
    if (!visitor(view)) return;
    for (QObject* child : view.children()) {
        if (child->isWidgetType()) deepEnumerateSubviews(static_cast<QWidget&>(*child), visitor);
    }
}

}  // namespace quorin
