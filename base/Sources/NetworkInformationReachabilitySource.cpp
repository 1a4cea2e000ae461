/*
 * Answers reachability from Qt's process-wide network information object and forwards its change
 * signal to one callback. The factory loads a backend and confirms that it supports reachability
 * before an instance exists. Starting ties the callback to a receiver object, and stopping ends
 * the reports by deleting that receiver.
 */
#include "base/Sources/NetworkInformationReachabilitySource.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QNetworkInformation>
#include <QObject>
#include <QThread>

#include "platform/dispatch/MainLoop.h"

namespace quorin {

std::unique_ptr<NetworkInformationReachabilitySource> NetworkInformationReachabilitySource::make() {
    if (QCoreApplication::instance() == nullptr || !dispatch::MainLoop::isMainThread()) return nullptr;
    // The second attempt asks for a backend by feature when the default one does not load.
    if (!QNetworkInformation::loadDefaultBackend() && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        return nullptr;
    }
    auto* information = QNetworkInformation::instance();
    if (information == nullptr || !information->supports(QNetworkInformation::Feature::Reachability)) return nullptr;
    return std::unique_ptr<NetworkInformationReachabilitySource>(new NetworkInformationReachabilitySource());
}

NetworkInformationReachabilitySource::NetworkInformationReachabilitySource() = default;

NetworkInformationReachabilitySource::~NetworkInformationReachabilitySource() { stop(); }

int NetworkInformationReachabilitySource::status() const {
    const auto* information = QNetworkInformation::instance();
    return information != nullptr && information->reachability() == QNetworkInformation::Reachability::Online ? 1 : 0;
}

bool NetworkInformationReachabilitySource::start(std::function<void()> changed) {
    auto* information = QNetworkInformation::instance();
    if (information == nullptr) return false;
    // The receiver lives where the backend's object lives, so reports arrive on that thread.
    auto receiver = std::make_unique<QObject>();
    // The move comes before the connection and while the receiver still belongs to the calling
    // thread, since Qt lets an object be pushed only from its own thread.
    receiver->moveToThread(information->thread());
    QObject::connect(information, &QNetworkInformation::reachabilityChanged, receiver.get(),
                     [changed = std::move(changed)] { changed(); });
    // Drops the receiver of an earlier start, so a restart does not report twice. When no
    // information object exists, the early return leaves that earlier receiver in place.
    stop();
    receiver_ = std::move(receiver);
    return true;
}

void NetworkInformationReachabilitySource::stop() {
    if (!receiver_) return;
    // Ownership leaves the pointer first, so receiver_ is already empty and a second stop does
    // nothing.
    QObject* receiver = receiver_.release();
    if (receiver->thread() == QThread::currentThread()) {
        delete receiver;
    } else {
        // Deleted in the main thread's next turn; until then its connection may still report,
        // which a stopped watcher ignores.
        receiver->deleteLater();
    }
}

}  // namespace quorin
