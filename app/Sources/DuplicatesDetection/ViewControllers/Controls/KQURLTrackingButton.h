#pragma once
// KQURLTrackingButton: a link-like push button: the pointer turns into a pointing hand over all of
// it.

#include <QPushButton>

namespace quorin {

class KQURLTrackingButton : public QPushButton {
    Q_OBJECT
public:
    explicit KQURLTrackingButton(const QString& title = {}, QWidget* parent = nullptr) : QPushButton(title, parent) {
        setObjectName(QStringLiteral("urlTrackingButton"));
        setCursor(Qt::PointingHandCursor);
    }
};

}  // namespace quorin
