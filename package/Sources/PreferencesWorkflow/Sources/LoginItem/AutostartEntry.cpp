/*
 * Turns starting a program at login on and off through an XDG autostart desktop entry, and reports
 * whether it is on. The user's file takes precedence over a file of the same name in the system
 * configuration folders. Enabling checks the program and writes a full user entry; disabling
 * writes a hidden user entry if a system one exists, and otherwise deletes the user's file. The
 * state is read from disk on each query, so changes made by other programs are noticed.
 */
#include "PreferencesWorkflow/Sources/LoginItem/AutostartEntry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <sstream>

#include "PreferencesWorkflow/Sources/LoginItem/DesktopEntryExec.h"
#include "platform/error/EscapedText.h"
#include "platform/error/UTF8.h"
#include "platform/fs/FileContents.h"
#include "platform/fs/SmallFiles.h"

namespace quorin {

namespace {

constexpr std::size_t kAutostartEntryLimit = 64 * 1024;
constexpr const char* kDesktopEntryGroup = "[Desktop Entry]";

// lstat does not follow links, so a dangling symbolic link counts as an existing entry.
bool entryExists(const std::filesystem::path& file) {
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0;
}

// Stripping "\r" as well lets files with Windows line ends compare equal to the expected group
// name and values.
std::string trimmedLine(const std::string& line) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

// The keys of the "Desktop Entry" group; a key given twice keeps its first value.
std::map<std::string, std::string> desktopEntryKeys(const std::string& contents) {
    std::map<std::string, std::string> keys;
    std::istringstream lines(contents);
    std::string line;
    bool inGroup = false;
    while (std::getline(lines, line)) {
        const auto trimmed = trimmedLine(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        if (trimmed[0] == '[') {
            // Any other group header ends the reading of keys, so an Exec in an action group is
            // not mistaken for the entry's own.
            inGroup = trimmed == kDesktopEntryGroup;
            continue;
        }
        const auto equals = trimmed.find('=');
        if (!inGroup || equals == std::string::npos) continue;
        // The split is at the first "=", so a value may contain more: "Exec=/opt/a --b=c" gives
        // the key "Exec" and the value "/opt/a --b=c".
        keys.emplace(trimmedLine(trimmed.substr(0, equals)), trimmedLine(trimmed.substr(equals + 1)));
    }
    return keys;
}

Error autostartError(int errnoValue, const std::string& what, const std::filesystem::path& file) {
    auto error = posixError(errnoValue, what + " " + escapePath(file));
    error.setInfo(Error::kFilePathKey, file);
    return error;
}

// Why an entry must not name `program`; none when it may. A desktop that reads the entry with GLib
// checks the program before it expands field codes, so the "%%" a "%" in the path is written as
// names a file that does not exist, and the entry silently starts nothing; GLib reads only UTF-8
// values. Everything else in a path survives the Exec quoting (DesktopEntryExec.h).
std::optional<Error> programProblem(const std::filesystem::path& program) {
    if (!program.is_absolute()) {
        return autostartError(EINVAL, "an autostart entry needs the absolute path of its program, not", program);
    }
    if (!utf8::isValid(program.native())) {
        return autostartError(EILSEQ, "an autostart entry cannot name a path that is not UTF-8:", program);
    }
    if (program.native().find('%') != std::string::npos) {
        return autostartError(EINVAL, "an autostart entry cannot name a path with \"%\" in it:", program);
    }
    struct stat info {};
    if (::stat(program.c_str(), &info) != 0) {
        // errno is saved at once, because building the message could overwrite it.
        const int error = errno;
        return autostartError(error, "the autostart entry's program cannot be found:", program);
    }
    if (!S_ISREG(info.st_mode) || ::access(program.c_str(), X_OK) != 0) {
        return autostartError(EACCES, "the autostart entry's program is not an executable file:", program);
    }
    return std::nullopt;
}

}  // namespace

AutostartEntry::AutostartEntry(std::shared_ptr<const xdg::Directories> directories, std::string fileName,
                               std::filesystem::path program, std::string displayName)
    : directories_(std::move(directories)),
      fileName_(std::move(fileName)),
      program_(std::move(program)),
      displayName_(std::move(displayName)) {}

std::filesystem::path AutostartEntry::userFile() const { return directories_->configHome() / "autostart" / fileName_; }

// The folders are tried in the order given, and the first that holds the file wins.
std::optional<std::filesystem::path> AutostartEntry::systemFile() const {
    for (const auto& folder : directories_->configDirs()) {
        auto file = folder / "autostart" / fileName_;
        if (entryExists(file)) return file;
    }
    return std::nullopt;
}

bool AutostartEntry::isEnabled() const {
    const auto user = userFile();
    // An existing user file decides alone. If it is hidden, unreadable or over the size limit, the
    // answer is false, without a look at the system file.
    const auto inForce = entryExists(user) ? std::optional(user) : systemFile();
    if (!inForce) return false;
    const auto contents = fs::readSmallFile(*inForce, kAutostartEntryLimit);
    if (!contents.ok()) return false;
    const auto keys = desktopEntryKeys(contents.value());
    if (auto hidden = keys.find("Hidden"); hidden != keys.end() && hidden->second == "true") return false;
    const auto exec = keys.find("Exec");
    if (exec == keys.end()) return false;
    const auto arguments = desktopEntryExecArguments(exec->second);
    // The command must be this program and nothing else; an entry that starts another path, or
    // adds an argument, counts as not enabled.
    return arguments && *arguments == std::vector<std::string>{program_.string()};
}

Result<void> AutostartEntry::setEnabled(bool enabled) const {
    if (enabled) {
        // Only enabling checks the program, so an entry can still be turned off after the program
        // has been moved or deleted.
        if (auto problem = programProblem(program_)) return *problem;
        return write(enabledContents());
    }
    // Deleting the user's file would bring a system entry back into force, so that one has to be
    // masked by a hidden user file.
    if (systemFile()) return write(hiddenContents());
    return removeUserFile();
}

// Exec holds the program path alone, which is what isEnabled compares against; adding an argument
// here would make it report false.
std::string AutostartEntry::enabledContents() const {
    return std::string(kDesktopEntryGroup) + "\nType=Application\nName=" + desktopEntryStringValue(displayName_) +
           "\nExec=" + desktopEntryExecValue({program_.string()}) + "\nNoDisplay=true\nTerminal=false\n";
}

std::string AutostartEntry::hiddenContents() const {
    return std::string(kDesktopEntryGroup) + "\nType=Application\nName=" + desktopEntryStringValue(displayName_) + "\nHidden=true\n";
}

Result<void> AutostartEntry::write(const std::string& contents) const {
    const auto file = userFile();
    // The autostart folder may not exist yet, so it is created before the file is replaced.
    if (auto folder = xdg::createPrivateDirectories(file.parent_path()); !folder.ok()) return folder.error();
    return fs::replaceFileContents(file, contents);
}

Result<void> AutostartEntry::removeUserFile() const {
    const auto file = userFile();
    // A file that is already gone counts as success, so disabling twice is not an error.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return autostartError(errno, "remove the autostart entry", file);
    return {};
}

}  // namespace quorin
