/*
 * Pulls XML tokens from a device in one forward pass and calls a handler as soon as a track or
 * playlist is complete. A read method expects the start tag of its element to be current and, on
 * success, leaves the reader on the matching end tag, so the calls must follow the nesting of the
 * document. The methods share the XML reader, the value budget, the first failure and the stop
 * flag; callers check the failure after a nested read before they use what it returned. The file
 * overload checks the opened file and then runs the device overload.
 */
#include "FileServices/Sources/MediaLibraryEnumeration/ITunesLibraryExportReader.h"
#include "platform/error/EscapedText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <QVariantList>
#include <QXmlStreamReader>

namespace quorin {

namespace {

Error exportError(ITunesLibraryExportError code, const std::string& description) {
    return Error(kITunesLibraryExportErrorDomain, static_cast<std::int64_t>(code), description);
}

// One read of one export; a parse stops at the first failure, kept in `failure`.
class ExportParser {
public:
    // The handlers and limits are held by reference, so both must outlive the parser; `read` runs
    // it as a temporary within one expression, which keeps default arguments alive long enough.
    ExportParser(QIODevice& device, const ITunesLibraryExportReader::Handlers& handlers, const ITunesLibraryExportLimits& limits)
        : xml_(&device), handlers_(handlers), limits_(limits) {}

    // Walks the root dictionary as key and value pairs. Tracks and Playlists may come in either
    // order, and handlers are called in document order. A known key whose value is of another kind
    // is skipped like an unknown key.
    Result<void> run() {
        if (!enterRoot()) return takeFailure();
        while (!failure_ && !stopped_ && nextChild()) {
            if (xml_.name() != u"key") return malformed("a key was expected in the root dictionary");
            const QString key = readText();
            if (failure_) break;
            if (!nextChild()) return malformed("a key without a value");
            if (key == u"Tracks" && xml_.name() == u"dict") {
                readTracks();
            } else if (key == u"Playlists" && xml_.name() == u"array") {
                readPlaylists();
            } else {
                skipUnread();
            }
        }
        // nextChild() returns false both at the end of the dictionary and on an XML error, so the
        // two are told apart here. After an early stop the rest of the document is deliberately
        // left unread and the read succeeds.
        if (failure_) return takeFailure();
        if (xml_.hasError() && !stopped_) return malformed(xml_.errorString().toStdString());
        return {};
    }

private:
    // Reads up to the root dictionary; refuses a DOCTYPE with declarations on the way.
    bool enterRoot() {
        bool sawPlist = false;
        while (!xml_.atEnd()) {
            const auto token = xml_.readNext();
            if (token == QXmlStreamReader::DTD) {
                // A DOCTYPE that only names an external identifier passes; declarations inside it
                // end the read before any element is looked at.
                if (!xml_.entityDeclarations().isEmpty() || !xml_.notationDeclarations().isEmpty()) {
                    fail(ITunesLibraryExportError::entities, "the export's DOCTYPE declares entities");
                    return false;
                }
            } else if (token == QXmlStreamReader::StartElement) {
                // The first element must be plist and the second dict. The flag tells the two
                // apart, so a dict without a surrounding plist is refused.
                if (!sawPlist) {
                    if (xml_.name() != u"plist") return markMalformed("no property list"), false;
                    sawPlist = true;
                } else if (xml_.name() == u"dict") {
                    return true;
                } else {
                    return markMalformed("the root is no dictionary"), false;
                }
            }
        }
        if (xml_.hasError()) return markMalformed(xml_.errorString().toStdString()), false;
        return markMalformed("no property list"), false;
    }

    // Moves to the next child element of the current one; false at its end.
    bool nextChild() { return xml_.readNextStartElement(); }

    // The text of the current element through its end; an entity reference (one the DOCTYPE left
    // unresolved) or a nested element is malformed.
    QString readText() {
        // The reader may deliver one text in several pieces, and a comment splits it too: "12", a
        // comment and "34" give "1234". An empty element goes straight to its end and gives an
        // empty text.
        QString text;
        while (!xml_.atEnd()) {
            switch (xml_.readNext()) {
                case QXmlStreamReader::Characters:
                    if (text.isEmpty()) {
                        text = xml_.text().toString();
                    } else {
                        text += xml_.text();
                    }
                    // Checked after each piece, so a text far over the cap stops growing early
                    // instead of being collected whole. The length is counted in UTF-16 units, not
                    // bytes.
                    if (static_cast<std::size_t>(text.size()) > limits_.maxTextLength) {
                        fail(ITunesLibraryExportError::tooLarge, "a text of the export is too long");
                        return {};
                    }
                    break;
                case QXmlStreamReader::EndElement: return text;
                case QXmlStreamReader::Comment:
                case QXmlStreamReader::ProcessingInstruction: break;
                case QXmlStreamReader::EntityReference: markMalformed("the export refers to an entity"); return {};
                default: markMalformed("an element inside a text of the export"); return {};
            }
        }
        markMalformed(xml_.hasError() ? xml_.errorString().toStdString() : std::string("the export ends inside a text"));
        return {};
    }

