/*
 * Passes the inner view's size hint straight through, with no allowance for a frame or scroll bars
 * because the constructor turns both off; an empty area gives 0 by 0.
 */
#include "SpecificTools/UI/Text/LinkTextViewContainerScrollView.h"

#include "SpecificTools/UI/Text/LinkTextView.h"

namespace quorin {

LinkTextViewContainerScrollView::LinkTextViewContainerScrollView(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QSize LinkTextViewContainerScrollView::sizeHint() const {
    if (const auto* text = qobject_cast<const LinkTextView*>(widget())) return text->sizeHint();
    return QSize(0, 0);
}

}  // namespace quorin
