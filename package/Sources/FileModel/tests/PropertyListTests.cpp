/*
 * Tests readers that turn property lists and strings files into JSON-like values. Input is built
 * in memory as XML, as binary made by libplist or as bytes laid out by hand, then parsed with or
 * without explicit limits. The limits cover input size, nesting depth and the number of values
 * after expansion, and exceeding one gives an error instead of a partial result. File reading adds
 * its own rules about what kind of path is accepted and how that path appears in error messages.
 */
#include <gtest/gtest.h>

#include <plist/plist.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FileModel/Sources/PropertyList/BoundedPropertyList.h"
#include "FileModel/Sources/PropertyList/StringsFile.h"
#include "FileModel/tests/FileModelTestSupport.h"

using namespace quorin;
using filemodeltest::TempDir;

namespace {

// Returns a view that owns nothing, so the string must outlive it. Passing a temporary works only
// while the parse call is in the same full expression.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string xmlPlist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">" + body + "</plist>";
}

// Takes ownership of the tree and frees it, so a caller must not touch the root or its children
// afterwards. The bytes are copied out before libplist's buffer is released.
std::vector<std::uint8_t> toBinary(plist_t root) {
    char* data = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &data, &length);
    std::vector<std::uint8_t> bytes(data, data + length);
    std::free(data);
    plist_free(root);
    return bytes;
}

// A binary property list of `levels` arrays, each holding `fanOut` references to the next one, the
// last holding one integer: few objects on disk, fanOut^levels values once expanded.
std::vector<std::uint8_t> sharedReferenceBomb(int levels, int fanOut) {
    std::vector<std::uint8_t> bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint64_t> offsets;
    for (int level = 0; level < levels; ++level) {
        offsets.push_back(bytes.size());
        // The high nibble marks an array and the low one holds its count. A count of 15 means that
        // a longer count follows, so fanOut must stay below 15.
        bytes.push_back(static_cast<std::uint8_t>(0xA0 | fanOut));
        // References are one-byte indexes into the offset table. Each array points at the object
        // after it, and the last array at index `levels`, which is the integer.
        for (int i = 0; i < fanOut; ++i) bytes.push_back(static_cast<std::uint8_t>(level + 1));
    }
    offsets.push_back(bytes.size());
    bytes.push_back(0x10);  // integer 7
    bytes.push_back(7);
    const std::uint64_t tableOffset = bytes.size();
    // Offsets are cut to one byte, so the objects must end below 256. With 6 levels and a fanOut
    // of 10, the table starts at 8 + 6 * 11 + 2 = 76.
    for (auto offset : offsets) bytes.push_back(static_cast<std::uint8_t>(offset));
    // The counts in the trailer are eight-byte big-endian numbers, so a small value goes into the
    // last byte: 15 for the number of objects, 31 for the table offset. The root index stays 0,
    // the outermost array.
    std::vector<std::uint8_t> trailer(32, 0);
    trailer[6] = 1;  // offset size
    trailer[7] = 1;  // reference size
    trailer[15] = static_cast<std::uint8_t>(offsets.size());
    trailer[31] = static_cast<std::uint8_t>(tableOffset);
    bytes.insert(bytes.end(), trailer.begin(), trailer.end());
    return bytes;
}

}  // namespace

TEST(PropertyListTests, XMLAndBinaryGiveTheSameValues) {
    const auto xml = xmlPlist(
        "<dict><key>CFBundleName</key><string>Tool</string><key>Count</key><integer>-5</integer>"
        "<key>Ratio</key><real>2.5</real><key>On</key><true/><key>List</key><array><string>a</string></array>"
        "<key>When</key><date>2020-01-01T00:00:00Z</date></dict>");
    auto fromXML = parsePropertyList(bytesOf(xml));
    ASSERT_TRUE(fromXML.ok()) << fromXML.error().description();
    // A date has no JSON counterpart and becomes null, and the keys keep the order of the
    // document.
    EXPECT_EQ(fromXML->dump(), R"({"CFBundleName":"Tool","Count":-5,"Ratio":2.5,"On":true,"List":["a"],"When":null})");

    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &root);
    auto fromBinary = parsePropertyList(toBinary(root));
    ASSERT_TRUE(fromBinary.ok()) << fromBinary.error().description();
    EXPECT_EQ((*fromBinary)["CFBundleName"].stringValue(), std::optional<std::string>("Tool"));
    EXPECT_EQ((*fromBinary)["Count"].int64Value(), std::optional<std::int64_t>(-5));
}

