#include "platform/audio/AudioTagReader.h"

#include "platform/audio/AudioCodecs.h"
#include "platform/audio/AudioError.h"

namespace quorin::audio {

Result<AudioFacts> AudioTagReader::read(const std::filesystem::path& path,
                                        const std::optional<fileio::ExpectedIdentity>& expected) {
    auto file = fileio::ReadOnlyFile::open(path, expected);
    if (!file) return unreadableError(file.error()).setInfo(Error::kFilePathKey, path);
    return read(*file);
}

Result<AudioFacts> AudioTagReader::read(const fileio::ReadOnlyFile& file) {
    auto withPath = [&file](Error error) {
        error.setInfo(Error::kFilePathKey, file.path());
        return error;
    };
    FileReader reader(file);
    auto location = AudioPayloadLocator::locate(reader);
    if (!location) return withPath(location.error());

    const auto& codecs = audioCodecs();
    if (!codecs) return withPath(unreadableError(codecs.error()));
    auto facts = (*codecs)->readTags(file, location->container);
    if (!facts) return withPath(facts.error());
    // TagLib reads no length for samples that run past the end of the file (a streaming writer's
    // size, a cut recording); the samples the file holds give it.
    if (facts->durationSeconds == 0) facts->durationSeconds = location->pcmDurationSeconds().value_or(0);
    facts->contentSize = location->size();
    return facts;
}

}  // namespace quorin::audio
