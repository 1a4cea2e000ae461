#pragma once
// Where the Music/iTunes application keeps its library now, as the matching-nodes factory asks it
// once per scan to tell the default library from the others. The Music/iTunes agent answers it;
// until one is given, NoCurrentMusicLibrary stands in and knows of no library, so no library is
// the default one.

#include <optional>
#include <string>

namespace quorin {

class CurrentMusicLibrary {
public:
    virtual ~CurrentMusicLibrary() = default;
    // The library folder's path abbreviated against the home folder ("~/Music/iTunes/"); none when
    // it cannot be found.
    virtual std::optional<std::string> pathOfCurrentITunesLibrary() const = 0;
};

class NoCurrentMusicLibrary final : public CurrentMusicLibrary {
public:
    std::optional<std::string> pathOfCurrentITunesLibrary() const override { return std::nullopt; }
};

}  // namespace quorin
