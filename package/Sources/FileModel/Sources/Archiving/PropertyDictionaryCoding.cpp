/*
 * Converts a tree of Qt variants to archive items and back, by recursion in both directions. On
 * the way out itemsOf and itemOf call each other; on the way in ValueReader's two methods do the
 * same. The first error at any depth ends the walk and is passed up unchanged, so no partial
 * dictionary is written or returned. The exact number type is not kept: reading yields only 64-bit
 * integers and doubles, so an Int or a Float comes back wider.
 */
#include "FileModel/Sources/Archiving/PropertyDictionaryCoding.h"

#include <QByteArray>
#include <QDateTime>
#include <QVariantList>

#include "Tools/Sources/Coding.h"

namespace quorin {
namespace {

// `what` completes the sentence of the message, so callers pass a noun phrase such as "an invalid
// date".
Error notStorable(const std::string& what) {
    return archive::archiveError(archive::kEncodingFailed, "A property-list dictionary holds " + what +
                                                               ", which cannot be archived");
}

Error notAPropertyList(const archive::Decoder& decoder, const std::string& key, const std::string& what) {
    Error error = archive::archiveError(archive::kTypeMismatch, "Key \"" + key + "\" of \"" + decoder.className() +
                                                                    "\" holds " + what + " inside its dictionary");
    error.setInfo("key", key);
    return error;
}

// Declared ahead because itemsOf needs it for its values, while its own map case needs itemsOf.
Result<archive::Item> itemOf(const QVariant& value);

Result<archive::ItemDictionary> itemsOf(const PropertyDictionary& dictionary) {
    archive::ItemDictionary items;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        auto item = itemOf(it.value());
        if (!item.ok()) return item.error();
        items.emplace(it.key().toStdString(), std::move(*item));
    }
    return items;
}

Result<archive::Item> itemOf(const QVariant& value) {
    // Chosen by the exact type held, not by what the variant could convert to: a QUrl converts to
    // text, yet it ends in the default case and is refused.
    switch (value.metaType().id()) {
        case QMetaType::Bool: return archive::Item(value.toBool());
        // The unsigned types in this group are narrower than 64 bits, so their whole range fits
        // the signed item: a UInt of 4294967295 stays positive.
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong: return archive::Item(static_cast<std::int64_t>(value.toLongLong()));
        // Kept unsigned, since ULongLong (and ULong where it has 64 bits) can exceed the signed
        // range: 18446744073709551615 would turn into -1.
        case QMetaType::ULong:
        case QMetaType::ULongLong: return archive::Item(static_cast<std::uint64_t>(value.toULongLong()));
        case QMetaType::Float:
        case QMetaType::Double: return archive::Item(value.toDouble());
        case QMetaType::QString: return archive::Item(value.toString().toStdString());
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            return archive::Item(archive::Bytes(bytes.cbegin(), bytes.cend()));
        }
        case QMetaType::QDateTime: {
            auto date = tzArchivedDate(value.toDateTime());
            if (!date) return notStorable("an invalid date");
            return archive::Item(std::move(date));
        }
        case QMetaType::QStringList:
        case QMetaType::QVariantList: {
            archive::ItemArray items;
            // toList also turns a QStringList into a list of variants, so both list types share
            // this loop, and a text list is read back as a QVariantList.
            for (const auto& element : value.toList()) {
                auto item = itemOf(element);
                if (!item.ok()) return item.error();
                items.push_back(std::move(*item));
            }
            return archive::Item(std::move(items));
        }
        case QMetaType::QVariantMap: {
            auto items = itemsOf(value.toMap());
            if (!items.ok()) return items.error();
            return archive::Item(std::move(*items));
        }
        // An invalid variant has no type to name, so the message says "none" for it.
        default: return notStorable(std::string("a value of type ") + (value.isValid() ? value.typeName() : "none"));
    }
}

// Holds references only, so it must not outlive the decoder and key it is made with. Both serve
// the error messages, which therefore name the key of the outermost dictionary even when the bad
// value lies several levels down.
struct ValueReader {
    const archive::Decoder& decoder;
    const std::string& key;

    Result<QVariant> read(const archive::Item& item) const;

    // An error in one member discards the members converted so far.
    Result<PropertyDictionary> dictionary(const archive::ItemDictionary& items) const {
        PropertyDictionary dictionary;
        for (const auto& [name, item] : items) {
            auto value = read(item);
            if (!value.ok()) return value.error();
            dictionary.insert(QString::fromStdString(name), std::move(*value));
        }
        return dictionary;
    }
};

Result<QVariant> ValueReader::read(const archive::Item& item) const {
    // Each `get` yields a pointer only for the kind the item holds, so the chain falls through to
    // the mismatch at the end for nil and for kinds without a branch here.
    if (const auto* flag = item.get<bool>()) return QVariant(*flag);
    if (const auto* integer = item.get<std::int64_t>()) return QVariant(static_cast<qlonglong>(*integer));
    if (const auto* unsignedInteger = item.get<std::uint64_t>()) return QVariant(static_cast<qulonglong>(*unsignedInteger));
    if (const auto* number = item.get<double>()) return QVariant(*number);
    if (const auto* text = item.get<std::string>()) return QVariant(QString::fromStdString(*text));
    if (const auto* bytes = item.get<archive::Bytes>()) {
        // This constructor copies the bytes, so the variant does not depend on the item's
        // lifetime.
        return QVariant(QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size())));
    }
    if (const auto* object = item.get<archive::CodablePtr>()) {
        // A date is the one object accepted, whatever class the item carries.
        if (auto date = tzDateOfArchivedObject(*object)) return QVariant(*date);
        return notAPropertyList(decoder, key, "an object that is no date");
    }
    if (const auto* elements = item.get<archive::ItemArray>()) {
        QVariantList list;
        for (const auto& element : *elements) {
            auto value = read(element);
            if (!value.ok()) return value.error();
            list.push_back(std::move(*value));
        }
        return QVariant(std::move(list));
    }
    if (const auto* members = item.get<archive::ItemDictionary>()) {
        auto nested = dictionary(*members);
        if (!nested.ok()) return nested.error();
        return QVariant(std::move(*nested));
    }
    return notAPropertyList(decoder, key, item.isNil() ? "nil" : "a JSON value");
}

}  // namespace

void encodePropertyDictionary(archive::Encoder& encoder, const PropertyDictionary& dictionary, const std::string& key) {
    auto items = itemsOf(dictionary);
    // The whole dictionary is converted before the encoder is touched, so a value that cannot be
    // stored fails the archive without anything being encoded under this key.
    if (!items.ok()) return encoder.fail(items.error());
    encoder.encodeItem(key, archive::Item(std::move(*items)));
}

Result<PropertyDictionary> decodePropertyDictionary(const archive::Decoder& decoder, const std::string& key) {
    auto item = decoder.decodeItem(key, {kArchivedDateClassName});
    if (!item.ok()) return item.error();
    // Only a missing or nil item counts as a missing value. An empty dictionary passes this test
    // and is returned empty.
    if (!*item || (*item)->isNil()) return tzMissingValueError(decoder, key);
    const auto* members = (*item)->get<archive::ItemDictionary>();
    if (!members) {
        Error error = archive::archiveError(archive::kTypeMismatch, "Key \"" + key + "\" of \"" + decoder.className() +
                                                                        "\" does not hold a dictionary");
        error.setInfo("key", key);
        return error;
    }
    return ValueReader{decoder, key}.dictionary(*members);
}

}  // namespace quorin
