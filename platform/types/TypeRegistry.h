#pragma once
// Type identifiers ("public.jpeg", "public.folder", "com.apple.package", ...) with their parents,
// file name extensions and MIME types.
//
// Guarantees:
// - A fixed table of the identifiers the application reasons about (images, audio, movies,
//   archives, text, folders, packages and the media-library packages) with their parents.
// - Conformance is reflexive and transitive over the parent graph.
// - Extensions are matched without regard to case ("JPG" and "jpg" are one type); an extension
//   outside the table is mapped through the shared MIME database by its file name only: content
//   is never read. Such a type gets the identifier "dyn.mime.<mime name>" and parents derived from
//   the MIME type's ancestors and media class.
// - A folder is "public.folder" whatever its name, unless its extension names a package type
//   (an ".app" or a ".photoslibrary" folder).
// - Thread-safe: the table is immutable; types learnt from the MIME database are kept behind a
//   read-mostly lock.
// Does not: sniff content, read desktop files, or know applications installed on the machine.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::types {

// What an item is on disk, as far as its type identifier is concerned.
enum class ItemKind { regularFile, directory, symbolicLink, other };

struct TypeDeclaration {
    std::string identifier;
    std::string description;
    std::vector<std::string> conformsTo;      // direct parents
    std::vector<std::string> pathExtensions;  // as declared; matched case-insensitively
    std::vector<std::string> mimeTypes;
};

// Identifiers other layers name directly.
namespace identifiers {
inline constexpr const char* item = "public.item";
inline constexpr const char* data = "public.data";
inline constexpr const char* content = "public.content";
inline constexpr const char* directory = "public.directory";
inline constexpr const char* folder = "public.folder";
inline constexpr const char* symlink = "public.symlink";
inline constexpr const char* package = "com.apple.package";
inline constexpr const char* bundle = "com.apple.bundle";
inline constexpr const char* applicationBundle = "com.apple.application-bundle";
inline constexpr const char* image = "public.image";
inline constexpr const char* rawImage = "public.camera-raw-image";
inline constexpr const char* jpeg = "public.jpeg";
inline constexpr const char* png = "public.png";
inline constexpr const char* heic = "public.heic";
inline constexpr const char* pict = "com.apple.pict";
inline constexpr const char* audio = "public.audio";
inline constexpr const char* mp3 = "public.mp3";
inline constexpr const char* mpeg4Audio = "public.mpeg-4-audio";
inline constexpr const char* movie = "public.movie";
inline constexpr const char* archive = "public.archive";
inline constexpr const char* diskImage = "public.disk-image";
inline constexpr const char* text = "public.text";
inline constexpr const char* json = "public.json";
inline constexpr const char* xml = "public.xml";
inline constexpr const char* html = "public.html";
inline constexpr const char* pdf = "com.adobe.pdf";
inline constexpr const char* compositeContent = "public.composite-content";
inline constexpr const char* propertyList = "com.apple.property-list";
inline constexpr const char* xmlPropertyList = "com.apple.xml-property-list";
inline constexpr const char* binaryPropertyList = "com.apple.binary-property-list";
inline constexpr const char* photosLibrary = "com.apple.photos.library";
inline constexpr const char* iPhotoLibrary = "com.apple.photo.library";
inline constexpr const char* migratedPhotoLibrary = "com.apple.migratedphotolibrary";
inline constexpr const char* apertureLibrary = "com.apple.aperture.library";
}  // namespace identifiers

class TypeRegistry {
public:
    // The process-wide registry over the built-in table and the system's MIME database.
    static TypeRegistry& shared();

    // A registry over the given declarations; `useMimeDatabase` false keeps it to the table alone.
    explicit TypeRegistry(std::vector<TypeDeclaration> declarations, bool useMimeDatabase = true);
    ~TypeRegistry();
    TypeRegistry(const TypeRegistry&) = delete;
    TypeRegistry& operator=(const TypeRegistry&) = delete;

    // The built-in declarations, in table order.
    static const std::vector<TypeDeclaration>& builtInDeclarations();

    // The declaration of an identifier: built-in, or learnt from the MIME database earlier.
    std::optional<TypeDeclaration> declaration(std::string_view identifier) const;

    // Every built-in declaration (types learnt later are not listed).
    const std::vector<TypeDeclaration>& declarations() const { return declarations_; }

    // The type of a file name extension (without the dot, any case); "public.data" when neither
    // the table nor the MIME database knows it, or when the extension is empty.
    std::string typeForExtension(std::string_view extension) const;

    // The type of an item from its name and kind (see the header comment for folders).
    std::string typeForItem(const std::filesystem::path& name, ItemKind kind) const;

    // Whether `type` is `family` or descends from it. Unknown identifiers conform to themselves only.
    bool conformsTo(std::string_view type, std::string_view family) const;

private:
    struct Dynamic;

    const TypeDeclaration* find(std::string_view identifier) const;
    std::string learnFromMimeDatabase(const std::string& lowerExtension) const;
    std::vector<std::string> parentsOf(std::string_view identifier) const;

    std::vector<TypeDeclaration> declarations_;
    std::map<std::string, std::size_t, std::less<>> indexByIdentifier_;
    std::map<std::string, std::string, std::less<>> identifierByLowerExtension_;
    std::map<std::string, std::string, std::less<>> identifierByMimeType_;
    bool useMimeDatabase_;
    std::unique_ptr<Dynamic> dynamic_;
};

// Lower-cases ASCII letters only: extensions are compared byte-wise, never by locale.
std::string asciiLowercased(std::string_view text);

}  // namespace quorin::types
