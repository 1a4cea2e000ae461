/*
 * Gives the hidden view an accessible interface without role or children, and changes only what is
 * reported, not how the widget is drawn or handles input.
 */
#include "SpecificTools/UI/Accessibility/AccessibilityHiddenView.h"

#include "SpecificTools/UI/Accessibility/LeafAccessibleWidget.h"

namespace quorin {

namespace {

class HiddenAccessible final : public LeafAccessibleWidget {
public:
    explicit HiddenAccessible(AccessibilityHiddenView* view) : LeafAccessibleWidget(view, QAccessible::NoRole) {}

    QAccessible::State state() const override {
        // Starts from the base state, so the widget's other flags stay as they are.
        QAccessible::State state = LeafAccessibleWidget::state();
        state.invisible = true;
        state.focusable = false;
        return state;
    }
};

}  // namespace

AccessibilityHiddenView::AccessibilityHiddenView(QWidget* parent) : QWidget(parent) {
    installViewAccessibleFactory<AccessibilityHiddenView, HiddenAccessible>();
}

}  // namespace quorin
