/*
 * Exercises small helpers for digests, byte encodings, strings, dates and objects, each through
 * what it returns for known input. The helpers share no state here, so no test depends on another.
 * Input that cannot be decoded or names an unknown kind gives no value, while times out of range
 * are clamped, a wrong checked cast ends the process and a thrown exception comes back as an
 * error.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "base/Sources/ByteEncodings.h"
#include "base/Sources/DateExtensions.h"
#include "base/Sources/Digests.h"
#include "base/Sources/ObjectExtensions.h"
#include "base/Sources/StringExtensions.h"

using namespace quorin;

namespace {

Bytes bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

struct Animal {
    virtual ~Animal() = default;
};
struct Dog : Animal {};
struct Cat : Animal {};

}  // namespace

TEST(DigestTests, KnownDigests) {
    EXPECT_EQ(md5Hash(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hash("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(lowerHex(*calculateHashOfKind(bytes("abc"), 1)), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(calculateHashOfKind(bytes("abc"), 0)->size(), 16u);
    EXPECT_FALSE(calculateHashOfKind(bytes("abc"), 2));
    // RFC 4231, test cases 2 (a short key) and 6 (a key longer than the block, hashed first).
    EXPECT_EQ(lowerHex(hmacSha256(bytes("Jefe"), bytes("what do ya want for nothing?"))),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(lowerHex(hmacSha256(Bytes(131, 0xaa), bytes("Test Using Larger Than Block-Size Key - Hash Key First"))),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(ByteEncodingTests, RFC4648Vectors) {
    // RFC 4648 section 10.
    const std::vector<std::tuple<std::string, std::string, std::string>> vectors = {
        {"", "", ""},
        {"f", "Zg==", "MY======"},
        {"fo", "Zm8=", "MZXQ===="},
        {"foo", "Zm9v", "MZXW6==="},
        {"foob", "Zm9vYg==", "MZXW6YQ="},
        {"fooba", "Zm9vYmE=", "MZXW6YTB"},
        {"foobar", "Zm9vYmFy", "MZXW6YTBOI======"},
    };
    // Padding fills base64 to a multiple of 4 characters and base32 to a multiple of 8: the 32
    // bits of foob take 6 base64 digits and two pads, or 7 base32 digits and one.
    for (const auto& [raw, b64, b32] : vectors) {
        EXPECT_EQ(base64Encode(bytes(raw)), b64);
        EXPECT_EQ(base32Encode(bytes(raw)), b32);
        EXPECT_EQ(base64Decode(b64), bytes(raw)) << b64;
        EXPECT_EQ(base32Decode(b32), bytes(raw)) << b32;
    }
    const Bytes binary = {0x00, 0xff, 0xfe, 0x80};
    EXPECT_EQ(base64Decode(base64Encode(binary)), binary);
    EXPECT_EQ(base32Decode(base32Encode(binary)), binary);
}

TEST(ByteEncodingTests, MalformedInputDoesNotDecode) {
    // Rejected are a short group, a lone digit (6 bits cannot fill a byte), data after padding,
    // white space and leading padding.
    for (const char* text : {"Zg=", "Z===", "Zg==Zg==", "Zm 9", "Zm9v\n", "=Zg="}) EXPECT_FALSE(base64Decode(text)) << text;
    // Base32 also refuses lower case, the digit 1, which is outside its alphabet, and three digits
    // before the padding: one byte takes two digits and two bytes take four.
    for (const char* text : {"MY=====", "M=======", "MY======MY======", "my======", "MZXW6YT1", "MZX====="}) {
        EXPECT_FALSE(base32Decode(text)) << text;
    }
}

TEST(ByteEncodingTests, TransformBetweenKinds) {
    // The kinds are 0 for raw bytes, 1 for base64 and 2 for base32, so Zm9v, which stands for foo,
    // becomes MZXW6=== when going from 1 to 2.
    EXPECT_EQ(transformFromEncoding(bytes("Zm9v"), 1, 0), bytes("foo"));
    EXPECT_EQ(transformFromEncoding(bytes("foo"), 0, 0), bytes("foo"));
    EXPECT_EQ(transformFromEncoding(bytes("Zm9v"), 1, 2), bytes("MZXW6==="));
    // An unknown kind on either side fails, even where the other side is raw, and so does text
    // that does not decode.
    EXPECT_FALSE(transformFromEncoding(bytes("foo"), 3, 0));
    EXPECT_FALSE(transformFromEncoding(bytes("foo"), 0, -1));
    EXPECT_FALSE(transformFromEncoding(bytes("!!"), 1, 0));
}

TEST(StringExtensionTests, IdentifiersAndCapitals) {
    EXPECT_EQ(identifier("com.tervex", "tools"), "com.tervex.tools");
    EXPECT_EQ(stringWithCapitalizedFirstLetter(""), "");
    EXPECT_EQ(stringWithCapitalizedFirstLetter("files"), "Files");
    // The first letter is two bytes in UTF-8, so capitalizing has to change the whole character,
    // C3 A9 to C3 89.
    EXPECT_EQ(stringWithCapitalizedFirstLetter("\xc3\xa9t\xc3\xa9"), "\xc3\x89t\xc3\xa9");  // été → Été
}

TEST(StringExtensionTests, QueryText) {
    EXPECT_EQ(URLEncodedString("a b&c/d?e=f"), "a%20b%26c/d?e=f");
    EXPECT_EQ(URLEncodedString("\xc3\xa9%"), "%C3%A9%25");
    // Pairs keep their order and an "&" inside stays as it is.
    EXPECT_EQ(URLParamsStringWithDictionary({{"z", "1"}, {"a&b", "x y"}}), "z=1&a&b=x%20y");
    EXPECT_EQ(URLParamsStringWithDictionary({}), "");
}

TEST(StringExtensionTests, PercentEncodingKeepsOnlyUnreservedAndAskedBytes) {
    const struct {
        std::string_view bytes, alsoKept, expected;
    } cases[] = {
        {"/home/u/a b.jpg", "/", "/home/u/a%20b.jpg"},
        {"/home/u/a b.jpg", "", "%2Fhome%2Fu%2Fa%20b.jpg"},
        {"-._~AZaz09", "", "-._~AZaz09"},
        {"caf\xe9?#%", "/", "caf%E9%3F%23%25"},
        {std::string_view("a\0b", 3), "", "a%00b"},
    };
    // Escaping goes byte by byte, so the lone E9 that is not valid UTF-8 becomes %E9, and a zero
    // byte inside the view becomes %00.
    for (const auto& c : cases) EXPECT_EQ(percentEncoded(c.bytes, c.alsoKept), c.expected) << c.bytes;
}

TEST(DateExtensionTests, TimeSpecs) {
    const timespec spec{1, 500'000'000};
    const Date date = dateWithTimeSpec(spec);
    EXPECT_EQ(date.time_since_epoch(), std::chrono::milliseconds(1500));
    const auto back = wallTimeSpec(date);
    EXPECT_EQ(back.tv_sec, 1);
    EXPECT_EQ(back.tv_nsec, 500'000'000);
    // tv_nsec cannot be negative, so -1.5 s is split by rounding down: -2 s plus 500,000,000 ns.
    const auto before1970 = wallTimeSpec(Date(std::chrono::milliseconds(-1500)));
    EXPECT_EQ(before1970.tv_sec, -2);
    EXPECT_EQ(before1970.tv_nsec, 500'000'000);
}

// Times a Date cannot hold give the nearest end of its span, never a wrapped date.
TEST(DateExtensionTests, TimesBeyondTheSpanOfADateGiveItsNearestEnd) {
    constexpr std::int64_t kYear2300 = 10413792000;  // 2300-01-01T00:00:00Z
    constexpr std::int64_t kYear2200 = 7258118400;   // 2200-01-01T00:00:00Z
    struct Case {
        const char* name;
        timespec spec;
        std::int64_t milliseconds;
        Date expected;
    };
    // The last row's seconds still fit, but its 999,999,999 ns pass the end of a signed 64-bit
    // nanosecond count at 9,223,372,036.854775807 s, so checking the seconds alone would let it
    // wrap.
    const Case cases[] = {
        {"year 2200", {kYear2200, 7}, kYear2200 * 1000, Date(std::chrono::seconds(kYear2200))},
        {"year 2300", {kYear2300, 0}, kYear2300 * 1000, Date::max()},
        {"1,700 years before 1970", {-53'600'000'000, 0}, -53'600'000'000'000, Date::min()},
        {"the last second a Date holds, nearly whole", {9'223'372'036, 999'999'999}, 9'223'372'036'854, Date::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rounding down to seconds hides the 7 ns of the first row and the finer parts that
        // milliseconds cannot carry.
        EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(dateWithTimeSpec(c.spec)), std::chrono::floor<std::chrono::seconds>(c.expected));
        EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(dateWithMillisecondsSince1970(c.milliseconds)),
                  std::chrono::floor<std::chrono::seconds>(c.expected));
    }
}

TEST(ObjectExtensionTests, CastsAndEquality) {
    std::shared_ptr<Animal> dog = std::make_shared<Dog>();
    EXPECT_EQ(castObject<Dog>(dog), dog);
    EXPECT_EQ(castObject<Dog>(std::shared_ptr<Animal>()), nullptr);
    EXPECT_EQ(dynamicCastObject<Cat>(dog), nullptr);
    EXPECT_DEATH((void)castObject<Cat>(dog), "Did fail to cast .*Dog to .*Cat");

    auto one = std::make_shared<int>(1);
    EXPECT_TRUE(isEqualObject(std::shared_ptr<int>(), std::shared_ptr<int>()));
    EXPECT_FALSE(isEqualObject(one, std::shared_ptr<int>()));
    EXPECT_TRUE(isEqualObject(one, std::make_shared<int>(1)));
}

TEST(ObjectExtensionTests, TryBlockTurnsExceptionsIntoErrors) {
    EXPECT_TRUE(tryBlock([] {}).ok());
    auto failed = tryBlock([] { throw std::out_of_range("index 7"); });
    ASSERT_FALSE(failed.ok());
    // The domain is the exception's type name and the description its what() text. The int thrown
    // below has no what() and still gives its type.
    EXPECT_EQ(failed.error().domain(), "std::out_of_range");
    EXPECT_EQ(failed.error().code(), 0);
    EXPECT_EQ(failed.error().description(), "index 7");
    auto odd = tryBlock([] { throw 42; });
    ASSERT_FALSE(odd.ok());
    EXPECT_EQ(odd.error().domain(), "int");
}