    // Goes through the Tracks dictionary, whose current element is its start. Each track is read,
    // handed over and dropped before the next one, and a handler that returns false ends the loop
    // through `stopped_`.
    void readTracks() {
        std::size_t tracks = 0;
        while (!failure_ && !stopped_ && nextChild()) {
            if (xml_.name() != u"key") return markMalformed("a key was expected in Tracks");
            // The key's text is read only to move past it and is not handed over.
            readText();
            if (failure_) return;
            if (!nextChild() || xml_.name() != u"dict") return markMalformed("a track is no dictionary");
            // Counted before the dictionary is read, so with a cap of 2 the third track fails
            // without any of its values being built.
            if (++tracks > limits_.maxTracks) return fail(ITunesLibraryExportError::tooLarge, "the export lists too many tracks");
            // The budget starts afresh for each track and is shared by all nesting levels within
            // it. The track dictionary itself takes one, so 4096 leaves room for 4095 values;
            // values the key filter refuses are not counted.
            budget_ = limits_.maxValuesPerEntry;
            const QVariant track = readValue(1, handlers_.keepTrackKey ? &handlers_.keepTrackKey : nullptr);
            if (failure_) return;
            if (handlers_.track && !handlers_.track(track.toMap())) stopped_ = true;
        }
    }

    // Array members that are not dictionaries are skipped, but they still count as playlists
    // against the cap.
    void readPlaylists() {
        std::size_t playlists = 0;
        while (!failure_ && !stopped_ && nextChild()) {
            if (++playlists > limits_.maxPlaylists) {
                return fail(ITunesLibraryExportError::tooLarge, "the export lists too many playlists");
            }
            if (xml_.name() != u"dict") {
                skipUnread();
                continue;
            }
            // One budget covers both the plain values and the items of a playlist: with 10 in all,
            // 3 values leave room for 7 items.
            budget_ = limits_.maxValuesPerPlaylist;
            ITunesExportPlaylist playlist;
            readPlaylist(playlist);
            if (failure_) return;
            if (handlers_.playlist && !handlers_.playlist(playlist)) stopped_ = true;
        }
    }

    // The playlist dictionary that is current: its plain values and its items' track IDs.
    void readPlaylist(ITunesExportPlaylist& playlist) {
        while (!failure_ && nextChild()) {
            if (xml_.name() != u"key") return markMalformed("a key was expected in a playlist");
            QString key = readText();
            // If readText() has already failed, this call does not replace the reason, because
            // fail() keeps the first one.
            if (failure_ || !nextChild()) return markMalformed("a key without a value");
            const auto name = xml_.name();
            // Must be tested before the general array case, which would skip the items unread.
            if (key == u"Playlist Items" && name == u"array") {
                readPlaylistItems(playlist.trackIDs);
            } else if (name == u"array" || name == u"dict") {
                skipUnread();
            } else {
                // The playlist dictionary counts as depth 1 although it does not go through
                // readValue(), so its values start at 2, just as a track's values do.
                QVariant value = readValue(2);
                if (failure_) return;
                playlist.properties.insert(std::move(key), std::move(value));
            }
        }
    }

    void readPlaylistItems(std::vector<std::int64_t>& trackIDs) {
        while (!failure_ && nextChild()) {
            // Charged before the item is looked at, so members that turn out not to be
            // dictionaries or to lack an ID use up the budget as well.
            if (budget_ == 0) return fail(ITunesLibraryExportError::tooLarge, "a playlist of the export holds too many items");
            --budget_;
            if (xml_.name() != u"dict") {
                skipUnread();
                continue;
            }
            std::optional<std::int64_t> trackID;
            while (!failure_ && nextChild()) {
                if (xml_.name() != u"key") return markMalformed("a key was expected in a playlist item");
                const QString key = readText();
                if (failure_ || !nextChild()) return markMalformed("a key without a value");
                if (key != u"Track ID" || xml_.name() != u"integer") {
                    skipUnread();
                    continue;
                }
                // If an item repeats the key, the last ID wins.
                trackID = readInteger();
                if (failure_) return;
            }
            if (trackID) trackIDs.push_back(*trackID);
        }
    }

