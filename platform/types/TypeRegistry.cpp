/*
 * Turns file name extensions and items into type identifiers and answers whether one type descends
 * from another. An extension is looked up in the fixed table first, then among the types learnt so
 * far, and only then in Qt's MIME database, whose answer is recorded for later calls. The table's
 * maps are filled by the constructor and only read afterwards, so they need no lock, while the
 * learnt maps sit behind a shared mutex. Conformance checks can draw a parent list from either
 * source.
 */
#include "platform/types/TypeRegistry.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>
#include <QStringList>

#include <optional>

#include <algorithm>
#include <mutex>
#include <set>

namespace quorin::types {

namespace {

constexpr std::string_view kDynamicPrefix = "dyn.mime.";

// The content class a MIME media type implies when no ancestor names a known type.
const char* mediaClassIdentifier(std::string_view mimeName) {
    if (mimeName.rfind("image/", 0) == 0) return identifiers::image;
    if (mimeName.rfind("audio/", 0) == 0) return identifiers::audio;
    if (mimeName.rfind("video/", 0) == 0) return identifiers::movie;
    if (mimeName.rfind("text/", 0) == 0) return identifiers::text;
    return nullptr;
}

}  // namespace

std::string asciiLowercased(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

// Types learnt from the MIME database: written rarely (once per new extension), read often.
struct TypeRegistry::Dynamic {
    mutable std::shared_mutex lock;
    // Also holds extensions the MIME database did not know, mapped to public.data, so they are not
    // asked again.
    std::map<std::string, std::string, std::less<>> identifierByLowerExtension;
    std::map<std::string, TypeDeclaration, std::less<>> declarationByIdentifier;
};

TypeRegistry& TypeRegistry::shared() {
    static TypeRegistry registry(builtInDeclarations());
    return registry;
}

TypeRegistry::TypeRegistry(std::vector<TypeDeclaration> declarations, bool useMimeDatabase)
    : declarations_(std::move(declarations)), useMimeDatabase_(useMimeDatabase), dynamic_(std::make_unique<Dynamic>()) {
    for (std::size_t i = 0; i < declarations_.size(); ++i) {
        const auto& declaration = declarations_[i];
        // A repeated identifier resolves to its first declaration, because emplace leaves an
        // existing key alone. The stored index stays right as long as declarations_ keeps its
        // order.
        indexByIdentifier_.emplace(declaration.identifier, i);
        // The first declaration that claims an extension or a MIME type keeps it.
        for (const auto& extension : declaration.pathExtensions) {
            identifierByLowerExtension_.emplace(asciiLowercased(extension), declaration.identifier);
        }
        for (const auto& mime : declaration.mimeTypes) {
            identifierByMimeType_.emplace(mime, declaration.identifier);
        }
    }
}

// Defined here because deleting the unique_ptr's Dynamic needs the complete type, which the header
// only declares.
TypeRegistry::~TypeRegistry() = default;

const TypeDeclaration* TypeRegistry::find(std::string_view identifier) const {
    auto it = indexByIdentifier_.find(identifier);
    return it == indexByIdentifier_.end() ? nullptr : &declarations_[it->second];
}

// Returns a copy, since a learnt declaration can gain extensions once the shared lock is released.
std::optional<TypeDeclaration> TypeRegistry::declaration(std::string_view identifier) const {
    if (const auto* builtIn = find(identifier)) {
        return *builtIn;
    }
    std::shared_lock lock(dynamic_->lock);
    auto it = dynamic_->declarationByIdentifier.find(identifier);
    if (it == dynamic_->declarationByIdentifier.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::string TypeRegistry::typeForExtension(std::string_view extension) const {
    if (extension.empty()) {
        return identifiers::data;
    }
    const auto lower = asciiLowercased(extension);
    if (auto it = identifierByLowerExtension_.find(lower); it != identifierByLowerExtension_.end()) {
        return it->second;
    }
    if (!useMimeDatabase_) {
        return identifiers::data;
    }
    {
        // The block ends this shared lock before learnFromMimeDatabase takes the same mutex
        // exclusively; holding both on one thread could deadlock.
        std::shared_lock lock(dynamic_->lock);
        if (auto it = dynamic_->identifierByLowerExtension.find(lower); it != dynamic_->identifierByLowerExtension.end()) {
            return it->second;
        }
    }
    return learnFromMimeDatabase(lower);
}

namespace {

struct MimeFacts {
    std::string name;
    std::vector<std::string> aliases;
    std::string comment;
    std::vector<std::string> ancestors;
};

// Matching a made-up file name asks the database about the name's glob patterns only. Queries are
// serialised, and every Qt object made for one is gone before the lock is released: Qt's shared
// data then never crosses threads (each extension is asked once, so the lock costs nothing).
std::optional<MimeFacts> mimeFactsForExtension(const std::string& lowerExtension) {
    static std::mutex databaseLock;
    // Declared before the Qt locals so that it is destroyed after them, when the facts are already
    // plain std strings.
    std::lock_guard guard(databaseLock);
    static const QMimeDatabase database;
    const auto candidates = database.mimeTypesForFileName(QStringLiteral("name.") + QString::fromUtf8(lowerExtension));
    if (candidates.isEmpty() || !candidates.front().isValid()) {
        return std::nullopt;
    }
    const QMimeType& mime = candidates.front();
    MimeFacts facts{mime.name().toStdString(), {}, mime.comment().toStdString(), {}};
    for (const auto& alias : mime.aliases()) facts.aliases.push_back(alias.toStdString());
    for (const auto& ancestor : mime.allAncestors()) facts.ancestors.push_back(ancestor.toStdString());
    return facts;
}

}  // namespace

// Expects a lower-cased extension and no lock held by the caller. The result is a table type when
// the MIME name or an alias is declared there, otherwise a new dyn.mime type, or public.data when
// the database knows nothing.
std::string TypeRegistry::learnFromMimeDatabase(const std::string& lowerExtension) const {
    std::string identifier = identifiers::data;
    std::optional<TypeDeclaration> learnt;
    if (const auto mime = mimeFactsForExtension(lowerExtension)) {
        std::vector<std::string> names{mime->name};
        names.insert(names.end(), mime->aliases.begin(), mime->aliases.end());
        for (const auto& name : names) {
            if (auto it = identifierByMimeType_.find(name); it != identifierByMimeType_.end()) {
                identifier = it->second;
                break;
            }
        }
        // A table match on public.data counts as no match here, so such a MIME type still gets an
        // identifier of its own.
        if (identifier == identifiers::data) {
            TypeDeclaration declaration;
            declaration.identifier = std::string(kDynamicPrefix) + mime->name;
            declaration.description = mime->comment;
            declaration.mimeTypes.push_back(mime->name);
            declaration.pathExtensions.push_back(lowerExtension);
            // Ancestors that map to public.data are skipped; it is added below only if no other
            // parent turns up.
            for (const auto& ancestor : mime->ancestors) {
                auto it = identifierByMimeType_.find(ancestor);
                if (it != identifierByMimeType_.end() && it->second != identifiers::data &&
                    std::find(declaration.conformsTo.begin(), declaration.conformsTo.end(), it->second) ==
                        declaration.conformsTo.end()) {
                    declaration.conformsTo.push_back(it->second);
                }
            }
            // Added whether or not an ancestor matched: audio/x-foo gets public.audio from its
            // name alone. A parent listed twice does not change the answer, as conformsTo expands
            // each identifier once.
            if (const char* media = mediaClassIdentifier(mime->name)) {
                declaration.conformsTo.push_back(media);
            }
            if (declaration.conformsTo.empty()) {
                declaration.conformsTo.push_back(identifiers::data);
            }
            identifier = declaration.identifier;
            learnt = std::move(declaration);
        }
    }

    // Taken only after the database query, so readers are not held up while Qt works.
    std::unique_lock lock(dynamic_->lock);
    // Two threads can learn the same extension at once. The first emplace wins, and the other
    // thread skips the block below and returns the stored identifier.
    auto [it, inserted] = dynamic_->identifierByLowerExtension.emplace(lowerExtension, identifier);
    if (inserted && learnt) {
        // A new entry starts with an empty identifier, which marks it as unfilled. If two
        // extensions share one MIME type, the second finds it filled and only adds itself to
        // pathExtensions.
        auto& known = dynamic_->declarationByIdentifier[learnt->identifier];
        if (known.identifier.empty()) {
            known = std::move(*learnt);
        } else {
            known.pathExtensions.push_back(lowerExtension);
        }
    }
    return it->second;
}

std::string TypeRegistry::typeForItem(const std::filesystem::path& name, ItemKind kind) const {
    const std::string extension = [&] {
        // "Trip.tar.gz" gives ".gz" and then "gz". "Trip" and ".jpg" have no extension, and
        // substr(1) on an empty string would throw.
        auto text = name.filename().extension().string();
        return text.empty() ? text : text.substr(1);
    }();
    switch (kind) {
        case ItemKind::symbolicLink:
            return identifiers::symlink;
        case ItemKind::directory: {
            if (!extension.empty()) {
                auto type = typeForExtension(extension);
                if (conformsTo(type, identifiers::package) || conformsTo(type, identifiers::bundle)) {
                    return type;
                }
            }
            return identifiers::folder;
        }
        case ItemKind::regularFile: {
            auto type = typeForExtension(extension);
            // A file cannot be a package, whatever its name claims.
            return conformsTo(type, identifiers::directory) ? std::string(identifiers::data) : type;
        }
        case ItemKind::other:
            break;
    }
    return identifiers::item;
}

// An unknown identifier has no parents. The list is copied, so the lock is held for one lookup and
// not during the whole walk in conformsTo.
std::vector<std::string> TypeRegistry::parentsOf(std::string_view identifier) const {
    if (const auto* builtIn = find(identifier)) {
        return builtIn->conformsTo;
    }
    std::shared_lock lock(dynamic_->lock);
    auto it = dynamic_->declarationByIdentifier.find(identifier);
    return it == dynamic_->declarationByIdentifier.end() ? std::vector<std::string>{} : it->second.conformsTo;
}

bool TypeRegistry::conformsTo(std::string_view type, std::string_view family) const {
    if (type == family) {
        return true;
    }
    // Stops the walk from expanding a shared ancestor twice and from looping for ever if the
    // declarations contain a cycle.
    std::set<std::string, std::less<>> seen{std::string(type)};
    std::vector<std::string> pending = parentsOf(type);
    while (!pending.empty()) {
        auto current = std::move(pending.back());
        pending.pop_back();
        if (current == family) {
            return true;
        }
        if (!seen.insert(current).second) {
            continue;
        }
        for (auto& parent : parentsOf(current)) {
            pending.push_back(std::move(parent));
        }
    }
    return false;
}

}  // namespace quorin::types
