#pragma once
// The item info of a file track as the Music agent reads it from the application:
//
//   trackID, databaseID     the track's id and database ID
//   playlistIDs             the persistent IDs of the playlists holding it, as gathered
//   type                    4 (book) for a track of an audiobooks playlist; else 1 (podcast) when
//                           it answers podcast true; else 3 (movie) when it answers a video kind
//                           other than 'kNon'; else 0. Never 2.
//   name, artist, album     as they are
//   playCount, playDate     played count and date
//   loved                   its loved flag, false when it does not answer one
//   rating                  rating / 100 when set by the user ('kRtU'), else none
//   duration                seconds
//   bitrate                 bit rate × 1000 (bits per second); none when that does not fit 32 bits
//   properties              its property dictionary (filtered by the item info's allow-list)

#include <string>
#include <vector>

#include "FileModel/Sources/ItemInfo/ITunesItemInfo.h"
#include "FileServices/Sources/AppAgents/MusicScripting.h"

namespace quorin {

ITunesItemInfoPtr makeITunesItemInfo(const MusicScriptingTrack& track, std::vector<std::string> playlistIDs, bool isBook);

}  // namespace quorin
