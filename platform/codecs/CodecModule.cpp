/*
 * Finds a codec module on disk by name and resolves one symbol in it. findModuleEntry() chains the
 * steps: findModule() takes the first regular file along moduleDirectories(), and
 * loadModuleEntry() opens it and looks the symbol up. Failure at either step comes back as an
 * Error naming the file, and nothing is cached, so a second call searches and opens again.
 */
#include "platform/codecs/CodecModule.h"

#include <dlfcn.h>

#include <system_error>

namespace quorin::codecs {
namespace {

Error moduleError(CodecModuleError code, std::string description, const std::filesystem::path& file) {
    Error error(kCodecModuleErrorDomain, static_cast<std::int64_t>(code), std::move(description));
    error.setInfo(Error::kFilePathKey, file);
    return error;
}

// An unreadable link gives an empty path rather than an exception, and moduleDirectories() then
// leaves out both folders derived from it.
std::filesystem::path executableDirectory() {
    std::error_code failed;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", failed);
    return failed ? std::filesystem::path() : executable.parent_path();
}

}  // namespace

std::vector<std::filesystem::path> moduleDirectories() {
    std::vector<std::filesystem::path> directories;
    if (const auto executable = executableDirectory(); !executable.empty()) {
        // Normalised as text, without touching the disk: /opt/app/bin gives /opt/app/lib/quorin.
        directories.push_back((executable / ".." / "lib" / "quorin").lexically_normal());
        directories.push_back(executable);
    }
#ifdef QUORIN_CODEC_MODULE_BUILD_DIR
    // A program compiled outside the build (a fuzz target) links its codecs in and has no build
    // folder to look in.
    directories.emplace_back(QUORIN_CODEC_MODULE_BUILD_DIR);
#endif
    return directories;
}

Result<std::filesystem::path> findModule(const std::string& name) {
    for (const auto& directory : moduleDirectories()) {
        auto candidate = directory / (name + ".so");
        std::error_code failed;
        // The error_code overload turns a missing or unreadable folder into a plain no, so the
        // search moves on to the next one.
        if (std::filesystem::is_regular_file(candidate, failed)) return candidate;
    }
    return moduleError(CodecModuleError::notFound, "The codec module " + name + " is not installed.", name + ".so");
}

Result<void*> loadModuleEntry(const std::filesystem::path& moduleFile, const char* entrySymbol) {
    // Local: two modules never see each other's symbols, and the program's never see a module's.
    void* handle = ::dlopen(moduleFile.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror() hands out its message once and then clears it, so it is read a single time and
        // kept.
        const char* reason = ::dlerror();
        return moduleError(CodecModuleError::notLoadable,
                           "The codec module could not be loaded: " + std::string(reason ? reason : "unknown reason"),
                           moduleFile);
    }
    ::dlerror();
    void* entry = ::dlsym(handle, entrySymbol);
    if (entry == nullptr) {
        return moduleError(CodecModuleError::missingEntry,
                           "The codec module has no entry " + std::string(entrySymbol) + ".", moduleFile);
    }
    return entry;
}

Result<void*> findModuleEntry(const std::string& name, const char* entrySymbol) {
    auto file = findModule(name);
    if (!file) return file.error();
    return loadModuleEntry(*file, entrySymbol);
}

}  // namespace quorin::codecs