TEST(PropertyListTests, HostileInputIsRefusedBeforeParsing) {
    // At most 4096 bytes, 8 levels and 500 values. The rows below go past one limit at a time
    // where they can: 5000 bytes, 20 nested arrays, 600 elements.
    const PropertyListLimits limits{4096, 8, 500};
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        PropertyListError expected;
    };
    auto text = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    std::string deepXML;
    for (int i = 0; i < 20; ++i) deepXML += "<array>";
    for (int i = 0; i < 20; ++i) deepXML += "</array>";
    std::string wideXML = "<array>";
    for (int i = 0; i < 600; ++i) wideXML += "<true/>";
    wideXML += "</array>";

    plist_t deep = plist_new_array();
    plist_t inner = deep;
    for (int i = 0; i < 20; ++i) {
        plist_t next = plist_new_array();
        // The parent takes over the appended array, so freeing `deep` inside toBinary releases the
        // whole chain and `inner` must not be freed separately.
        plist_array_append_item(inner, next);
        inner = next;
    }
    const Row rows[] = {
        {"entity declaration",
         text("<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
              "<plist><string>&x;</string></plist>"),
         PropertyListError::entities},
        {"deep XML", text(xmlPlist(deepXML)), PropertyListError::tooLarge},
        {"wide XML", text(xmlPlist(wideXML)), PropertyListError::tooLarge},
        {"too many bytes", text(std::string(5000, ' ')), PropertyListError::tooLarge},
        {"deep binary", toBinary(deep), PropertyListError::tooLarge},
        {"shared references", sharedReferenceBomb(6, 10), PropertyListError::tooLarge},
        {"truncated binary", text("bplist00\x01\x02"), PropertyListError::malformed},
        {"not a plist", text("hello"), PropertyListError::malformed},
    };
    // The shared-reference row is only 115 bytes long but expands to 10^6 values, so neither the
    // byte limit nor the depth limit would stop it; the expanded count has to.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto parsed = parsePropertyList(row.bytes, limits);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error().domain(), kPropertyListErrorDomain);
        EXPECT_EQ(parsed.error().code(), static_cast<std::int64_t>(row.expected));
    }
    // The small bomb within the caps is read, expanded as libplist expands it.
    auto small = parsePropertyList(sharedReferenceBomb(2, 3), limits);
    ASSERT_TRUE(small.ok()) << small.error().description();
    // Two levels of three references give 3 * 3 = 9 integers, well under the 500 allowed.
    EXPECT_EQ(small->dump(), "[[7,7,7],[7,7,7],[7,7,7]]");
}

TEST(PropertyListTests, FilesAreReadOnlyWhenRegularAndSmall) {
    TempDir dir;
    const auto file = dir.write("Info.plist", xmlPlist("<dict><key>A</key><string>b</string></dict>"));
    auto read = readPropertyListFile(file);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ((*read)["A"].stringValue(), std::optional<std::string>("b"));

    // The link points to the file that was just read successfully, so its refusal comes from being
    // a link and not from its content.
    std::filesystem::create_symlink(file, dir.path() / "link.plist");
    EXPECT_FALSE(readPropertyListFile(dir.path() / "link.plist").ok());
    EXPECT_FALSE(readPropertyListFile(dir.path()).ok());
    EXPECT_FALSE(readPropertyListFile(dir.path() / "missing.plist").ok());
    auto large = readPropertyListFile(file, PropertyListLimits{10, 8, 100});
    ASSERT_FALSE(large.ok());
    EXPECT_EQ(large.error().code(), static_cast<std::int64_t>(PropertyListError::tooLarge));
}

