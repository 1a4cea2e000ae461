/*
 * Answers the agent's questions from plain vectors that a test fills beforehand, and turns its
 * commands into records a test can compare. Queries read `items` and `containerList`; creating an
 * album or adding to one changes `containerList`, so later queries see the result. `batchSizes`,
 * `opened`, `added` and `exports` grow in call order, and tests read them after the agent's
 * completion has run. A failure is raised through `eventDidFail`, beside an empty answer.
 */
#pragma once
// An in-memory Photos application for the agent's and the task's tests: items with their property
// dictionaries, containers (albums and folders), failures injected into chosen calls, and a record
// of the calls the agent made. Albums can be made and filled, and items exported, only here.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <QVariantList>

#include "FileServices/Sources/AppAgents/PhotosLibraryLocation.h"
#include "FileServices/Sources/AppAgents/PhotosScripting.h"
#include "FileServices/Sources/FileServicesError.h"

namespace photostest {

using namespace quorin;

// An empty filename falls back to the id plus ".jpg", so "item-0" gets "item-0.jpg".
inline PropertyDictionary itemProperties(const std::string& id, const std::string& filename = {}) {
    PropertyDictionary properties;
    properties["id"] = QString::fromStdString(id);
    properties["filename"] = QString::fromStdString(filename.empty() ? id + ".jpg" : filename);
    return properties;
}

class InMemoryPhotosScripting final : public PhotosScripting {
public:
    struct Container {
        PhotosScriptingContainer scripting;
        std::vector<std::string> items;
    };
    struct Export {
        std::vector<std::string> ids;
        std::filesystem::path folder;
        bool usingOriginals = false;
    };

    std::vector<PropertyDictionary> items;
    std::vector<Container> containerList;
    // Changes only what `answersAlbums` says; `albums` and `containers` answer either way.
    bool hasAlbumList = true;
    bool createsAlbums = true;
    // The propertiesOfMediaItems call (counted from 1) that fails.
    int failingPropertiesCall = 0;
    std::shared_ptr<PhotosLibraryLocation> location;  // opened libraries are selected here when set

    // Mutable because the query that fills it is const. Its length is also the call counter for
    // `failingPropertiesCall`, so clearing it starts the count again.
    mutable std::vector<std::size_t> batchSizes;
    std::vector<std::string> opened;
    std::vector<std::pair<std::vector<std::string>, std::string>> added;
    std::vector<Export> exports;

    void addContainer(const std::string& name, std::vector<std::string> ids, bool isAlbum = true) {
        // The key is the position plus one, so the first container gets 1. Keys stay unique as
        // long as nothing is removed from the list.
        containerList.push_back({{static_cast<std::int64_t>(containerList.size() + 1), name, isAlbum}, std::move(ids)});
    }

    bool isRunning() const override { return true; }
    std::vector<std::string> mediaItemIDs() const override {
        std::vector<std::string> ids;
        for (const auto& item : items) ids.push_back(item.value("id").toString().toStdString());
        return ids;
    }
    std::vector<PropertyDictionary> propertiesOfMediaItems(const std::vector<std::string>& ids) const override {
        batchSizes.push_back(ids.size());
        // The size is recorded first, so the failing call is in `batchSizes` too. The length is at
        // least 1 here, which is why 0 means that no call fails.
        if (static_cast<int>(batchSizes.size()) == failingPropertiesCall) {
            eventDidFail(makeError(FileServicesError::photosRequestFailed));
            return {};
        }
        std::vector<PropertyDictionary> answer;
        // The answer follows the order of `ids`, not of `items`. An unknown id adds nothing, so
        // the answer can be shorter than the request.
        for (const auto& id : ids) {
            for (const auto& item : items) {
                if (item.value("id").toString().toStdString() == id) answer.push_back(item);
            }
        }
        return answer;
    }
    bool answersAlbums() const override { return hasAlbumList; }
    std::vector<PhotosScriptingContainer> albums() const override {
        std::vector<PhotosScriptingContainer> answer;
        for (const auto& container : containerList) {
            if (container.scripting.isAlbum) answer.push_back(container.scripting);
        }
        return answer;
    }
    std::vector<PhotosScriptingContainer> containers() const override {
        std::vector<PhotosScriptingContainer> answer;
        for (const auto& container : containerList) answer.push_back(container.scripting);
        return answer;
    }
    std::vector<std::string> mediaItemIDsOfContainer(const PhotosScriptingContainer& container) const override {
        for (const auto& candidate : containerList) {
            if (candidate.scripting.key == container.key) return candidate.items;
        }
        return {};
    }
    bool hasMediaItemWithID(const std::string& id) const override {
        for (const auto& item : items) {
            if (item.value("id").toString().toStdString() == id) return true;
        }
        return false;
    }
    void open(const FileUrl& library) override {
        opened.push_back(library.path().string());
        if (location) location->selectLibrary(library.path());
    }
    std::optional<PhotosScriptingContainer> createAlbum(const std::string& name) override {
        if (!createsAlbums) return std::nullopt;
        addContainer(name, {});
        return containerList.back().scripting;
    }
    void add(const std::vector<std::string>& ids, const PhotosScriptingContainer& album) override {
        added.emplace_back(ids, album.name);
        for (auto& container : containerList) {
            // Matches by key without looking at `isAlbum`, so a folder takes items too, and ids
            // already present are appended again.
            if (container.scripting.key == album.key) container.items.insert(container.items.end(), ids.begin(), ids.end());
        }
    }
    void exportItems(const std::vector<std::string>& ids, const std::filesystem::path& folder, bool usingOriginals) override {
        exports.push_back({ids, folder, usingOriginals});
        // Only the last path component names the file: "nested/item" becomes "item.jpg" in
        // `folder`. The folder must exist already, because opening a stream creates no
        // directories.
        for (const auto& id : ids) std::ofstream(folder / (std::filesystem::path(id).filename().string() + ".jpg")) << id;
    }
};

}  // namespace photostest
