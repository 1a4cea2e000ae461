#pragma once
// QNSharingButton: a QNButton that shows itself pressed while clicked and asks its data provider
// for the items to share. There is no system sharing picker on this platform, so items (when a
// provider gives any) are only logged; no provider is set by default.

#include <QList>
#include <QVariant>

#include "SpecificTools/UI/Buttons/QNButton.h"

namespace quorin {

class QNSharingButton;

class QNSharingDataProvider {
public:
    virtual ~QNSharingDataProvider() = default;
    // Empty: nothing to share.
    virtual QList<QVariant> itemsToShare(QNSharingButton& button) = 0;
};

class QNSharingButton : public QNButton {
    Q_OBJECT
public:
    explicit QNSharingButton(std::shared_ptr<layers::Animator> animator, QWidget* parent = nullptr);

    // Not owned.
    QNSharingDataProvider* dataProvider() const { return dataProvider_; }
    void setDataProvider(QNSharingDataProvider* provider) { dataProvider_ = provider; }
    // Times the provider was asked (each press).
    int itemRequests() const { return itemRequests_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    std::string logAuthor() const override { return "QNSharingButton"; }

private:
    QNSharingDataProvider* dataProvider_ = nullptr;
    int itemRequests_ = 0;
};

}  // namespace quorin
