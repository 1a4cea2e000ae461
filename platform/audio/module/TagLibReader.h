#pragma once
// The facts TagLib reads of one audio file, through a read-only stream over the open file (see
// ReadOnlyTagLibStream.h). The container, which the caller recognised from the content, decides
// which TagLib file type reads it.

#include "platform/audio/AudioContainer.h"
#include "platform/audio/AudioFacts.h"
#include "platform/error/Result.h"
#include "platform/fileio/ReadOnlyFile.h"

namespace quorin::audio {

// Duration and bit rate as TagLib reports them (0 s when it reads no length), and the tags; no
// content size. A file TagLib cannot read is malformedStructure; a read that fails is unreadable.
Result<AudioFacts> readTagLibFacts(const fileio::ReadOnlyFile& file, AudioContainer container);

}  // namespace quorin::audio
