/*
 * Turns the colour-scheme answers of its source into one light or dark flag and passes every
 * answer on to the registered watchers. An answer goes through colorSchemeIsDark on the source's
 * thread, then as a task to the serial queue, which stores the flag and runs the watchers' blocks.
 * Flag, queue and watcher list live in a State held by shared pointers, so a queued task still has
 * them after the checker is gone. The mutex guards the list alone; blocks run without it, through
 * the gate of their entry.
 */
#include "SpecificTools/UI/Appearance/QNDarkModeChecker.h"

#include <QDBusArgument>
#include <QDBusVariant>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "SpecificTools/UI/Appearance/AppearancePortal.h"
#include "platform/kv/CallGate.h"

namespace quorin {

struct QNDarkModeChecker::State {
    struct Entry {
        std::weak_ptr<const void> owner;
        // Closed when the entry is replaced or removed. announce() works on a copy of the list, so
        // erasing an entry does not reach a copy already taken; the shared gate does.
        std::shared_ptr<kv::detail::CallGate> gate;
        std::shared_ptr<const Block> block;
    };

    std::shared_ptr<dispatch::SerialQueue> queue;
    std::atomic<bool> dark{false};
    std::atomic<bool> read{false};
    std::mutex mutex;
    std::vector<Entry> entries;

    // Compares the control blocks, which also works once the owners are gone; comparing lock()
    // results would make all expired owners equal.
    static bool sameOwner(const std::weak_ptr<const void>& a, const std::weak_ptr<const void>& b) {
        return !a.owner_before(b) && !b.owner_before(a);
    }

    void announce(bool value) {
        // Stored before the blocks run, so one that asks isDarkMode() gets the new value.
        dark.store(value);
        std::vector<Entry> snapshot;
        {
            std::lock_guard lock(mutex);
            std::erase_if(entries, [](const Entry& e) { return e.owner.expired(); });
            // The copy lets a block add or remove watchers without locking the mutex twice on one
            // thread.
            snapshot = entries;
        }
        for (const auto& entry : snapshot) {
            // Held for the call, so the owner cannot go away in the middle of it.
            auto owner = entry.owner.lock();
            if (!owner) continue;
            entry.gate->run([&] { (*entry.block)(value); });
        }
    }
};

std::unique_ptr<AppearanceSource> makePortalAppearanceSource(QDBusConnection connection) {
    return std::make_unique<detail::AppearancePortal>(std::move(connection));
}

QNDarkModeChecker::QNDarkModeChecker() : QNDarkModeChecker(makePortalAppearanceSource(QDBusConnection::sessionBus()), nullptr) {}

QNDarkModeChecker::QNDarkModeChecker(std::unique_ptr<AppearanceSource> source, std::shared_ptr<dispatch::SerialQueue> queue)
    : state_(std::make_shared<State>()), source_(std::move(source)) {
    state_->queue = queue ? std::move(queue) : dispatch::SerialQueue::create("dark-mode-checker");
    // Captures the state, not the checker, so a late answer never touches a destroyed object.
    source_->start([state = state_](const QVariant& value) {
        const bool dark = colorSchemeIsDark(value);
        state->queue->execute([state, dark] {
            state->announce(dark);
            // Set after the flag, so a reader that sees true here finds the answer already stored.
            state->read.store(true);
        });
    });
}

QNDarkModeChecker::~QNDarkModeChecker() = default;

QNDarkModeChecker& QNDarkModeChecker::sharedInstance() {
    // Never deleted, so no destructor runs for it at process exit.
    static QNDarkModeChecker* shared = new QNDarkModeChecker();
    return *shared;
}

bool QNDarkModeChecker::isDarkMode() const { return state_->dark.load(); }

bool QNDarkModeChecker::hasReadAppearance() const { return state_->read.load(); }

void QNDarkModeChecker::addWatcher(std::weak_ptr<const void> watcher, Block block) {
    if (!block || watcher.expired()) return;
    std::shared_ptr<kv::detail::CallGate> replaced;
    {
        std::lock_guard lock(state_->mutex);
        auto& entries = state_->entries;
        auto found = std::find_if(entries.begin(), entries.end(), [&](const State::Entry& e) { return State::sameOwner(e.owner, watcher); });
        if (found != entries.end()) {
            replaced = found->gate;
            entries.erase(found);
        }
        entries.push_back({std::move(watcher), std::make_shared<kv::detail::CallGate>(), std::make_shared<const Block>(std::move(block))});
    }
    // Closed after the lock is released, like the gate in removeWatcher.
    if (replaced) replaced->close();
}

void QNDarkModeChecker::removeWatcher(const std::weak_ptr<const void>& watcher) {
    std::shared_ptr<kv::detail::CallGate> removed;
    {
        std::lock_guard lock(state_->mutex);
        auto& entries = state_->entries;
        auto found = std::find_if(entries.begin(), entries.end(), [&](const State::Entry& e) { return State::sameOwner(e.owner, watcher); });
        if (found == entries.end()) return;
        removed = found->gate;
        entries.erase(found);
    }
    // Outside the lock: a block running now may add or remove watchers itself.
    removed->close();
}

// Unwraps up to four layers, then compares the number. A QDBusVariant holding another that holds
// the uint 1 takes two passes to unwrap, leaves the loop at the third and gives true; an invalid
// variant fails the conversion and gives light.
bool QNDarkModeChecker::colorSchemeIsDark(const QVariant& value) {
    QVariant current = value;
    for (int depth = 0; depth < 4; ++depth) {
        if (current.metaType() == QMetaType::fromType<QDBusVariant>()) {
            current = current.value<QDBusVariant>().variant();
        } else if (current.metaType() == QMetaType::fromType<QDBusArgument>()) {
            const auto argument = current.value<QDBusArgument>();
            if (argument.currentType() != QDBusArgument::VariantType) return false;
            QDBusVariant inner;
            argument >> inner;
            current = inner.variant();
        } else {
            break;
        }
    }
    bool ok = false;
    const uint scheme = current.toUInt(&ok);
    // toUInt would also accept the text "1", so strings are ruled out by type.
    return ok && current.metaType().id() != QMetaType::QString && scheme == 1;
}

}  // namespace quorin
