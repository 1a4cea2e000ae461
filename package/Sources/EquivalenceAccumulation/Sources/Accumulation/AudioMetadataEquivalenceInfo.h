#pragma once
// AudioMetadataEquivalenceInfo: the key of similar-audio matching, compared by distance only (no
// value equality). Each of artist, album and title is stored normalised: trimmed at both ends of
// NUL, line feed, tab and space (these four only), lower-cased by the locale-independent Unicode
// mapping, composed (NFC) and split into user-perceived characters (extended grapheme clusters,
// each kept as its UTF-8 bytes), so that a letter with combining accents is one element and two
// spellings that differ only in composition compare alike. An absent text stays absent; a text of
// nothing but trimmed characters becomes an empty array. An info needs at least one non-empty
// text: the factories answer null otherwise.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceInfo.h"
#include "FileModel/Sources/ItemInfo/AudioInfo.h"
#include "FileModel/Sources/ItemInfo/ITunesItemInfo.h"

namespace quorin {

class AudioMetadataEquivalenceInfo final : public EquivalenceInfo {
public:
    static constexpr EquivalenceKind::Case staticKind = EquivalenceKind::similarAudio;
    // The type in which distances and thresholds of the kind are expressed.
    using Distance = double;
    // One element per user-perceived character.
    using Text = std::vector<std::string>;

    static std::shared_ptr<const AudioMetadataEquivalenceInfo> make(const std::optional<std::string>& artist,
                                                                    const std::optional<std::string>& album,
                                                                    const std::optional<std::string>& title,
                                                                    double duration);
    // Null also when the item has no duration; the item's name is the title.
    static std::shared_ptr<const AudioMetadataEquivalenceInfo> make(const ITunesItemInfo& iTunesInfo);
    static std::shared_ptr<const AudioMetadataEquivalenceInfo> make(const AudioInfo& audioInfo);

    // The normalised form of one text, as stored.
    static Text normalizedText(const std::string& text);

    EquivalenceKind kind() const override { return staticKind; }
    const std::optional<Text>& artist() const { return artist_; }
    const std::optional<Text>& album() const { return album_; }
    const std::optional<Text>& title() const { return title_; }
    double duration() const { return duration_; }
    // True for every info that exists.
    bool hasMetadata() const;

    struct Key {};
    AudioMetadataEquivalenceInfo(Key, std::optional<Text> artist, std::optional<Text> album, std::optional<Text> title,
                                 double duration);

private:
    std::optional<Text> artist_;
    std::optional<Text> album_;
    std::optional<Text> title_;
    double duration_;
};

}  // namespace quorin
