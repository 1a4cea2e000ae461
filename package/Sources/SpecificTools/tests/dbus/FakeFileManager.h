#pragma once
// The desktop's file manager as far as showing an item uses it, owned by the test on a connection
// of its own: records each ShowItems call's URIs and answers it, with an error when told to.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

#include <vector>

#include "SpecificTools/Sources/Desktop/FileManagerItems.h"

namespace quorin::testing {

class FakeFileManager final : public QDBusVirtualObject {
public:
    explicit FakeFileManager(bool fails = false)
        : fails_(fails), connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-file-manager"))) {
        connection_.registerVirtualObject(QString::fromLatin1(kFileManagerPath), this);
        owned_ = connection_.registerService(QString::fromLatin1(kFileManagerService));
    }
    ~FakeFileManager() override {
        connection_.unregisterObject(QString::fromLatin1(kFileManagerPath));
        connection_.unregisterService(QString::fromLatin1(kFileManagerService));
        QDBusConnection::disconnectFromBus(connection_.name());
    }
    bool ownsService() const { return owned_; }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("ShowItems")) return false;
        shown.push_back(message.arguments().value(0).toStringList());
        connection.send(fails_ ? message.createErrorReply(QStringLiteral("org.example.Failed"), QStringLiteral("refused"))
                               : message.createReply());
        return true;
    }
    std::vector<QStringList> shown;

private:
    bool fails_;
    QDBusConnection connection_;
    bool owned_ = false;
};

}  // namespace quorin::testing
