// Making an ITunesItemInfo from one track dictionary of a Music/iTunes library's property-list file.
// The dictionary comes from a file on disk: every value is checked for its kind and range, and a
// value of another kind leaves its fact absent.

#include <limits>

#include <QByteArray>
#include <QSet>
#include <QUrl>

#include "FileModel/Sources/ItemInfo/ITunesItemInfo.h"

namespace quorin {
namespace {

bool isIntegral(const QVariant& value) {
    switch (value.metaType().id()) {
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: return true;
        default: return false;
    }
}

bool isFloating(const QVariant& value) {
    const int type = value.metaType().id();
    return type == QMetaType::Double || type == QMetaType::Float;
}

std::optional<std::int64_t> integerOf(const QVariant& value) {
    if (!isIntegral(value)) return std::nullopt;
    if (value.metaType().id() == QMetaType::ULongLong || value.metaType().id() == QMetaType::ULong) {
        const qulonglong unsignedValue = value.toULongLong();
        if (unsignedValue > static_cast<qulonglong>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(unsignedValue);
    }
    return static_cast<std::int64_t>(value.toLongLong());
}

std::optional<double> numberOf(const QVariant& value) {
    if (isFloating(value)) return value.toDouble();
    if (auto integer = integerOf(value)) return static_cast<double>(*integer);
    return std::nullopt;
}

std::optional<std::string> textOf(const QVariant& value) {
    if (value.metaType().id() != QMetaType::QString) return std::nullopt;
    return value.toString().toStdString();
}

std::optional<bool> booleanOf(const QVariant& value) {
    if (value.metaType().id() != QMetaType::Bool) return std::nullopt;
    return value.toBool();
}

// A number (or a boolean) whose truth value is true.
bool isTrue(const QVariant& value) {
    if (auto flag = booleanOf(value)) return *flag;
    if (auto number = numberOf(value)) return *number != 0;
    return false;
}

std::optional<QDateTime> dateOf(const QVariant& value) {
    if (value.metaType().id() != QMetaType::QDateTime || !value.toDateTime().isValid()) return std::nullopt;
    return value.toDateTime();
}

// "Bit Rate" is in kilobits per second; a rate whose bits do not fit 32 bits is no rate.
std::optional<std::uint32_t> bitsPerSecond(const QVariant& kilobits) {
    const auto value = integerOf(kilobits);
    if (!value || *value < 0 || *value > std::numeric_limits<std::uint32_t>::max() / 1000) return std::nullopt;
    return static_cast<std::uint32_t>(*value * 1000);
}

// The local file a "Location" names ("file://localhost/Users/…/Song.mp3"): none for a text that is no
// URL, another scheme (a stream), another host, or a path that is not absolute. The path keeps
// its bytes as percent-encoded, so a name that is not UTF-8 survives.
std::optional<FileUrl> localFileOf(const QString& location) {
    const QUrl url(location, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare("file", Qt::CaseInsensitive) != 0) return std::nullopt;
    if (!url.host().isEmpty() && url.host().compare("localhost", Qt::CaseInsensitive) != 0) return std::nullopt;
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!path.startsWith('/') || path.contains('\0')) return std::nullopt;
    return FileUrl(std::filesystem::path(path.toStdString()));
}

ITunesItemType typeOf(const PropertyDictionary& track, const QString& location) {
    if (track.contains("Podcast")) return ITunesItemType::podcast;
    if (location.contains("/Audiobooks/")) return ITunesItemType::audiobook;
    if (track.contains("Movie")) return ITunesItemType::movie;
    if (isTrue(track.value("Has Video"))) return ITunesItemType::movie;
    if (location.contains("/Books/")) return ITunesItemType::book;
    return ITunesItemType::track;
}

}  // namespace

bool ITunesItemInfo::isTrackDictionaryKey(const QString& key) {
    static const QSet<QString> keys = {"Track ID", "Location", "Name",      "Artist",    "Album",      "Play Count", "Play Date UTC",
                                       "Loved",    "Rating",   "Total Time", "Bit Rate", "Podcast",    "Movie",      "Has Video"};
    return keys.contains(key);
}

std::optional<FileUrl> ITunesItemInfo::localFileOfLocation(const QString& location) { return localFileOf(location); }

std::optional<std::pair<ITunesItemInfoPtr, FileUrl>> ITunesItemInfo::make(const PropertyDictionary& track) {
    const QVariant locationValue = track.value("Location");
    if (locationValue.metaType().id() != QMetaType::QString) return std::nullopt;
    const QString location = locationValue.toString();
    auto url = localFileOfLocation(location);
    if (!url) return std::nullopt;
    auto trackID = integerOf(track.value("Track ID"));
    if (!trackID) return std::nullopt;
    auto name = textOf(track.value("Name"));
    if (!name) return std::nullopt;

    Facts facts;
    facts.trackID = *trackID;
    facts.type = typeOf(track, location);
    facts.name = std::move(*name);
    facts.playDate = dateOf(track.value("Play Date UTC"));
    facts.artist = textOf(track.value("Artist"));
    facts.album = textOf(track.value("Album"));
    facts.playCount = integerOf(track.value("Play Count"));
    facts.loved = booleanOf(track.value("Loved"));
    if (auto rating = numberOf(track.value("Rating"))) facts.rating = static_cast<float>(*rating / 100);
    if (auto milliseconds = numberOf(track.value("Total Time"))) facts.duration = *milliseconds / 1000;
    facts.bitrate = bitsPerSecond(track.value("Bit Rate"));
    return std::make_pair(std::make_shared<const ITunesItemInfo>(std::move(facts), track), std::move(*url));
}

}  // namespace quorin
