/*
 * Gives walk tests a throwaway folder tree to fill and a thread-safe log of what a walk did with
 * it. A test builds entries through TempTree, then walkTree() runs a TreeWalk over the chosen
 * roots on its own thread pool, waits for it and returns a WalkRecord. Recorder links the two: its
 * callbacks turn each visited path into a name relative to the tree and store it under a mutex.
 * The tree must outlive the recorder, and the recorder must outlive the walk.
 */
#pragma once
// Generated trees and a recording walk for the lister and walk tests.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dispatch/ThreadPool.h"
#include "platform/fs/TreeWalk.h"

namespace quorin::fs::testing {

// A fresh folder under $QUORIN_TEST_TMP, removed with its contents when the test ends.
class TempTree {
public:
    TempTree() {
        const char* base = std::getenv("QUORIN_TEST_TMP");
        // An empty variable counts as unset and falls back to the system's temporary folder.
        std::filesystem::path parent = base && *base ? base : std::filesystem::temp_directory_path();
        // mkdtemp creates only the last component, so the parent has to exist first.
        std::filesystem::create_directories(parent);
        std::string pattern = (parent / "walk-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so after the call `pattern` holds the real
        // name.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
    }
    ~TempTree() {
        // Folders the tests made unreadable must be opened up again to be removed.
        std::error_code ignored;
        // The iterator yields a folder before descending into it, so the chmod in the body takes
        // effect before increment() tries to open that folder. The error_code overloads keep the
        // destructor from throwing.
        for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            // is_directory follows links, so without the second test a link to a folder outside
            // the tree would have its target's mode changed.
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0755);
        }
        ::chmod(root_.c_str(), 0755);
        std::filesystem::remove_all(root_, ignored);
    }
    // A copy would delete the same folder when it is destroyed.
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path operator/(const std::string& relative) const { return root_ / relative; }

    std::filesystem::path folder(const std::string& relative) const {
        std::filesystem::create_directories(root_ / relative);
        return root_ / relative;
    }
    // Creates missing parent folders and overwrites an existing file; link() and fifo() need their
    // parent folder to exist already.
    std::filesystem::path file(const std::string& relative, const std::string& content = "x") const {
        const auto path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::filesystem::path link(const std::string& relative, const std::filesystem::path& target) const {
        const auto path = root_ / relative;
        // The target is stored as given and need not exist, so tests can make dangling links and
        // cycles. A relative target is resolved from the link's own folder.
        std::filesystem::create_symlink(target, path);
        return path;
    }
    std::filesystem::path fifo(const std::string& relative) const {
        const auto path = root_ / relative;
        if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
        return path;
    }

    // The path below the tree's root, as the tests name entries.
    std::string relative(const std::filesystem::path& path) const {
        // Works on the text of the path alone, so links are not resolved and the entry may be gone
        // by now. With root /tmp/walk-abc123, the path /tmp/walk-abc123/a/b becomes "a/b".
        return path == root_ ? "." : path.lexically_relative(root_).native();
    }

private:
    std::filesystem::path root_;
};

struct WalkRecord {
    std::vector<std::string> visits;  // relative paths in visit order
    std::map<std::string, EntryKind> kinds;
    // Kept beside `visits` so that a test can tell an entry visited twice from one visited once.
    std::map<std::string, int> visitCounts;
    std::vector<Error> problems;

    bool visited(const std::string& relative) const { return visitCounts.count(relative) != 0; }
};

// Records every visit and problem of a walk, from any thread.
class Recorder {
public:
    explicit Recorder(const TempTree& tree) : tree_(tree) {}

    TreeWalkCallbacks callbacks(std::function<Admission(const WalkEntry&)> filter = nullptr,
                                std::function<void(const WalkEntry&)> onVisit = nullptr) {
        TreeWalkCallbacks callbacks;
        callbacks.filter = std::move(filter);
        // The lambda captures `this`, so the recorder must stay in place until the walk has ended.
        callbacks.visit = [this, onVisit = std::move(onVisit)](const WalkEntry& entry) {
            {
                // The inner scope releases the mutex before onVisit runs. A hook may therefore
                // call record(), which locks the same non-recursive mutex, or block without
                // holding up visits on other threads.
                std::lock_guard lock(mutex_);
                const auto relative = tree_.relative(entry.path);
                record_.visits.push_back(relative);
                record_.kinds[relative] = entry.stat.kind;
                ++record_.visitCounts[relative];
            }
            if (onVisit) onVisit(entry);
        };
        callbacks.problem = [this](const Error& error) {
            std::lock_guard lock(mutex_);
            record_.problems.push_back(error);
        };
        return callbacks;
    }

    // Returns a copy taken under the lock, so it is a consistent snapshot even while a walk is
    // still running.
    WalkRecord record() const {
        std::lock_guard lock(mutex_);
        return record_;
    }

private:
    const TempTree& tree_;
    mutable std::mutex mutex_;
    WalkRecord record_;
};

// Walks `roots` to the end on a pool of `width` threads.
inline WalkRecord walkTree(const TempTree& tree, const std::vector<std::filesystem::path>& roots,
                           TreeWalkOptions options = {},
                           std::function<Admission(const WalkEntry&)> filter = nullptr) {
    // A width of 0 still gets one thread. The width is read here because `options` is moved away
    // two lines further down.
    dispatch::ThreadPool pool("walk-test", std::max<std::size_t>(options.width, 1));
    Recorder recorder(tree);
    auto walk = TreeWalk::create(pool.executor(), std::move(options), recorder.callbacks(std::move(filter)));
    for (const auto& root : roots) walk->addRoot(root);
    // record() must come after this wait, or the result could lack entries still being visited.
    walk->wait();
    return recorder.record();
}

}  // namespace quorin::fs::testing
