/*
 * Implements four interfaces in memory so that a test can run an action and then compare what was
 * asked with what it expected. Requests are kept in public containers in call order, and public
 * fields, read when the request is made, choose the answer. Answers arrive inside the call itself,
 * unless the engine is told to use threads, in which case its destructor waits for them. Nothing
 * here takes a lock, so the recorded vectors are meant for one calling thread.
 */
#pragma once
// Stand-ins for what the monitor's actions reach: the application shell, the engine's store, the
// preferences' ignore list and the desktop's file manager. Each records what it was asked; the
// engine answers as the test sets it up, inline or from a thread of its own.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DuplicatesMonitor/Sources/Actions/FileManagerRevealer.h"
#include "DuplicatesMonitor/Sources/Actions/StorageActionsHandler.h"
#include "DuplicatesMonitor/Sources/Manager/QNMainAppActionsHandler.h"
#include "PreferencesWorkflow/Sources/Controller/PreferencesProvider.h"

namespace quorin::monitoractionstest {

class RecordingShell final : public QNMainAppActionsHandler {
public:
    void openQuorin() override { calls.push_back("openQuorin"); }
    void openChooseLocations(RouterActionSender) override { calls.push_back("openChooseLocations"); }
    void openScanResults(RouterActionSender) override { calls.push_back("openScanResults"); }
    void openPreferences() override { calls.push_back("openPreferences"); }
    void openReview(std::shared_ptr<const DuplicatesMonitorReviewSpec> spec) override {
        // Adds to both vectors, so the n-th "openReview" in `calls` belongs to the n-th entry of
        // `reviews`.
        calls.push_back("openReview");
        reviews.push_back(std::move(spec));
    }
    void goBackToReview() override { calls.push_back("goBackToReview"); }
    void terminate() override { calls.push_back("terminate"); }
    void requestCleanPermission(std::function<void(bool)> callback) override {
        calls.push_back("requestCleanPermission");
        // Tests whether an answer is set, not what it is: with `false` the callback still runs and
        // receives false. Both lines read the fields afresh, so a callback that resets
        // `grantsClean` also stops the second answer.
        if (grantsClean) callback(*grantsClean);
        if (grantsClean && answersTwice) callback(*grantsClean);
    }
    void checkForUpdatesIfNeeded() override { calls.push_back("checkForUpdatesIfNeeded"); }
    void showHelp() override { calls.push_back("showHelp"); }

    std::optional<bool> grantsClean = true;  // none: never answers
    // Has an effect only while `grantsClean` holds a value; the action then gets the same answer a
    // second time, inside the same request.
    bool answersTwice = false;
    std::vector<std::string> calls;
    std::vector<std::shared_ptr<const DuplicatesMonitorReviewSpec>> reviews;
};

// Answers every request with `failure` when set, else with success, on its own thread when
// `answersFromThread`.
class RecordingEngine final : public StorageActionsHandler {
public:
    // Destroying a std::thread that is still joinable ends the process, so each one is joined
    // before the vector goes. A completion that waits for the thread destroying the engine would
    // therefore deadlock.
    ~RecordingEngine() override {
        for (auto& thread : threads_) thread.join();
    }
    void clean(const RecentDuplicate& d, FindingCompletion c) override { item("clean", d, std::move(c)); }
    void putBack(const RecentDuplicate& d, FindingCompletion c) override { item("putBack", d, std::move(c)); }
    void ignore(const RecentDuplicate& d, FindingCompletion c) override { item("ignore", d, std::move(c)); }
    void unignore(const RecentDuplicate& d, FindingCompletion c) override { item("unignore", d, std::move(c)); }
    void reviewAllRecentDuplicates(ReviewCompletion c) override { reviewed("reviewAll", std::move(c)); }
    // The ID is not recorded, so a test can tell that one finding was asked for but not which.
    void reviewRecentDuplicate(const objectstore::ObjectID&, ReviewCompletion c) override { reviewed("reviewOne", std::move(c)); }
    void reviewRecentDuplicates(const std::vector<objectstore::ObjectID>& ids, ReviewCompletion c) override {
        // Keeps the number of IDs in the entry: three IDs give "reviewSome:3", an empty list
        // "reviewSome:0".
        reviewed("reviewSome:" + std::to_string(ids.size()), std::move(c));
    }
    void finishReview() override { calls.push_back("finishReview"); }

