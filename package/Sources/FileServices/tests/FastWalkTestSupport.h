#pragma once
// Walks of generated trees for the folder-walk tests: a real matching-nodes factory over a scan
// location at the tree's root, a deterministic one-thread operation queue, a recorder of the
// processed nodes and a logger whose entries the test reads.

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "FileServices/Sources/Matching/MatchingNodesFactory.h"
#include "FileServices/Sources/Walk/FileSystemFastEnumeration.h"
#include "FileServices/tests/MatchingTestSupport.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/fs/tests/WalkTestSupport.h"

namespace walktest {

using namespace quorin;
using fs::testing::TempTree;

// Runs operations one at a time on the thread that asks, first in first out: a walk on it is
// deterministic, and a test can run it step by step.
class InlineOperationQueue final : public FileSystemEnumerationOperationQueue {
public:
    void addOperation(std::function<void()> operation) override {
        std::lock_guard lock(mutex_);
        operations_.push_back(std::move(operation));
    }
    void waitUntilAllOperationsAreFinished() override {
        while (runNext()) {
        }
    }
    // Runs the oldest operation; false when none is queued.
    bool runNext() {
        std::function<void()> operation;
        {
            std::lock_guard lock(mutex_);
            if (operations_.empty()) return false;
            operation = std::move(operations_.front());
            operations_.pop_front();
        }
        operation();
        return true;
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return operations_.size();
    }

private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> operations_;
};

inline std::shared_ptr<FileSystemEnumerationOperationQueue> platformQueue(std::size_t width) {
    return std::make_shared<PlatformEnumerationOperationQueue>(std::make_shared<dispatch::OperationQueue>("walk-test", width));
}

// What a walk processed, from any thread: relative paths (tree-relative, "." for the root) in
// processing order, and the nodes by path.
class ProcessedNodes {
public:
    explicit ProcessedNodes(const TempTree& tree) : tree_(tree) {}

    void add(const MatchingNodePtr& node) {
        std::lock_guard lock(mutex_);
        const auto relative = tree_.relative(node->location().path());
        order_.push_back(relative);
        nodes_[relative] = node;
        ++counts_[relative];
    }
    std::vector<std::string> order() const {
        std::lock_guard lock(mutex_);
        return order_;
    }
    std::multiset<std::string> paths() const {
        std::lock_guard lock(mutex_);
        return {order_.begin(), order_.end()};
    }
    MatchingNodePtr node(const std::string& relative) const {
        std::lock_guard lock(mutex_);
        auto found = nodes_.find(relative);
        return found == nodes_.end() ? nullptr : found->second;
    }

private:
    const TempTree& tree_;
    mutable std::mutex mutex_;
    std::vector<std::string> order_;
    std::map<std::string, MatchingNodePtr> nodes_;
    std::map<std::string, int> counts_;
};

// A logger that writes no file and keeps its entries for the test.
class CapturingLogger {
public:
    CapturingLogger()
        : logger_(Logger::Options{std::nullopt, [] { return std::chrono::system_clock::now(); },
                                  [this](std::string_view text) {
                                      std::lock_guard lock(mutex_);
                                      text_.append(text);
                                  }}) {}
    Logger& logger() { return logger_; }
    std::string text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
    Logger logger_;
};

// A real factory and a scan location at the tree's root.
struct WalkFixture {
    explicit WalkFixture(const TempTree& tree)
        : tree(tree),
          rules(ExtendedScanRules::make()),
          factory(std::make_shared<MatchingNodesFactory>(rules, matchingtest::testResolver(), dispatch::SerialQueue::create("walk-test"),
                                                         false, MatchingNodesFactory::Readers{})),
          scanLocation(std::make_shared<const ScanLocation>(FileUrl(tree.root(), true), archive::Bytes{1}, tree.root().native())),
          processed(tree) {}

    EnumerationSpecification specification(const std::string& relative = ".", EnumerationFilterPredicate filter = nullptr) const {
        const auto path = relative == "." ? tree.root() : tree / relative;
        return {FileUrl(path, true), scanLocation, std::move(filter)};
    }

    // Options without the shared media-folder lookup: the name test, unless a test sets one.
    FileSystemFastEnumeration::Options options() {
        FileSystemFastEnumeration::Options options;
        options.mediaFolderTest = mediaFolderTest;
        options.logger = &log.logger();
        options.systemCalls = systemCalls;
        return options;
    }

    std::shared_ptr<FileSystemFastEnumeration> walk(std::shared_ptr<FileSystemEnumerationOperationQueue> queue,
                                                    bool isBundleEnumerationAllowed = true) {
        return FileSystemFastEnumeration::create(
            factory, isBundleEnumerationAllowed, std::move(queue),
            [this](const MatchingNodePtr& node, const EnumerationFilterPredicate&) { processed.add(node); }, options());
    }

    // Walks the specifications to the end on `queue`.
    void walkToEnd(const std::vector<EnumerationSpecification>& specifications,
                   std::shared_ptr<FileSystemEnumerationOperationQueue> queue, bool recursively = true,
                   FileSystemEnumerationStatusFunction status = [] { return FileSystemEnumerationStatus::allowed; }) {
        walk(queue)->enumerate(specifications, recursively, std::move(status));
        queue->waitUntilAllOperationsAreFinished();
    }

    const TempTree& tree;
    std::shared_ptr<ExtendedScanRules> rules;
    std::shared_ptr<MatchingNodesFactory> factory;
    ScanLocationPtr scanLocation;
    std::shared_ptr<const MediaFolderTest> mediaFolderTest = std::make_shared<const MediaFolderTest>(std::nullopt);
    std::shared_ptr<const fs::SystemCalls> systemCalls;
    CapturingLogger log;
    ProcessedNodes processed;
};

}  // namespace walktest
