// The built-in type table. Parents follow the usual identifier hierarchy: physical kinds
// (public.item > public.data / public.directory) and content kinds (public.content > image, text…).
#include "platform/types/TypeRegistry.h"

namespace quorin::types {

namespace {

using V = std::vector<std::string>;

// Builds the table from rows that give, in order, the identifier, a readable name, the parent
// identifiers, the file extensions and the MIME types. Identifiers are unique and are what other
// rows refer to; readable names are not, as "Word document" stands for both the doc and the docx
// type, so they cannot serve as keys. Extensions are written in lower case without a dot. Each
// extension and each MIME type appears in one row only, so a lookup by either has a single answer;
// keep it so when adding a row.
std::vector<TypeDeclaration> makeTable() {
    // Every parent named here has a row of its own, and only public.item and public.content have
    // no parents. Rows are not sorted parents first: public.xhtml names public.xml, which comes
    // after it, and the docx row names public.zip-archive from a later section, so parents can be
    // resolved only once the whole table is known. A type may have several parents and reach an
    // ancestor by more than one path: com.apple.application-bundle reaches public.item through
    // public.executable and, twice, through public.directory. A new row must not close a cycle.
    return {
        // Physical hierarchy.
        {"public.item", "item", {}, {}, {}},
        {"public.content", "content", {}, {}, {}},
        {"public.data", "data", {"public.item"}, {}, {"application/octet-stream"}},
        {"public.directory", "directory", {"public.item"}, {}, {"inode/directory"}},
        {"public.folder", "folder", {"public.directory"}, {}, {}},
        {"public.volume", "volume", {"public.folder"}, {}, {}},
        {"public.symlink", "symbolic link", {"public.item"}, {}, {"inode/symlink"}},
        {"com.apple.package", "package", {"public.directory"}, {}, {}},
        {"com.apple.bundle", "bundle", {"public.directory"}, {}, {}},
        {"public.executable", "executable", {"public.item"}, {}, {}},
        {"com.apple.application", "application", {"public.executable"}, {}, {}},
        {"com.apple.application-bundle", "application",
         {"com.apple.application", "com.apple.bundle", "com.apple.package"}, {"app"}, {}},

        // Text.
        {"public.text", "text", {"public.data", "public.content"}, {}, {}},
        {"public.plain-text", "plain text", {"public.text"}, {"txt", "text"}, {"text/plain"}},
        {"public.utf8-plain-text", "UTF-8 plain text", {"public.plain-text"}, {}, {}},
        {"public.rtf", "rich text", {"public.text"}, {"rtf"}, {"text/rtf", "application/rtf"}},
        {"public.html", "HTML document", {"public.text"}, {"html", "htm", "shtml"}, {"text/html"}},
        {"public.xhtml", "XHTML document", {"public.xml"}, {"xhtml", "xht"}, {"application/xhtml+xml"}},
        {"public.xml", "XML document", {"public.text"}, {"xml"}, {"application/xml", "text/xml"}},
        {"public.json", "JSON document", {"public.text"}, {"json"}, {"application/json"}},
        {"public.comma-separated-values-text", "CSV document", {"public.text"}, {"csv"}, {"text/csv"}},
        {"public.source-code", "source code", {"public.plain-text"}, {}, {}},
        {"public.script", "script", {"public.source-code"}, {}, {}},
        {"public.shell-script", "shell script", {"public.script"}, {"sh", "command"}, {"application/x-shellscript"}},
        {"public.python-script", "Python script", {"public.script"}, {"py"}, {"text/x-python"}},
        {"public.c-source", "C source", {"public.source-code"}, {"c"}, {"text/x-csrc"}},
        {"public.c-header", "C header", {"public.source-code"}, {"h"}, {"text/x-chdr"}},
        {"public.c-plus-plus-source", "C++ source", {"public.source-code"}, {"cpp", "cc", "cxx"}, {"text/x-c++src"}},
        {"com.apple.property-list", "property list", {"public.data"}, {"plist"}, {}},
        {"com.apple.xml-property-list", "XML property list", {"public.xml", "com.apple.property-list"}, {}, {}},
        {"com.apple.binary-property-list", "binary property list", {"com.apple.property-list"}, {}, {}},

        // Documents.
        {"public.composite-content", "document", {"public.content"}, {}, {}},
        {"com.adobe.pdf", "PDF document", {"public.data", "public.composite-content"}, {"pdf"}, {"application/pdf"}},
        {"public.presentation", "presentation", {"public.composite-content"}, {}, {}},
        {"com.microsoft.word.doc", "Word document", {"public.data", "public.composite-content"}, {"doc"}, {"application/msword"}},
        {"org.openxmlformats.wordprocessingml.document", "Word document", {"public.zip-archive", "public.composite-content"}, {"docx"},
         {"application/vnd.openxmlformats-officedocument.wordprocessingml.document"}},
        {"com.microsoft.excel.xls", "Excel spreadsheet", {"public.data", "public.composite-content"}, {"xls"}, {"application/vnd.ms-excel"}},
        {"org.openxmlformats.spreadsheetml.sheet", "Excel spreadsheet", {"public.zip-archive", "public.composite-content"}, {"xlsx"},
         {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"}},
        {"com.microsoft.powerpoint.ppt", "PowerPoint presentation", {"public.data", "public.presentation"}, {"ppt"}, {"application/vnd.ms-powerpoint"}},
        {"com.apple.iwork.pages.pages", "Pages document", {"com.apple.package", "public.composite-content"}, {"pages"}, {}},
        {"com.apple.iwork.numbers.numbers", "Numbers spreadsheet", {"com.apple.package", "public.composite-content"}, {"numbers"}, {}},
        {"com.apple.iwork.keynote.key", "Keynote presentation", {"com.apple.package", "public.presentation"}, {"key"}, {}},

        // Images.
        {"public.image", "image", {"public.data", "public.content"}, {}, {}},
        {"public.jpeg", "JPEG image", {"public.image"}, {"jpg", "jpeg", "jpe"}, {"image/jpeg"}},
        {"public.jfif", "JFIF image", {"public.image"}, {"jfif"}, {}},
        {"public.png", "PNG image", {"public.image"}, {"png"}, {"image/png"}},
        {"com.compuserve.gif", "GIF image", {"public.image"}, {"gif"}, {"image/gif"}},
        {"com.microsoft.bmp", "BMP image", {"public.image"}, {"bmp"}, {"image/bmp"}},
        {"public.tiff", "TIFF image", {"public.image"}, {"tif", "tiff"}, {"image/tiff"}},
        {"public.heif-standard", "HEIF image", {"public.image"}, {}, {}},
        {"public.heic", "HEIC image", {"public.heif-standard"}, {"heic"}, {"image/heic"}},
        {"public.heif", "HEIF image", {"public.heif-standard"}, {"heif"}, {"image/heif"}},
        {"org.webmproject.webp", "WebP image", {"public.image"}, {"webp"}, {"image/webp"}},
        {"com.apple.pict", "PICT image", {"public.image"}, {"pict", "pct", "pic"}, {"image/x-pict"}},
        {"public.svg-image", "SVG image", {"public.image", "public.xml"}, {"svg"}, {"image/svg+xml"}},
        {"com.apple.icns", "icon image", {"public.image"}, {"icns"}, {}},
        {"com.adobe.photoshop-image", "Photoshop image", {"public.image"}, {"psd"}, {"image/vnd.adobe.photoshop"}},
        {"public.dib", "DIB image", {"public.image"}, {"dib"}, {}},
        {"public.rle", "RLE image", {"public.image"}, {"rle"}, {}},
        {"public.pcx", "PCX image", {"public.image"}, {"pcx"}, {"image/vnd.zbrush.pcx"}},
        {"public.tpic", "TGA image", {"public.image"}, {"tga", "tpic"}, {"image/x-tga"}},
        {"public.eps", "EPS image", {"public.image"}, {"eps"}, {"image/x-eps"}},
        {"public.cgm", "CGM image", {"public.image"}, {"cgm"}, {"image/cgm"}},
        {"public.camera-raw-image", "camera raw image", {"public.image"}, {}, {}},
        {"com.adobe.raw-image", "DNG raw image", {"public.camera-raw-image"}, {"dng"}, {"image/x-adobe-dng"}},
        {"com.canon.cr2-raw-image", "Canon raw image", {"public.camera-raw-image"}, {"cr2"}, {"image/x-canon-cr2"}},
        {"com.canon.cr3-raw-image", "Canon raw image", {"public.camera-raw-image"}, {"cr3"}, {}},
        {"com.nikon.raw-image", "Nikon raw image", {"public.camera-raw-image"}, {"nef"}, {"image/x-nikon-nef"}},
        {"com.sony.arw-raw-image", "Sony raw image", {"public.camera-raw-image"}, {"arw"}, {"image/x-sony-arw"}},
        {"com.olympus.or-raw-image", "Olympus raw image", {"public.camera-raw-image"}, {"orf"}, {"image/x-olympus-orf"}},
        {"com.fuji.raw-image", "Fujifilm raw image", {"public.camera-raw-image"}, {"raf"}, {"image/x-fuji-raf"}},

        // Audio and video.
        {"public.audiovisual-content", "audiovisual content", {"public.data", "public.content"}, {}, {}},
        {"public.audio", "audio", {"public.audiovisual-content"}, {}, {}},
        {"public.mp3", "MP3 audio", {"public.audio"}, {"mp3"}, {"audio/mpeg"}},
        {"public.mpeg-4-audio", "MPEG-4 audio", {"public.audio"}, {"m4a", "m4b"}, {"audio/mp4"}},
        {"public.aiff-audio", "AIFF audio", {"public.audio"}, {"aif", "aiff"}, {"audio/x-aiff"}},
        {"com.microsoft.waveform-audio", "WAVE audio", {"public.audio"}, {"wav", "wave"}, {"audio/x-wav", "audio/vnd.wave"}},
        {"public.ogg", "Ogg audio", {"public.audio"}, {"ogg", "oga"}, {"audio/ogg"}},
        {"public.flac", "FLAC audio", {"public.audio"}, {"flac"}, {"audio/flac"}},
        {"public.aac", "AAC audio", {"public.audio"}, {"aac"}, {"audio/aac"}},
        {"public.mmf", "SMAF audio", {"public.audio"}, {"mmf"}, {}},
        {"public.movie", "movie", {"public.audiovisual-content"}, {}, {}},
        {"public.video", "video", {"public.movie"}, {}, {}},
        {"public.mpeg-4", "MPEG-4 movie", {"public.movie"}, {"mp4", "m4v"}, {"video/mp4"}},
        {"com.apple.quicktime-movie", "QuickTime movie", {"public.movie"}, {"mov", "qt"}, {"video/quicktime"}},
        {"public.avi", "AVI movie", {"public.movie"}, {"avi"}, {"video/x-msvideo"}},
        {"public.mpeg", "MPEG movie", {"public.movie"}, {"mpg", "mpeg"}, {"video/mpeg"}},
        {"public.3gpp", "3GPP movie", {"public.movie"}, {"3gp"}, {"video/3gpp"}},
        {"public.mkv", "Matroska movie", {"public.movie"}, {"mkv"}, {"video/x-matroska"}},
        {"org.webmproject.webm", "WebM movie", {"public.movie"}, {"webm"}, {"video/webm"}},
        {"public.rmvb", "RealMedia movie", {"public.movie"}, {"rmvb"}, {}},
        {"public.vob", "DVD video", {"public.movie"}, {"vob"}, {}},
        {"public.swf", "Flash movie", {"public.movie"}, {"swf"}, {"application/x-shockwave-flash"}},

        // Archives and disk images.
        {"public.archive", "archive", {"public.data"}, {}, {}},
        {"public.zip-archive", "ZIP archive", {"public.archive"}, {"zip"}, {"application/zip"}},
        {"org.gnu.gnu-zip-archive", "gzip archive", {"public.archive"}, {"gz", "gzip"}, {"application/gzip"}},
        {"public.bzip2-archive", "bzip2 archive", {"public.archive"}, {"bz2", "bzip2"}, {"application/x-bzip2"}},
        {"org.tukaani.xz-archive", "xz archive", {"public.archive"}, {"xz"}, {"application/x-xz"}},
        {"public.tar-archive", "tar archive", {"public.archive"}, {"tar"}, {"application/x-tar"}},
        {"org.7-zip.7-zip-archive", "7-Zip archive", {"public.archive"}, {"7z"}, {"application/x-7z-compressed"}},
        {"com.rarlab.rar-archive", "RAR archive", {"public.archive"}, {"rar"}, {"application/vnd.rar"}},
        {"public.disk-image", "disk image", {"public.archive"}, {}, {}},
        {"com.apple.disk-image-udif", "disk image", {"public.disk-image"}, {"dmg"}, {"application/x-apple-diskimage"}},
        {"public.iso-image", "ISO disk image", {"public.disk-image"}, {"iso"}, {"application/x-cd-image"}},
        {"com.apple.itunes.ipa", "iOS application", {"public.zip-archive"}, {"ipa"}, {}},
        {"com.apple.music.ipa", "iOS application", {"public.zip-archive"}, {}, {}},

        // Media-library packages.
        {"com.apple.photos.library", "Photos library", {"com.apple.package"}, {"photoslibrary"}, {}},
        {"com.apple.photo.library", "iPhoto library", {"com.apple.package"}, {"photolibrary"}, {}},
        {"com.apple.migratedphotolibrary", "migrated photo library", {"com.apple.package"}, {"migratedphotolibrary"}, {}},
        {"com.apple.aperture.library", "Aperture library", {"com.apple.package"}, {"aplibrary"}, {}},
    };
}

}  // namespace

// Hands out the one shared table by reference. Its rows are in the order written above, which
// carries no meaning for the hierarchy. Ancestry has consequences worth checking before a parent
// is changed: docx and xlsx descend from public.zip-archive and so also count as public.archive,
// as disk images do; SVG is both an image and, through public.xml, text; a Pages document is a
// package and therefore a directory, never public.data. A row with neither extensions nor MIME
// types, such as public.source-code, can be reached only by its identifier or as an ancestor.
const std::vector<TypeDeclaration>& TypeRegistry::builtInDeclarations() {
    // Built on the first call and kept until the program ends. Being local to the function, it is
    // ready even when the first caller is the initializer of a static object in another source
    // file, where a table at namespace scope might not have been constructed yet. The language
    // makes concurrent first calls wait for a single construction, so no lock is needed here.
    // Should building it throw, for instance when memory runs out, the table counts as not built
    // and the next call tries again.
    static const std::vector<TypeDeclaration> table = makeTable();
    // The same object is returned each time and, being const, it never grows or moves its rows, so
    // references to its entries stay valid between calls. They end with the program's static
    // objects: code that runs in a static destructor must not count on the table still being
    // there. A caller that wants to add or change declarations needs a copy of its own.
    return table;
}

}  // namespace quorin::types
