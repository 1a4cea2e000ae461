/*
 * Gives tests a ready preferences controller whose settings live in memory and whose lists go to
 * the store path a test passes, if it passes one. A JSON document goes into makeController, which
 * builds a specification from it, creates the controller and drains the main loop before handing
 * it back. The settings store, home folder and store path belong to the fixture, so controllers
 * made within one test share them, while GoogleTest builds a new fixture for the next test. Work
 * queued on the main loop needs a call to settle before its effects are checked.
 */
#pragma once
// A controller over a store in a temporary folder (or in memory), a settings store in memory, a
// path resolver whose home is a folder of the temporary folder, and the main loop turned by hand.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "PreferencesWorkflow/Sources/Controller/PreferencesController.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/xdg/TemporaryFolder.h"

namespace preferencestest {

using quorin::FileUrl;
using quorin::PreferencesController;
using quorin::Value;

// A parse failure is recorded with EXPECT, since ASSERT cannot be used in a function that returns
// a value; the test is marked failed and carries on with a default Value.
inline Value json(const char* text) {
    auto parsed = Value::parse(text);
    EXPECT_TRUE(parsed.ok()) << text;
    return parsed.ok() ? *parsed : Value();
}

// A document with one entry per member, and entries of every "addedInVersion" kind for the nodes.
inline const char* kSmallDocument = R"({
  "preference values": {"developerMode": true},
  "ignored extension": [{"enabled": true, "editable": true, "hidden": false, "membershipMode": "Untouchable", "pathExtensions": ["jpg"]}],
  "ignored nodes": [
    {"enabled": true, "editable": false, "hidden": true, "membershipMode": "Untouchable", "path": "/proc/", "forceWhitelistedPaths": []},
    {"enabled": true, "editable": true, "hidden": false, "membershipMode": "Untouchable", "path": "~/old/", "forceWhitelistedPaths": [], "addedInVersion": "2.0"},
    {"enabled": true, "editable": true, "hidden": false, "membershipMode": "Untouchable", "path": "~/same/", "forceWhitelistedPaths": [], "addedInVersion": "2.9.0"},
    {"enabled": true, "editable": true, "hidden": false, "membershipMode": "Untouchable", "path": "~/new/", "forceWhitelistedPaths": [], "addedInVersion": "2.9.1"},
    {"enabled": true, "editable": true, "hidden": false, "membershipMode": "Untouchable", "path": "~/broken/"}
  ],
  "smart selection rules": [{"identifier": "NonNewestModificationDate", "isEnabled": true}],
  "always selection rules": [{"enabled": true, "hidden": false, "path": "~/Downloads/"}],
  "never selection rules": [{"enabled": true, "hidden": false, "path": "~/Documents/"}]
})";

class PreferencesFixture : public ::testing::Test {
protected:
    // Must stay the first member: home and storeURL are computed from its path, and members are
    // initialised in the order of their declaration.
    quorin::xdg::TemporaryFolder folder{"preferences"};
    std::filesystem::path home = folder.path() / "home";
    std::shared_ptr<quorin::defaults::UserDefaults> defaults = quorin::defaults::UserDefaults::inMemory();
    std::filesystem::path storeURL = folder.path() / "permanent.db";

    // The home path is only a name until this runs, and homeFile needs the folder on disk because
    // an output stream does not create missing parent folders.
    void SetUp() override { std::filesystem::create_directories(home); }

    PreferencesController::Specification specification(const Value& document) {
        PreferencesController::Specification spec;
        spec.storage = quorin::PreferencesStorage::make();
        spec.dataSource = std::make_shared<quorin::UserDefaultsPreferencesDataSource>(defaults);
        // The storage is filled before the controller gets it, from the shared settings first and
        // the document second, with property names looked up unchanged. The same document is then
        // passed on as the default values.
        spec.storage->restoreAllValues(*spec.dataSource, document, [](const std::string& name) { return name; });
        spec.defaultValuesInfo = document;
        // Paths below this home come back shortened, so home/always reads as "~/always/" in the
        // lists.
        spec.resolver = std::make_shared<quorin::TZURLResolver>(FileUrl(home, true), FileUrl(std::filesystem::path("/"), true));
        return spec;
    }

    std::shared_ptr<PreferencesController> makeController(const Value& document, std::optional<std::filesystem::path> url,
                                                          PreferencesController::MigrationMode mode) {
        // Passing no url leaves the controller without a store file.
        auto controller = PreferencesController::create(specification(document), url, mode);
        settle();
        return controller;
    }

    static void settle() { quorin::dispatch::MainLoop::shared().runUntilIdle(); }

    // A folder below the home folder, made on disk so the resolver sees a folder.
    FileUrl homeFolder(const std::string& name) {
        std::filesystem::create_directories(home / name);
        return FileUrl(home / name, true);
    }
    FileUrl homeFile(const std::string& name) {
        // The unnamed stream closes at the end of this statement, so the one-byte file is complete
        // on disk before its URL is built.
        std::ofstream(home / name) << "x";
        return FileUrl(home / name, false);
    }

    // Keeps the order of the list, so a comparison of two results also checks the order of the
    // items.
    template <typename Item>
    static std::vector<std::string> paths(const std::vector<std::shared_ptr<Item>>& items) {
        std::vector<std::string> result;
        for (const auto& item : items) result.push_back(item->path());
        return result;
    }
};

}  // namespace preferencestest
