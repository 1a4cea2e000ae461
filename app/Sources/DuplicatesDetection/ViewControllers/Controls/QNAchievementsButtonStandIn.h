#pragma once
// The achievements button of the detection window until the achievements have a window of their
// own: a round badge in the top bar with the two looks a screen asks for (regular on the light
// screens, light over the dark detailed results). It opens nothing and takes no keyboard focus.
// Main thread only.

#include <cstdint>

#include <QAbstractButton>

namespace quorin {

class QNAchievementsButtonStandIn : public QAbstractButton {
    Q_OBJECT
public:
    explicit QNAchievementsButtonStandIn(QWidget* parent = nullptr);

    // QNAchievementButtonAppearance; an unknown value draws as regular.
    std::int64_t buttonAppearance() const { return appearance_; }
    void setButtonAppearance(std::int64_t appearance);

    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int64_t appearance_ = 0;
};

}  // namespace quorin
