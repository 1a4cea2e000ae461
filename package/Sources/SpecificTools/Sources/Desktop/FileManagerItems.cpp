/*
 * Turns a path into a file URI, sends it to the file manager over the session bus and passes the
 * outcome to a callback.
 */
#include "SpecificTools/Sources/Desktop/FileManagerItems.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>

#include "base/Sources/StringExtensions.h"

namespace quorin {

std::string fileURIOfPath(const std::filesystem::path& path) { return "file://" + percentEncoded(path.native(), "/"); }

void showItemInFileManager(const std::filesystem::path& path, std::function<void(bool shown)> answered) {
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kFileManagerService), QString::fromLatin1(kFileManagerPath),
                                                       QString::fromLatin1(kFileManagerInterface), QStringLiteral("ShowItems"));
    // The URI is ASCII whatever the name's bytes were.
    call << QStringList{QString::fromLatin1(fileURIOfPath(path))} << QString();
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [answered = std::move(answered)](QDBusPendingCallWatcher* finished) {
                         // The watcher has no parent and must free itself, but not by a direct
                         // delete, because it is still emitting the signal that runs this lambda.
                         finished->deleteLater();
                         if (answered) answered(!finished->isError());
                     });
}

}  // namespace quorin