    // Reads the value whose start element is current, through its end element.
    // `keepKey`: for a dictionary, the keys whose values are read; the others are skipped.
    QVariant readValue(std::size_t depth, const std::function<bool(const QString&)>* keepKey = nullptr) {
        // Depth and budget are checked before anything is built, which bounds both the recursion
        // and the memory. With maxDepth 16, a value at depth 17 fails the read.
        if (depth > limits_.maxDepth) return fail(ITunesLibraryExportError::tooLarge, "the export nests too deeply"), QVariant();
        if (budget_ == 0) return fail(ITunesLibraryExportError::tooLarge, "an entry of the export holds too many values"), QVariant();
        --budget_;
        const auto name = xml_.name();
        if (name == u"dict") {
            QVariantMap map;
            while (!failure_ && nextChild()) {
                if (xml_.name() != u"key") return markMalformed("a key was expected in a dictionary"), QVariant();
                QString key = readText();
                if (failure_ || !nextChild()) return markMalformed("a key without a value"), QVariant();
                if (keepKey && !(*keepKey)(key)) {
                    skipUnread();
                    continue;
                }
                // The key filter is not passed on, so it applies to the outermost dictionary only;
                // a nested dictionary under an accepted key is read whole.
                QVariant value = readValue(depth + 1);
                if (failure_) return {};
                // A key that occurs twice keeps its later value.
                map.insert(std::move(key), std::move(value));
            }
            return map;
        }
        if (name == u"array") {
            QVariantList list;
            while (!failure_ && nextChild()) {
                QVariant value = readValue(depth + 1);
                if (failure_) return {};
                list.push_back(std::move(value));
            }
            return list;
        }
        if (name == u"true" || name == u"false") {
            const bool value = name == u"true";
            // The value lies in the element's name, but its end must still be consumed, or the
            // next nextChild() would see that end and take it for the end of the parent.
            xml_.skipCurrentElement();
            return value;
        }
        const QString text = readText();
        if (failure_) return {};
        if (name == u"string") return text;
        if (name == u"integer") {
            const auto value = integerOfText(text);
            // An empty result means integerOfText() has already recorded the failure.
            if (!value) return QVariant();
            return *value;
        }
        if (name == u"real") {
            bool ok = false;
            const double value = text.trimmed().toDouble(&ok);
            if (!ok) return markMalformed("a real of the export is no number"), QVariant();
            return value;
        }
        if (name == u"date") {
            QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODate);
            if (!date.isValid()) return markMalformed("a date of the export is not ISO 8601"), QVariant();
            return date.toUTC();
        }
        // Qt's decoder passes over characters outside the Base64 alphabet by default, so line
        // breaks and indentation in the data do no harm.
        if (name == u"data") return QByteArray::fromBase64(text.toLatin1());
        return markMalformed("an unknown element in the export"), QVariant();
    }

    // The integer element that is current, through its end.
    std::optional<qlonglong> readInteger() {
        const QString text = readText();
        if (failure_) return std::nullopt;
        return integerOfText(text);
    }
    // Surrounding white space is allowed. 9223372036854775807 is the largest value accepted; one
    // more fails the whole read instead of being clamped.
    std::optional<qlonglong> integerOfText(const QString& text) {
        bool ok = false;
        const qlonglong value = text.trimmed().toLongLong(&ok);
        if (!ok) return markMalformed("an integer of the export does not fit 64 bits"), std::nullopt;
        return value;
    }

    // Moves past the element that is current and all it holds, building nothing of it.
    void skipUnread() {
        // Skipped content is not measured against the depth, value or text caps.
        xml_.skipCurrentElement();
        if (xml_.hasError()) markMalformed(xml_.errorString().toStdString());
    }

    // The first failure is kept. Callers rely on this: a tooLarge from readText() survives the
    // more general malformed that the caller reports on its way out.
    void fail(ITunesLibraryExportError code, const std::string& description) {
        if (!failure_) failure_ = exportError(code, description);
    }
    void markMalformed(const std::string& description) { fail(ITunesLibraryExportError::malformed, description); }
    Result<void> malformed(const std::string& description) {
        fail(ITunesLibraryExportError::malformed, description);
        return takeFailure();
    }
    // Requires that a failure has been recorded; each path on which enterRoot() returns false does
    // so.
    Result<void> takeFailure() { return *failure_; }

    QXmlStreamReader xml_;
    const ITunesLibraryExportReader::Handlers& handlers_;
    const ITunesLibraryExportLimits& limits_;
    std::size_t budget_ = 0;
    std::optional<Error> failure_;
    bool stopped_ = false;
};

}  // namespace

Result<void> ITunesLibraryExportReader::read(QIODevice& device, const Handlers& handlers, const ITunesLibraryExportLimits& limits) {
    return ExportParser(device, handlers, limits).run();
}

// Applies the checks that need a file. The byte cap is enforced only here, not for a device passed
// in directly.
Result<void> ITunesLibraryExportReader::read(const std::filesystem::path& file, const Handlers& handlers,
                                             const ITunesLibraryExportLimits& limits) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; such a file is then
    // refused by the type check below.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Error error = exportError(ITunesLibraryExportError::unreadable, "cannot open the library export");
        error.setUnderlying(posixError(errno, "open " + escapePath(file)));
        return error;
    }
    struct stat info {};
    // Asks the open descriptor, not the path, so the file checked is the file read even if the
    // path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return exportError(ITunesLibraryExportError::unreadable, "the library export is no regular file");
    }
    if (static_cast<std::uint64_t>(info.st_size) > limits.maxBytes) {
        ::close(fd);
        return exportError(ITunesLibraryExportError::tooLarge, "the library export is too large");
    }
    QFile device;
    // From here the QFile owns the descriptor and closes it when this function returns, after the
    // parse is over.
    if (!device.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return exportError(ITunesLibraryExportError::unreadable, "cannot read the library export");
    }
    return read(device, handlers, limits);
}

}  // namespace quorin
