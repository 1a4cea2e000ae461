#pragma once
// Codec modules: the code that calls the image and audio codec libraries (libjpeg, libheif, exiv2,
// Qt's image readers, TagLib) is built as shared modules and loaded the first time a file needs
// decoding, so a process that never decodes (an exact scan, the folder monitor) maps none of those
// libraries and pays neither their pages nor their relocations.
//
// Where a module `<name>.so` is looked for, in order:
//   1. <folder of the running executable>/../lib/quorin/   (installed: bin/ beside lib/quorin/)
//   2. <folder of the running executable>/
//   3. the module folder of the build that compiled this file (<build>/lib/quorin/), where the build
//      puts every module, so each program and test of a build tree finds the modules of that build.
//
// Guarantees:
// - A module is opened with every symbol bound at once (a missing library fails the load, never a
//   later call) and is never unloaded: what it hands out stays valid for the life of the process.
// - Failing to find or open a module, or to find its entry, is an error value (domain
//   "codecs.CodecModuleError"); nothing here ends the process. Callers keep the result of their
//   first load (a module that is missing stays missing for the process).
// - The entry is looked up by name only; its type is the caller's contract with the module, which
//   is built from the same sources as the program.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/error/Result.h"

namespace quorin::codecs {

inline constexpr const char* kCodecModuleErrorDomain = "codecs.CodecModuleError";

enum class CodecModuleError : std::int64_t {
    notFound = 1,      // no file of that name in any folder searched
    notLoadable = 2,   // the file exists but could not be opened (a missing library, a wrong file)
    missingEntry = 3,  // the module lacks the entry symbol
};

// The folders searched, in order (see above).
std::vector<std::filesystem::path> moduleDirectories();

// The first `<name>.so` in moduleDirectories(); notFound when there is none.
Result<std::filesystem::path> findModule(const std::string& name);

// Opens the module file and returns the address of `entrySymbol` in it.
Result<void*> loadModuleEntry(const std::filesystem::path& moduleFile, const char* entrySymbol);

// findModule and loadModuleEntry in one.
Result<void*> findModuleEntry(const std::string& name, const char* entrySymbol);

// The table a found entry of type `const Table* ()` hands out.
template <typename Table>
Result<const Table*> tableOfEntry(const Result<void*>& entry) {
    if (!entry) return entry.error();
    return reinterpret_cast<const Table* (*)()>(*entry)();
}

// The table a program decodes with: the one its own `linkedEntry` hands out where the program links
// the module's objects in (the entry is then not null), else that of the module `name` found in
// moduleDirectories().
template <typename Table>
Result<const Table*> linkedOrFoundTable(const Table* (*linkedEntry)(), const std::string& name, const char* entrySymbol) {
    if (linkedEntry != nullptr) return linkedEntry();
    return tableOfEntry<Table>(findModuleEntry(name, entrySymbol));
}

}  // namespace quorin::codecs
