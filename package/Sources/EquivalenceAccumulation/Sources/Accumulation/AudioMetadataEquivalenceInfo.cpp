/*
 * Builds the comparison key for similar audio from an item's texts and duration. Both item
 * factories pass their fields to the factory that takes plain texts, which normalises each one
 * first and only then decides whether enough is left to make an info. That order makes a tag of
 * nothing but blanks count as missing.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/AudioMetadataEquivalenceInfo.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>

#include <string_view>

#include "FileModel/Sources/Text/UnicodeText.h"

namespace quorin {

namespace {

// The first character is NUL, so without the explicit length the view would be empty and nothing
// would be trimmed.
constexpr std::string_view kTrimmedCharacters("\0\n\t ", 4);

// The answer is a view into the caller's text and must not outlive it. For "\t Abba \n", first is
// 2 and last is 5, which keeps 4 characters.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kTrimmedCharacters);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kTrimmedCharacters);
    return text.substr(first, last - first + 1);
}

std::optional<AudioMetadataEquivalenceInfo::Text> normalizedIfPresent(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return AudioMetadataEquivalenceInfo::normalizedText(*text);
}

bool isPresentAndNotEmpty(const std::optional<AudioMetadataEquivalenceInfo::Text>& text) {
    return text && !text->empty();
}

}  // namespace

AudioMetadataEquivalenceInfo::AudioMetadataEquivalenceInfo(Key, std::optional<Text> artist, std::optional<Text> album,
                                                           std::optional<Text> title, double duration)
    : artist_(std::move(artist)), album_(std::move(album)), title_(std::move(title)), duration_(duration) {}

AudioMetadataEquivalenceInfo::Text AudioMetadataEquivalenceInfo::normalizedText(const std::string& text) {
    const auto kept = trimmed(text);
    if (kept.empty()) return {};
    icu::UnicodeString unicode = decodeLossily(kept);
    // Lower-casing comes before composition because it can make a sequence composable: J with a
    // combining caron has no composed capital, but its small form composes to U+01F0.
    unicode.toLower(rootLocale());
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString composed = nfc().normalize(unicode, status);
    // If composing fails, the lower-cased text is used as it is.
    if (U_SUCCESS(status)) unicode = composed;
    Text characters;
    const auto breaks = characterBreaks();
    if (!breaks) {
        // Without grapheme data every code point stands alone; the text is still kept whole.
        for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1)) {
            characters.push_back(utf8(unicode.tempSubStringBetween(i, unicode.moveIndex32(i, 1))));
        }
        return characters;
    }
    // The iterator refers to this string, so it must not change during the loop. For "ab" the
    // boundaries 0, 1 and 2 give "a" and "b", then DONE ends it.
    breaks->setText(unicode);
    for (int32_t start = breaks->first(), end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next()) {
        characters.push_back(utf8(unicode.tempSubStringBetween(start, end)));
    }
    return characters;
}

std::shared_ptr<const AudioMetadataEquivalenceInfo> AudioMetadataEquivalenceInfo::make(
    const std::optional<std::string>& artist, const std::optional<std::string>& album,
    const std::optional<std::string>& title, double duration) {
    auto normalizedArtist = normalizedIfPresent(artist);
    auto normalizedAlbum = normalizedIfPresent(album);
    auto normalizedTitle = normalizedIfPresent(title);
    // One non-empty text is enough. With artist " " and title "X" the info is made, and its artist
    // is an empty array, not an absent one.
    if (!isPresentAndNotEmpty(normalizedArtist) && !isPresentAndNotEmpty(normalizedAlbum) &&
        !isPresentAndNotEmpty(normalizedTitle)) {
        return nullptr;
    }
    return std::make_shared<const AudioMetadataEquivalenceInfo>(Key{}, std::move(normalizedArtist), std::move(normalizedAlbum),
                                                                std::move(normalizedTitle), duration);
}

std::shared_ptr<const AudioMetadataEquivalenceInfo> AudioMetadataEquivalenceInfo::make(const ITunesItemInfo& iTunesInfo) {
    const auto duration = iTunesInfo.duration();
    // An absent duration ends here, since the key stores a plain number and has no way to mark it
    // unknown.
    if (!duration) return nullptr;
    return make(iTunesInfo.artist(), iTunesInfo.album(), iTunesInfo.name(), *duration);
}

std::shared_ptr<const AudioMetadataEquivalenceInfo> AudioMetadataEquivalenceInfo::make(const AudioInfo& audioInfo) {
    return make(audioInfo.artist(), audioInfo.album(), audioInfo.title(), audioInfo.duration());
}

bool AudioMetadataEquivalenceInfo::hasMetadata() const {
    return isPresentAndNotEmpty(artist_) || isPresentAndNotEmpty(album_) || isPresentAndNotEmpty(title_);
}

}  // namespace quorin
