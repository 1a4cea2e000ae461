#pragma once
// Whether the application is the active one (a window of it has the focus), for views that react
// only then. shared() follows the platform; views take another instance where a test decides.

#include <QObject>

namespace quorin {

class ApplicationActivity : public QObject {
    Q_OBJECT
public:
    explicit ApplicationActivity(bool active = true, QObject* parent = nullptr);
    // Made on first use, a child of the application object; follows its state changes.
    static ApplicationActivity& shared();

    bool isActive() const { return active_; }
    // Tells the listeners when the value changes.
    void setActive(bool active);

signals:
    void activeChanged(bool active);

private:
    bool active_;
};

}  // namespace quorin
