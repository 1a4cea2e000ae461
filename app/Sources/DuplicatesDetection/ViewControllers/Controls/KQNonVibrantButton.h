#pragma once
// KQNonVibrantButton: a plain push button that never takes on the tint of a translucent window
// behind it: it always draws with its own palette.

#include <QPushButton>

namespace quorin {

class KQNonVibrantButton : public QPushButton {
    Q_OBJECT
public:
    explicit KQNonVibrantButton(const QString& title = {}, QWidget* parent = nullptr) : QPushButton(title, parent) {
        setObjectName(QStringLiteral("nonVibrantButton"));
        setAttribute(Qt::WA_TranslucentBackground, false);
    }
    bool allowsVibrancy() const { return false; }
};

}  // namespace quorin
