#pragma once
// QNEventCatcherView: a QNView that swallows every mouse, wheel, tablet and hover event over it:
// nothing beneath it or above it in the view tree hears them (a window blocker lays one over a
// window to make it inert). Keys are not caught: they go to the focused control, which the
// catcher never becomes.

#include <QEvent>

#include "SpecificTools/UI/Views/QNView.h"

namespace quorin {

class QNEventCatcherView : public QNView {
    Q_OBJECT
public:
    explicit QNEventCatcherView(QWidget* parent = nullptr);

    static bool catches(QEvent::Type type);

protected:
    bool event(QEvent* event) override;
};

}  // namespace quorin
