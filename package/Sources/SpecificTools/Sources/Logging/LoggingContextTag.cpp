/*
 * Turns a context tag into the text that a log entry shows for it. text() visits the stored
 * variant, and a location goes through logTextForPath, which applies anonymous mode.
 */
#include "SpecificTools/Sources/Logging/LoggingContextTag.h"

#include "SpecificTools/Sources/Logging/LogText.h"

namespace quorin {

std::optional<std::string> logTextForPath(const std::filesystem::path& path, bool anonymous, bool markedFolder) {
    if (!anonymous) {
        return path.native();
    }
    return markedFolder ? std::optional<std::string>("directory") : logtext::anonymousPath(path);
}

// Anonymous mode changes locations only: "/a/b.png" becomes "location: [*.png]", while type names,
// underlying errors and job texts are written in full.
std::optional<std::string> LoggingContextTag::text(bool anonymous) const {
    struct Visitor {
        bool anonymous;
        std::optional<std::string> operator()(const Location& tag) const {
            auto path = logTextForPath(tag.path, anonymous, tag.markedFolder);
            // No path text means no tag at all, rather than a bare "location: ".
            return path ? std::optional<std::string>("location: " + *path) : std::nullopt;
        }
        std::optional<std::string> operator()(const OriginalType& tag) const { return "originally: " + tag.name; }
        std::optional<std::string> operator()(const Underlying& tag) const { return "underlying error: " + describe(tag.error); }
        std::optional<std::string> operator()(const Job& tag) const { return "job: " + tag.description; }
    };
    return std::visit(Visitor{anonymous}, payload_);
}

}  // namespace quorin
