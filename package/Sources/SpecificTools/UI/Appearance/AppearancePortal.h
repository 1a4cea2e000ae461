#pragma once
// The dark-mode checker's end of the desktop portal (main thread): reads the colour scheme once and
// follows its SettingChanged signal, handing each value on.

#include <functional>

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

#include "SpecificTools/UI/Appearance/QNDarkModeChecker.h"

namespace quorin::detail {

class AppearancePortal : public QObject, public AppearanceSource {
    Q_OBJECT
public:
    explicit AppearancePortal(QDBusConnection connection);
    ~AppearancePortal() override;

    // answer: the value read or announced; none (an invalid variant) when the read failed.
    void start(std::function<void(const QVariant&)> answer) override;

    // Public: D-Bus delivers signals to public slots only.
public slots:
    void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    QDBusConnection connection_;
    std::function<void(const QVariant&)> answer_;
};

}  // namespace quorin::detail