    std::optional<Error> failure;
    bool answersFromThread = false;
    std::vector<std::string> calls;

private:
    // Run inline, the completion has finished before the engine's method returns; run on a thread,
    // it may come before or after that.
    void answer(std::function<void()> work) {
        if (answersFromThread) {
            threads_.emplace_back(std::move(work));
        } else {
            work();
        }
    }
    void item(const char* name, const RecentDuplicate& d, FindingCompletion c) {
        calls.push_back(name);
        // `d` is only borrowed for the call, while a threaded answer may run later, so the answer
        // owns a copy. On success that copy comes back with nothing changed by the action.
        auto copy = std::make_shared<const RecentDuplicate>(d);
        // Captures `failure` by value and not `this`: a later change to the field leaves pending
        // answers alone, and the threads never touch the engine's members.
        answer([failure = failure, copy, c = std::move(c)] {
            if (failure) {
                c(Result<RecentDuplicatePtr>(*failure));
            } else {
                c(Result<RecentDuplicatePtr>(copy));
            }
        });
    }
    void reviewed(std::string name, ReviewCompletion c) {
        calls.push_back(std::move(name));
        answer([failure = failure, c = std::move(c)] {
            if (failure) {
                c(Result<DuplicatesMonitorReviewSpec>(*failure));
            } else {
                c(Result<DuplicatesMonitorReviewSpec>(DuplicatesMonitorReviewSpec{}));
            }
        });
    }
    // Finished threads stay here too, until the destructor joins them.
    std::vector<std::thread> threads_;
};

// The ignore list by path; `refuses` makes every check say no.
class IgnoreListPreferences final : public PreferencesProvider {
public:
    PreferencesPtr extendedPreferences() const override { return nullptr; }
    std::shared_ptr<MixedPreferences> mixedPreferences() const override { return nullptr; }
    bool developerMode() const override { return false; }
    // The path is noted even when the answer is no. After "/a" is added, this says no for "/a" and
    // the removal check says yes; paths match exactly, so a listed folder does not cover its
    // contents.
    bool canAddNodeToIgnoreList(const FileUrl& url) const override {
        checked.push_back(url.path());
        return !refuses && ignored.count(url.path()) == 0;
    }
    // Does not consult `refuses` or the earlier check; adding a path twice leaves one entry.
    void addNodesToIgnoreList(const std::vector<FileUrl>& urls, bool) override {
        for (const auto& url : urls) ignored.insert(url.path());
    }
    bool canRemoveNodeToIgnoreList(const FileUrl& url) const override {
        checked.push_back(url.path());
        return !refuses && ignored.count(url.path()) > 0;
    }
    void removeNodesFromIgnoreList(const std::vector<FileUrl>& urls, bool) override {
        for (const auto& url : urls) ignored.erase(url.path());
    }
    bool canAddExtensionToIgnoreList(const FileUrl&) const override { return false; }
    void addExtensionToIgnoreList(const FileUrl&) override {}
    void addSmartSelectionRuleInfo(const SmartSelectionRuleInfo&) override {}
    void alwaysSelectLocation(const FileUrl&) override {}
    void neverSelectLocation(const FileUrl&) override {}

    bool refuses = false;
    std::set<std::filesystem::path> ignored;
    // Mutable because the checks are const. Both checks append here, so an entry does not tell
    // which one was asked.
    mutable std::vector<std::filesystem::path> checked;
};

class RecordingRevealer final : public FileManagerRevealer {
public:
    void reveal(const std::filesystem::path& path, std::function<void(bool)> completion) override {
        revealed.push_back(path);
        // Called before `reveal` returns and after the path is noted, so the completion already
        // finds it in `revealed`.
        completion(shows);
    }
    bool shows = true;
    std::vector<std::filesystem::path> revealed;
};

}  // namespace quorin::monitoractionstest
