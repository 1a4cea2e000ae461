/*
 * Turns the facts of one copy's node into its factors. One switch picks, for a difference, which
 * facts to ask and in what order of preference; an absent answer becomes an absent factor rather
 * than an error. The small templates above it carry the repeated patterns: a track's value before
 * the audio file's, a track's value alone, and wrapping a value that may be missing. Fetching a
 * whole set runs that switch for every difference, then keeps some factors and leaves the others
 * to be read from the facts later, through this same switch.
 */
#include "FileServices/Sources/Differences/DuplicateFactorFetching.h"

#include "Tools/Sources/ToolsAssertions.h"

namespace quorin {

namespace {

using D = EquivalenceDifference;
using F = DuplicateFactor;

// A track's value when the node is a track that has one, else the audio file's.
template <typename T, typename TrackMember, typename AudioMember>
std::optional<T> trackElseAudio(const DuplicateNodeFacts& node, TrackMember trackMember, AudioMember audioMember) {
    // A track that lacks this one value does not end the search: a track without an album, in a
    // file whose audio facts give one, yields the audio file's album. The choice is made for each
    // value, so one copy may mix both sources.
    if (auto track = node.iTunesItemInfo(); track && (*track).*trackMember) return *((*track).*trackMember);
    if (auto audio = node.audioInfo(); audio && (*audio).*audioMember) return *((*audio).*audioMember);
    return std::nullopt;
}

// Unlike trackElseAudio, there is no second source: a node that is no track, or a track without
// the value, gives none. The test is for presence, not truth, so a loved value of false still
// makes a factor.
template <typename T, typename Member>
std::optional<T> trackValue(const DuplicateNodeFacts& node, Member member) {
    auto track = node.iTunesItemInfo();
    if (!track || !((*track).*member)) return std::nullopt;
    return *((*track).*member);
}

// Carries absence through, so `make` runs only on a value that exists. It suits the cases whose
// factor is made from a single value.
template <typename T, typename Make>
std::optional<F> mapped(std::optional<T> value, Make make) {
    if (!value) return std::nullopt;
    return make(std::move(*value));
}

}  // namespace

std::optional<DuplicateFactor> fetchDuplicateFactor(EquivalenceDifference difference,
                                                    const std::shared_ptr<const DuplicateNodeFacts>& facts) {
    // Checked before the reference below is bound, as every case reads through it.
    if (!facts) assertUnreachable();
    const DuplicateNodeFacts& node = *facts;
    using Track = DuplicateNodeFacts::TrackInfo;
    using Audio = DuplicateNodeFacts::AudioInfo;
    // No default: each case returns by itself, and the return after the switch covers a value that
    // matches none.
    switch (difference.value()) {
        case D::album:
            return mapped(trackElseAudio<std::string>(node, &Track::album, &Audio::album), F::album);
        case D::appVersion: {
            auto bundle = node.bundleInfo();
            // Only the display version decides whether the factor exists; the arrangeable one is
            // handed on as it is, and may be absent.
            if (!bundle || !bundle->displayVersion) return std::nullopt;
            return F::appVersion(bundle->arrangeVersion, *bundle->displayVersion);
        }
        case D::artist:
            return mapped(trackElseAudio<std::string>(node, &Track::artist, &Audio::artist), F::artist);
        case D::audioBitrate:
            return mapped(trackElseAudio<std::uint32_t>(node, &Track::bitrate, &Audio::bitrate), F::audioBitrate);
        case D::camera: {
            auto image = node.imageInfo();
            if (!image || !image->camera) return std::nullopt;
            return F::camera(*image->camera);
        }
        case D::cloud:
            return mapped(node.belongsToCloudService(), F::cloud);
        case D::dateOfAccess:
            return mapped(node.dateOfAccess(), F::dateOfAccess);
        case D::dateOfCreation:
            return F::dateOfCreation(node.dateOfCreation());
        case D::dateOfModification:
            return F::dateOfModification(node.dateOfModification());
        case D::duration: {
            // A track without a duration falls back to the audio facts, whose duration needs no
            // presence check of its own.
            if (auto seconds = trackValue<double>(node, &Track::duration)) return F::duration(*seconds);
            if (auto audio = node.audioInfo()) return F::duration(audio->duration);
            return std::nullopt;
        }
        case D::extension:
            // The presence test has to come first, because the factor stores no text and relies on
            // the facts giving an extension whenever it is read. It takes the shared pointer, not
            // `node`, so that it keeps the facts alive.
            if (!node.pathExtension()) return std::nullopt;
            return F::extension(facts);
        case D::favorite: {
            auto photos = node.photosItemInfo();
            if (!photos) return std::nullopt;
            return F::favorite(photos->isFavorite);
        }
        case D::geoLocation: {
            auto image = node.imageInfo();
            if (!image || !image->location) return std::nullopt;
            return F::geoLocation(*image->location);
        }
        case D::hardLinkedGroup: {
            auto resourceID = node.fileResourceID();
            if (!resourceID) return std::nullopt;
            return F::hardLinkedGroup(std::move(*resourceID), std::nullopt);
        }
        case D::imageISO: {
            auto image = node.imageInfo();
            if (!image || !image->iso) return std::nullopt;
            return F::imageISO(*image->iso);
        }
        case D::imageSize: {
            auto image = node.imageInfo();
            if (!image) return std::nullopt;
            return F::imageSize(image->size);
        }
        case D::loved:
            return mapped(trackValue<bool>(node, &Track::loved), F::loved);
        case D::name:
            return F::name(facts);
        case D::path:
            return F::path(facts);
        case D::photosUUID: {
            auto photos = node.photosItemInfo();
            if (!photos) return std::nullopt;
            return F::photosUUID(photos->identifier);
        }
        case D::playCount:
            return mapped(trackValue<std::int64_t>(node, &Track::playCount), F::playCount);
        case D::playDate:
            return mapped(trackValue<Date>(node, &Track::playDate), F::playDate);
        case D::rating:
            return mapped(trackValue<float>(node, &Track::rating), F::rating);
        case D::size:
            // Both sizes are copied into the factor now, so a later change to the node's sizes
            // does not reach it.
            return F::size(node.diskSize(), node.exactSize());
        case D::title: {
            // A track answers with its name whatever that is, even an empty one; the audio title
            // is tried only when the node is no track.
            if (auto track = node.iTunesItemInfo()) return F::title(track->name);
            auto audio = node.audioInfo();
            if (!audio || !audio->title) return std::nullopt;
            return F::title(*audio->title);
        }
        case D::utiType: {
            auto type = node.utiType();
            if (!type) return std::nullopt;
            return F::utiType(*type);
        }
        case D::software: {
            auto image = node.imageInfo();
            if (!image) return std::nullopt;
            // An image without a software name still gets a factor, with "" as the name, so two
            // such images compare equal here. Only a node without image facts has none.
            return F::software(image->softwareName.value_or(""));
        }
    }
    return std::nullopt;
}

// Each difference is fetched once, even those that will be read from the facts: for these the
// fetched factor only proves that the facts have a value, and is then dropped. That proof is what
// readFrom demands, since a later read that finds nothing stops the program.
DuplicateFactors fetchDuplicateFactors(const std::shared_ptr<const DuplicateNodeFacts>& node) {
    DuplicateFactors factors;
    factors.reserve(EquivalenceDifference::all().size());
    EquivalenceDifferenceSet readFromFacts;
    for (auto difference : EquivalenceDifference::all()) {
        auto factor = fetchDuplicateFactor(difference, node);
        if (!factor) continue;
        if (DuplicateFactors::readFromFacts().contains(difference)) {
            readFromFacts.insert(difference);
        } else {
            factors.emplace(difference, std::move(*factor));
        }
    }
    // Room was reserved for every difference, while the set keeps only those present and not read
    // from the facts, so the unused rest is given back.
    factors.shrinkToFit();
    // With nothing to read, the call is skipped so that the set does not hold a share of facts it
    // would never use.
    if (!readFromFacts.empty()) factors.readFrom(node, readFromFacts);
    return factors;
}

}  // namespace quorin
