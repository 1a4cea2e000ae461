#pragma once
// Fetching a copy's factors from its node's facts. Fetching never fails: a missing fact makes the
// factor absent (or takes the stated fallback). Every fetched orderable factor has the arrangement
// undefined; a fetched hard-link factor has no group number and a fetched software factor two
// empty sets, which the differences detection fills.
//
//   album, artist, audioBitrate   the track's, else the audio file's
//   duration                      the track's, else the audio file's (absent without either)
//   title                         the track's name when it is a track, else the audio title
//   appVersion                    the bundle's versions; absent without a display version
//   camera, geoLocation, imageISO the image facts' (absent without them)
//   imageSize                     the image facts' size
//   software                      the image's software name, "" when it has none
//   favorite, photosUUID          the Photos item's
//   loved, playCount, playDate, rating   the track's
//   cloud, extension              when the node has them
//   hardLinkedGroup               the file resource identifier, when there is one
//   dateOfAccess                  when there is one
//   dateOfCreation, dateOfModification, name, path, size   always (path read from the facts when needed)
//   utiType                       when the node has a type identifier

#include <memory>
#include <optional>

#include "FileServices/Sources/Differences/DuplicateFactor.h"
#include "FileServices/Sources/Differences/DuplicateFactors.h"
#include "FileServices/Sources/Differences/DuplicateNodeFacts.h"
#include "FileServices/Sources/Differences/EquivalenceDifference.h"

namespace quorin {

// The facts must not be null; the path factor keeps them (see DuplicateFactor).
std::optional<DuplicateFactor> fetchDuplicateFactor(EquivalenceDifference difference,
                                                    const std::shared_ptr<const DuplicateNodeFacts>& node);
// Every difference whose factor is present; those the set may read from the facts are read from
// them (DuplicateFactors::readFromFacts), the rest kept.
DuplicateFactors fetchDuplicateFactors(const std::shared_ptr<const DuplicateNodeFacts>& node);

}  // namespace quorin
