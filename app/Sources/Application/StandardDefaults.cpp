#include "app/Sources/Application/StandardDefaults.h"

#include <memory>

#include "SpecificTools/Sources/Globals.h"
#include "app/Sources/Application/StandardDefaultsReader.h"
#include "base/Sources/DefaultsFileWatch.h"
#include "base/Sources/SystemLog.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/xdg/Directories.h"

namespace quorin::app {

std::filesystem::path standardDefaultsFile() {
    return xdg::Directories::current()->configHome() / Globals::baseIdentifier() / "UserDefaults.json";
}

void installStandardDefaults() {
    // The base library reads settings through this whether the file opens or not.
    TZSetDefaultsReader(std::make_shared<StandardDefaultsReader>());
    const auto file = standardDefaultsFile();
    // The store writes its file in place; the folder has to exist before the first setting changes.
    if (auto folder = xdg::createPrivateDirectories(file.parent_path()); !folder.ok()) {
        systemLog("settings are kept in memory for this run: unable to create %s: %s", file.parent_path().c_str(),
                  describe(folder.error()).c_str());
        return;
    }
    defaults::UserDefaults::FileOptions options;
    options.writeFailed = [](const Error& error) { systemLog("a change of the settings could not be saved: %s", describe(error).c_str()); };
    // A turn's changes go in one write, made once the turn is over.
    options.writeScheduler = [](std::function<void()> write) { dispatch::MainLoop::shared().post(std::move(write)); };
    auto store = defaults::UserDefaults::open(file, std::move(options));
    if (!store.ok()) {
        systemLog("settings are kept in memory for this run: unable to open %s: %s", file.c_str(),
                  describe(store.error()).c_str());
        return;
    }
    if (const auto& damaged = (*store)->damagedFileSetAside()) {
        systemLog("the settings file was damaged and was set aside as %s", damaged->c_str());
    }
    // What a second launch or the launcher changes in the file reaches this process's observers.
    static std::unique_ptr<DefaultsFileWatch> watch;
    watch = std::make_unique<DefaultsFileWatch>(*store, [](const Error& error) {
        systemLog("the settings changed by another process could not be read: %s", describe(error).c_str());
    });
    defaults::UserDefaults::setStandard(std::move(*store));
}

}  // namespace quorin::app