TEST(PropertyListTests, ErrorsNameAHostileFileEscaped) {
    TempDir dir;
    // Holds an escape sequence, a bell, a line break and a byte that is not valid UTF-8. Printed
    // raw, they could drive a terminal or start a false log line.
    const std::string name = "Info\x1b]0;owned\x07\nforged line\xff.plist";
    const auto file = dir.write(name, xmlPlist("<dict><key>A</key><string>b</string></dict>"));
    // Too large, and missing.
    for (const auto& path : {file, dir.path() / ("missing" + name)}) {
        // The existing file fails on the 10-byte limit and the other because it does not exist, so
        // two different error paths must both escape the name.
        const auto read = readPropertyListFile(path, PropertyListLimits{10, 8, 100});
        ASSERT_FALSE(read.ok());
        const auto description = read.error().description();
        EXPECT_EQ(description.find_first_of("\x1b\x07\n"), std::string::npos) << description;
        // Escapes are a backslash, x and two upper-case hex digits, while printable characters
        // stay as they are.
        EXPECT_NE(description.find("\\x1B]0;owned\\x07\\x0Aforged line\\xFF.plist"), std::string::npos) << description;
    }
}

TEST(StringsFileTests, TextAndCompiledForms) {
    // Mixes bare and quoted keys, both comment styles and an equals sign with and without spaces.
    // In the second value \U00e4 stands for one character, which comes out as the UTF-8 bytes C3
    // A4.
    const std::string utf8 =
        "/* Localized versions of Info.plist keys */\n"
        "CFBundleName = \"Werkzeug\";\n"
        "// a line comment\n"
        "\"CFBundleDisplayName\" = \"Das \\\"Werkzeug\\\"\\n\\U00e4\";\n"
        "NSHumanReadableCopyright=\"(c)\";";
    auto parsed = parseStringsFile(bytesOf(utf8));
    ASSERT_TRUE(parsed.ok()) << parsed.error().description();
    EXPECT_EQ((*parsed)["CFBundleName"].stringValue(), std::optional<std::string>("Werkzeug"));
    EXPECT_EQ((*parsed)["CFBundleDisplayName"].stringValue(), std::optional<std::string>("Das \"Werkzeug\"\n\xC3\xA4"));
    EXPECT_EQ((*parsed)["NSHumanReadableCopyright"].stringValue(), std::optional<std::string>("(c)"));

    // UTF-16 little-endian with its byte-order mark.
    const std::u16string wide = u"\"CFBundleName\" = \"\u00c9t\u00e9\";";
    std::vector<std::uint8_t> utf16{0xFF, 0xFE};
    for (char16_t unit : wide) {
        // The low byte goes first to match the FF FE mark: U+00C9 is written as C9 00 and must be
        // read back as C3 89 in UTF-8.
        utf16.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        utf16.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    auto fromUTF16 = parseStringsFile(utf16);
    ASSERT_TRUE(fromUTF16.ok());
    EXPECT_EQ((*fromUTF16)["CFBundleName"].stringValue(), std::optional<std::string>("\xC3\x89t\xC3\xA9"));

    // The same entry point also accepts a property list, so callers need not know which form a
    // file has.
    auto compiled = parseStringsFile(bytesOf(xmlPlist("<dict><key>CFBundleName</key><string>X</string></dict>")));
    ASSERT_TRUE(compiled.ok());
    EXPECT_EQ((*compiled)["CFBundleName"].stringValue(), std::optional<std::string>("X"));

    // In turn: no closing semicolon, an unclosed string, an unclosed comment and a missing key.
    for (const char* broken : {"a = \"b\"", "a = \"b;", "/* open", "= \"b\";"}) {
        SCOPED_TRACE(broken);
        EXPECT_FALSE(parseStringsFile(bytesOf(broken)).ok());
    }
}
