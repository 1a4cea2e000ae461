#pragma once
// Has the system start writing a new results store's file to disk while the writer still fills
// it, slice after slice, so that the one fsync before the file is put in place waits for what the
// last slices added instead of the whole file (a gigabyte and more for a million copies, written
// back only once dirty pages pass the system's thresholds otherwise).
//
// It only starts writing back and never waits for it: a failure of that writing is left for the
// fsync before the rename to report, which is what decides whether the file is put in place. (A
// wait here would take the failure as seen, and the later fsync, on a descriptor opened after
// it, would no longer hear of it.)

#include <filesystem>
#include <memory>

#include "platform/error/Result.h"

namespace quorin {

class FreshStoreWriteback {
public:
    static Result<std::unique_ptr<FreshStoreWriteback>> open(const std::filesystem::path& file);
    ~FreshStoreWriteback();
    FreshStoreWriteback(const FreshStoreWriteback&) = delete;
    FreshStoreWriteback& operator=(const FreshStoreWriteback&) = delete;

    // Starts writing back every page of the file written so far; returns at once.
    Result<void> start() const;

private:
    explicit FreshStoreWriteback(int descriptor) : descriptor_(descriptor) {}
    int descriptor_;
};

}  // namespace quorin
