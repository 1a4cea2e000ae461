/*
 * On a left press, after the base button's own handling, asks the data provider for the items to
 * share and only logs how many there were.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/QNSharingButton.h"

#include <QMouseEvent>

namespace quorin {

QNSharingButton::QNSharingButton(std::shared_ptr<layers::Animator> animator, QWidget* parent) : QNButton(std::move(animator), parent) {
    setObjectName(QStringLiteral("sharingButton"));
}

void QNSharingButton::mousePressEvent(QMouseEvent* event) {
    QNButton::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !dataProvider_) return;
    // Counted before the answer is known, so an empty list counts too.
    ++itemRequests_;
    const QList<QVariant> items = dataProvider_->itemsToShare(*this);
    if (!items.isEmpty()) log("no sharing picker on this platform; " + std::to_string(items.size()) + " items not shared");
}

}  // namespace quorin
