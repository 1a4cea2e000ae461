#pragma once
// The page segues of a container (an intro's pages) and the segue that closes a sheet. A segue is
// made for one performance; interface code names them by class.
//
// BaseContainmentSegue: with a container as source and a current child recorded by the container
// (QNContainerViewController::prepare), the destination becomes the container's second child, the
// container swaps the pages with the segue's transition, and when the swap is over the former page
// (the first child) is removed. Without a container or a current child nothing happens.
// CrossfadeContainmentSegue does the same with a cross-fade.
// BaseDismissalSegue: the destination dismisses the source (the sheet it presented).

#include <QPointer>
#include <QString>

#include "SpecificTools/UI/Containment/QNContainerViewController.h"

namespace quorin {

class BaseContainmentSegue {
public:
    BaseContainmentSegue(QString identifier, QNViewController* source, QNViewController* destination);
    virtual ~BaseContainmentSegue() = default;

    const QString& identifier() const { return identifier_; }
    QNViewController* source() const { return source_; }
    QNViewController* destination() const { return destination_; }

    ContainerTransition animationOptions = ContainerTransition::none;
    QPointer<QNViewController> currentViewController;

    virtual void perform();

private:
    QString identifier_;
    QPointer<QNViewController> source_;
    QPointer<QNViewController> destination_;
};

class CrossfadeContainmentSegue : public BaseContainmentSegue {
public:
    using BaseContainmentSegue::BaseContainmentSegue;
    void perform() override;
};

class BaseDismissalSegue {
public:
    BaseDismissalSegue(QString identifier, QNViewController* source, QNViewController* destination);
    void perform();

private:
    QString identifier_;
    QPointer<QNViewController> source_;
    QPointer<QNViewController> destination_;
};

}  // namespace quorin
