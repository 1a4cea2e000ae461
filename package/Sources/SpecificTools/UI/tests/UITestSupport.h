#pragma once
// What the tests of the shared views have in common: objects that answer actions, and delivery of
// posted events.

#include <QCoreApplication>
#include <QLineEdit>
#include <QObject>
#include <QString>
#include <QWidget>

#include "SpecificTools/UI/Containment/QNViewController.h"

namespace quorin::uitest {

// Answers the actions "revealInFinder:" (with its sender) and "refresh" (without), recording them.
class ActionResponder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QStringList received;

public slots:
    void revealInFinder(QObject* sender) { received << QStringLiteral("reveal from ") + (sender ? sender->objectName() : QString()); }
    void refresh() { received << QStringLiteral("refresh"); }
};

// A panel answering "refresh".
class RefreshingPanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    int refreshes = 0;

public slots:
    void refresh() { ++refreshes; }
};

// A controller whose view holds a field, answering "revealInFinder:" and "refresh".
class RevealingController : public QNViewController {
    Q_OBJECT
public:
    QStringList received;
    QLineEdit* field = nullptr;

public slots:
    void revealInFinder(QObject* sender) { received << sender->objectName(); }
    void refresh() { received << QStringLiteral("refresh"); }

protected:
    QWidget* makeView() override {
        auto* view = new QWidget;
        field = new QLineEdit(view);
        return view;
    }
};

// Posted events, deferred deletions among them (processEvents alone leaves those for the loop).
inline void deliverPostedEvents() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace quorin::uitest
