/*
 * Maps a scripting track onto the facts of an immutable item info, keeping no state between calls.
 * The playlist IDs and the book flag come from the caller, because the track itself carries
 * neither.
 */
#include "FileServices/Sources/AppAgents/ITunesTrackItemInfo.h"

#include <limits>
#include <utility>

namespace quorin {

namespace {

// The order of the tests settles overlaps: a podcast that has video is a podcast.
ITunesItemType trackType(const MusicScriptingTrack& track, bool isBook) {
    if (isBook) return ITunesItemType::book;
    if (track.podcast.value_or(false)) return ITunesItemType::podcast;
    if (track.videoKind && *track.videoKind != kVideoKindNone) return ITunesItemType::movie;
    return ITunesItemType::track;
}

std::optional<std::uint32_t> bitsPerSecondOf(std::int64_t kilobits) {
    // Checked before multiplying, so the product cannot overflow: 4294967 passes and gives
    // 4294967000, while 4294968 gives none. A bit rate of 0 stays 0.
    if (kilobits < 0 || kilobits > std::numeric_limits<std::uint32_t>::max() / 1000) return std::nullopt;
    return static_cast<std::uint32_t>(kilobits * 1000);
}

}  // namespace

ITunesItemInfoPtr makeITunesItemInfo(const MusicScriptingTrack& track, std::vector<std::string> playlistIDs, bool isBook) {
    ITunesItemInfo::Facts facts;
    facts.trackID = track.id;
    facts.databaseID = track.databaseID;
    facts.playlistIDs = std::move(playlistIDs);
    facts.type = trackType(track, isBook);
    facts.name = track.name;
    facts.artist = track.artist;
    facts.album = track.album;
    facts.playCount = track.playedCount;
    facts.playDate = track.playedDate;
    facts.loved = track.loved.value_or(false);
    // Dividing by 100.0 keeps the fraction: 80 becomes 0.8, where integer division would give 0.
    if (track.ratingKind == kRatingKindUser) facts.rating = static_cast<float>(track.rating / 100.0);
    facts.duration = track.duration;
    facts.bitrate = bitsPerSecondOf(track.bitRate);
    return std::make_shared<const ITunesItemInfo>(std::move(facts), track.properties);
}

}  // namespace quorin
