#pragma once
// AutostartEntry: the desktop entry that starts a program at login, "<config home>/autostart/<file
// name>", after the XDG autostart rules: an entry of the user's config home hides one of the same
// name in the system config folders, and an entry with "Hidden=true" starts nothing.
//
// - isEnabled() reads the files fresh on every call: the entry in force (the user's, else the first
//   system one) is enabled when it is not hidden and its Exec runs exactly the program, no arguments.
// - Enabling writes the user's entry atomically (a temporary file renamed over it), mode 0600, in
//   an autostart folder made with mode 0700 when missing. It fails, writing nothing, when the
//   program is not an existing executable file named by an absolute UTF-8 path without "%": a
//   desktop reading the entry with GLib would refuse any other and start nothing, silently.
// - Disabling removes the user's entry, or, when a system entry of that name exists, writes a user
//   entry with "Hidden=true" in its place (removing would let the system entry start the program).
// Main thread only; a file that cannot be read reads as not enabled.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/error/Result.h"
#include "platform/xdg/Directories.h"

namespace quorin {

class AutostartEntry {
public:
    AutostartEntry(std::shared_ptr<const xdg::Directories> directories, std::string fileName,
                   std::filesystem::path program, std::string displayName);

    bool isEnabled() const;
    Result<void> setEnabled(bool enabled) const;

    std::filesystem::path userFile() const;
    // The first system entry of that name, when there is one.
    std::optional<std::filesystem::path> systemFile() const;
    const std::filesystem::path& program() const { return program_; }

private:
    std::string enabledContents() const;
    std::string hiddenContents() const;
    Result<void> write(const std::string& contents) const;
    Result<void> removeUserFile() const;

    std::shared_ptr<const xdg::Directories> directories_;
    std::string fileName_;
    std::filesystem::path program_;
    std::string displayName_;
};

}  // namespace quorin
