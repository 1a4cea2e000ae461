#pragma once
// QNFadingView: a container whose content fades out from opaque at its bottom edge to transparent
// at its top; the fade follows every resize.

#include <QWidget>

class QGraphicsOpacityEffect;

namespace quorin {

class QNFadingView : public QWidget {
    Q_OBJECT
public:
    explicit QNFadingView(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateMask();
    QGraphicsOpacityEffect* mask_;
};

}  // namespace quorin
