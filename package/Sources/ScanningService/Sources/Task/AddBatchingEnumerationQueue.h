#pragma once
// The scan walk's operation queue: each operation (a folder and the files it lists) collects the
// adds it makes to the candidates provider and hands them on as one batch when it ends, instead
// of one dispatch per file.

#include <functional>
#include <memory>

#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidatesProviderImpl.h"
#include "FileServices/Sources/Walk/FileSystemEnumerator.h"

namespace quorin {

class AddBatchingEnumerationQueue final : public FileSystemEnumerationOperationQueue {
public:
    AddBatchingEnumerationQueue(std::shared_ptr<dispatch::OperationQueue> queue,
                                std::shared_ptr<EquivalenceCandidatesProviderImpl> provider)
        : queue_(std::move(queue)), provider_(std::move(provider)) {}

    void addOperation(std::function<void()> operation) override {
        queue_->addOperation([provider = provider_, operation = std::move(operation)] {
            const EquivalenceCandidatesProviderImpl::AddBatch batch(provider);
            operation();
        });
    }
    void waitUntilAllOperationsAreFinished() override { queue_->waitUntilAllOperationsAreFinished(); }

private:
    const std::shared_ptr<dispatch::OperationQueue> queue_;
    const std::shared_ptr<EquivalenceCandidatesProviderImpl> provider_;
};

}  // namespace quorin
