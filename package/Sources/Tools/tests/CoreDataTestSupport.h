#pragma once
// A small model, a hand-turned queue and a manual clock for the core-data helpers' tests.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManualContextQueue.h"

namespace coredatatest {

// Named one by one: the store's own `Value` would clash with the tools' `Value` in files that use
// this namespace.
using quorin::objectstore::AttributeType;
using quorin::objectstore::DidSaveNotice;
using quorin::objectstore::entityName;
using quorin::objectstore::FetchRequest;
using quorin::objectstore::Key;
using quorin::objectstore::ManagedObject;
using quorin::objectstore::ManagedObjectContext;
using quorin::objectstore::ManualContextQueue;
using quorin::objectstore::Model;
using quorin::objectstore::PersistentStoreCoordinator;
using quorin::objectstore::StoreOptions;
using quorin::objectstore::StoreType;

struct QNRawData : ManagedObject {
    static constexpr const char* className = "QNRawData";
};
struct QNRecentDuplicate : ManagedObject {
    static constexpr const char* className = "QNRecentDuplicate";
};

inline std::shared_ptr<const Model> makeModel() {
    auto model = std::make_shared<Model>("Test");
    model->entity(entityName<QNRawData>()).objectClass<QNRawData>()
        .attribute("rawKind", AttributeType::string)
        .attribute("index", AttributeType::integer64, std::int64_t(0))
        .attribute("order", AttributeType::integer64, std::int64_t(0));
    model->entity(entityName<QNRecentDuplicate>()).objectClass<QNRecentDuplicate>()
        .attribute("status", AttributeType::integer64, std::int64_t(0));
    if (!model->finish()) std::abort();
    return model;
}

using ManualQueue = ManualContextQueue;

// Time that moves only when the test says so; due work runs in deadline order.
class ManualClock {
public:
    using Ms = std::chrono::milliseconds;
    std::function<void(Ms, std::function<void()>)> scheduler() {
        return [this](Ms delay, std::function<void()> work) { due_.emplace(now_ + delay, std::move(work)); };
    }
    // Moves to `time`, running due work (and the queue's turns after each) on the way.
    void advanceTo(Ms time, ManualQueue& queue) {
        while (!due_.empty() && due_.begin()->first <= time) {
            auto it = due_.begin();
            now_ = it->first;
            auto work = std::move(it->second);
            due_.erase(it);
            work();
            queue.endTurn();
        }
        now_ = time;
    }
    Ms now() const { return now_; }
    std::size_t pending() const { return due_.size(); }

private:
    Ms now_{0};
    std::multimap<Ms, std::function<void()>> due_;
};

inline std::filesystem::path makeTempDir() {
    const char* base = std::getenv("QUORIN_TEST_TMP");
    std::filesystem::path root = base ? base : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(root);
    std::string pattern = (root / "tools-coredata-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
}

}  // namespace coredatatest
