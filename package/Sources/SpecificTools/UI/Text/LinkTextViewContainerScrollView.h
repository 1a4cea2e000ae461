#pragma once
// LinkTextViewContainerScrollView: the scroll area to put around a LinkTextView where a layout
// wants one; it is as large as the link text view inside it wants to be, and has no size for any
// other content.

#include <QScrollArea>

namespace quorin {

class LinkTextViewContainerScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit LinkTextViewContainerScrollView(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
};

}  // namespace quorin
