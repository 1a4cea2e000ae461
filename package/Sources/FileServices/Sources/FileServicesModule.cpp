/*
 * Keeps one shared module object behind a mutex and finds the resource bundle its texts come from.
 * FileServicesLocalizedString() goes through instance(), which builds the module on first use by
 * way of make(). The bundle search walks the folder list fixed at construction.
 */
#include "FileServices/Sources/FileServicesModule.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include <QLocale>

#include "FileServices/Sources/FileServicesArchiveClasses.h"
#include "SpecificTools/Sources/Globals.h"

namespace quorin {

namespace {

struct SharedModule {
    std::mutex lock;
    std::shared_ptr<FileServicesModule> module;
};

// The holder is allocated once and never deleted, so code running during static destruction can
// still lock it.
SharedModule& sharedModule() {
    static SharedModule* const shared = new SharedModule();  // lives until the process ends
    return *shared;
}

// Resolves the running executable through Linux's /proc; an empty answer means the link could not
// be read.
QString programFolder() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return QString::fromStdString(program.parent_path().string());
}

}  // namespace

// The lock is held while make() runs, so racing first callers get one object. Nothing called from
// make() may come back here on the same thread, since the mutex is not recursive.
std::shared_ptr<FileServicesModule> FileServicesModule::instance() {
    auto& shared = sharedModule();
    std::lock_guard guard(shared.lock);
    if (!shared.module) shared.module = make();
    return shared.module;
}

// Passing null empties the slot, and the next instance() builds a fresh module.
void FileServicesModule::setInstance(std::shared_ptr<FileServicesModule> module) {
    auto& shared = sharedModule();
    std::lock_guard guard(shared.lock);
    shared.module.swap(module);
    // The previous object, now in `module`, goes when the lock is released and no caller holds it.
}

std::shared_ptr<FileServicesModule> FileServicesModule::make(std::vector<QString> bundleFolders) {
    std::shared_ptr<FileServicesModule> module(new FileServicesModule(std::move(bundleFolders)));
    module->start();
    registerFileServicesArchiveClasses();
    return module;
}

std::vector<QString> FileServicesModule::defaultBundleFolders() {
    std::vector<QString> folders{QStringLiteral(":")};
    if (const auto program = programFolder(); !program.isEmpty()) {
        folders.push_back(program + QStringLiteral("/../share/quorin2"));
        folders.push_back(program);
    }
    return folders;
}

std::string FileServicesModule::identifier() const {
    return Globals::identifier("file-services-module");
}

std::optional<ModuleBundle> FileServicesModule::fetchBundle() const {
    const auto bundle = QString::fromLatin1(kBundleName) + QStringLiteral(".bundle");
    // For the first default folder the path becomes ":/quorin-package_FileServices.bundle", which
    // Qt reads from compiled-in resources.
    for (const auto& folder : bundleFolders_) {
        if (auto opened = ModuleBundle::open(folder + QStringLiteral("/") + bundle, QLocale::system().uiLanguages())) {
            return opened;
        }
    }
    return std::nullopt;
}

std::string FileServicesLocalizedString(std::string_view key, std::optional<std::string_view> tableName, std::string_view comment) {
    return FileServicesModule::instance()->localizedString(key, tableName, comment);
}

}  // namespace quorin
