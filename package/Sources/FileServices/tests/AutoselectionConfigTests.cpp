/*
 * Checks how an ArrangementFactor is read from raw numbers and stored names, and how the shared
 * AutoselectionConfig joins its word lists into patterns and matches with them. A small codable
 * holder writes either a text or a factor under one key; decodedFrom sends it through the archiver
 * and back and returns the factor that was read. The configuration tests look at the pattern
 * strings first, then run the expressions on sample names through found. They read the one object
 * that shared() returns, and the last test has four threads ask for it at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "FileServices/Sources/Autoselection/ArrangementFactor.h"
#include "FileServices/Sources/Autoselection/AutoselectionConfig.h"
#include "FileModel/Sources/Text/UnicodeText.h"
#include "Tools/Sources/Coding.h"
#include "platform/archive/ClassRegistry.h"

using namespace quorin;

namespace {

// One object whose key "arrangement" holds a given text.
class ArrangementHolder final : public archive::Codable {
public:
    // Used for the registry entry, the archived class name and the allowed-class list; decodedFrom
    // needs the three to agree to read the holder back.
    static constexpr const char* kArchiveClassName = "FileServicesTests.ArrangementHolder";
    explicit ArrangementHolder(std::string text) : text_(std::move(text)) {}
    explicit ArrangementHolder(ArrangementFactor factor) : factor_(factor) {}
    std::string archiveClassName() const override { return kArchiveClassName; }
    // The constructor used decides the branch: a factor goes through tzEncodeObject, while a text
    // is written unchecked, which lets a test store names that no factor has.
    Result<void> encode(archive::Encoder& encoder) const override {
        if (factor_) {
            tzEncodeObject(encoder, *factor_, "arrangement");
        } else {
            encoder.encodeString("arrangement", text_);
        }
        return {};
    }
    // A failed read is passed on as an error; an unknown name is no failure and arrives in decoded
    // as undefined.
    static Result<std::shared_ptr<ArrangementHolder>> decode(archive::Decoder& decoder) {
        auto factor = tzDecodeArrangementFactor(decoder, "arrangement");
        if (!factor.ok()) return factor.error();
        auto holder = std::make_shared<ArrangementHolder>("");
        holder->decoded = *factor;
        return holder;
    }
    ArrangementFactor decoded = ArrangementFactor::undefined;

private:
    std::string text_;
    std::optional<ArrangementFactor> factor_;
};

template <typename Stored>
ArrangementFactor decodedFrom(Stored stored) {
    // Has to come before unarchiving, so that the class can be found by its name whichever test
    // runs first.
    archive::ClassRegistry::shared().add<ArrangementHolder>(ArrangementHolder::kArchiveClassName);
    auto bytes = archive::archive(std::make_shared<ArrangementHolder>(stored));
    EXPECT_TRUE(bytes.ok());
    archive::DecodeOptions options;
    options.allowedClasses = {ArrangementHolder::kArchiveClassName};
    auto holder = archive::unarchiveAs<ArrangementHolder>(*bytes, options);
    EXPECT_TRUE(holder.ok());
    // A failed decode gives undefined too, so for tests that expect undefined the checks above are
    // what tell the two apart.
    return holder.ok() ? (*holder)->decoded : ArrangementFactor::undefined;
}

// Looks for a match anywhere in the text, so only the anchors inside a pattern tie it to the start
// or end.
bool found(const CaseInsensitiveRegex& regex, const std::string& text) {
    return regex.firstMatch(decodeLossily(text)).has_value();
}

}  // namespace

TEST(ArrangementFactorTests, RawValuesAndStoredNames) {
    // 0 and 4 give no factor at all, while -100 is the raw value of undefined: no value and
    // undefined are different answers.
    EXPECT_FALSE(arrangementFactorFromRawValue(0));
    EXPECT_FALSE(arrangementFactorFromRawValue(4));
    EXPECT_EQ(arrangementFactorFromRawValue(-100), ArrangementFactor::undefined);
    EXPECT_EQ(arrangementFactorFromRawValue(3), ArrangementFactor::max);

    EXPECT_EQ(decodedFrom(std::string("Max")), ArrangementFactor::max);
    EXPECT_EQ(decodedFrom(std::string("Min")), ArrangementFactor::min);
    // Names are compared with their case, so "max" is as unknown as "Sideways"; both decode
    // without an error.
    EXPECT_EQ(decodedFrom(std::string("max")), ArrangementFactor::undefined);
    EXPECT_EQ(decodedFrom(std::string("Sideways")), ArrangementFactor::undefined);
    for (auto factor : {ArrangementFactor::min, ArrangementFactor::mid, ArrangementFactor::max, ArrangementFactor::undefined}) {
        EXPECT_EQ(decodedFrom(factor), factor);
    }
    EXPECT_EQ(*arrangementFactorValueTransformer()->stringFromEnumValue(2), "Mid");
}

TEST(AutoselectionConfigTests, PatternsAreTheJoinedWordLists) {
    const auto& config = AutoselectionConfig::shared();
    EXPECT_EQ(config.suffixNumberPattern(), "([ ,\\-_]+(\\d+|\\(\\d+\\)))$");
    EXPECT_EQ(config.suffixNumberPattern().size(), 24u);
    EXPECT_TRUE(std::string_view(config.copyPattern()).starts_with("(copy|копия|kopie|"));
    EXPECT_TRUE(std::string_view(config.copyPattern()).ends_with("|副本)"));
    EXPECT_EQ(config.copyPattern(), AutoselectionConfig::alternation(config.copyPatterns()));
    // The prefix form demands a separator after the copy word; the suffix form demands none before
    // it and has no end anchor.
    EXPECT_EQ(config.prefixCopyPattern(), "^[ ,\\-_]*" + config.copyPattern() + "[ ,\\-_]+");
    EXPECT_EQ(config.suffixCopyPattern(), "[ ,\\-_]*" + config.copyPattern());
    EXPECT_EQ(config.autonamedPattern(),
              "^(" + config.untitledFolderPattern() + "|" + config.newFolderWithItemsPattern() + ")$");
    // Entries are joined as they are, without escaping: the dot in "b.c" stays a wildcard, so list
    // entries are pattern fragments.
    EXPECT_EQ(AutoselectionConfig::alternation({"a", "b.c"}), "(a|b.c)");
    EXPECT_DOUBLE_EQ(config.bonusForBeingLoved, 7.0);
    EXPECT_DOUBLE_EQ(config.bonusForBeingAlwaysSelect, -20.0);
}

TEST(AutoselectionConfigTests, DecomposedEntriesStayAndTheirComposedFormsFollow) {
    const auto& config = AutoselectionConfig::shared();
    const auto hasCombiningMark = [](const std::string& entry) {
        for (const char* mark : {"\u0301", "\u3099", "\u309A"}) {
            if (entry.find(mark) != std::string::npos) return true;
        }
        return false;
    };
    std::size_t decomposed = 0;
    for (const auto* list : {&config.copyPatterns(), &config.untitledFolderPatterns(), &config.newFolderWithItemsPatterns()}) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            if (!hasCombiningMark((*list)[i])) continue;
            ++decomposed;
            // Ends the test here if it fails, because the next line indexes entry i + 1.
            ASSERT_LT(i + 1, list->size());
            const std::string& next = (*list)[i + 1];
            EXPECT_FALSE(hasCombiningMark(next)) << next;
            EXPECT_TRUE(canonicallyEqual((*list)[i], next)) << next;
        }
    }
    // Without a fixed total the loop would also pass on lists that hold no decomposed entry.
    EXPECT_EQ(decomposed, 8u);
}

TEST(AutoselectionConfigTests, ExpressionsMatchAsTheirNamesSay) {
    const auto& config = AutoselectionConfig::shared();
    struct Case {
        const CaseInsensitiveRegex& regex;
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {config.suffixThumbnailPatternRegex(), "IMG_1024", true},
        {config.suffixThumbnailPatternRegex(), "img_1024_small", true},
        {config.suffixThumbnailPatternRegex(), "IMG_2048", false},
        {config.suffixNumberPatternRegex(), "Report 2", true},
        {config.suffixNumberPatternRegex(), "photo_(3)", true},
        {config.suffixNumberPatternRegex(), "Budget-12", true},
        {config.suffixNumberPatternRegex(), "Report2", false},
        {config.fullNamePatternRegex(), "untitled folder", true},
        {config.fullNamePatternRegex(), "UNTITLED FOLDER", true},
        {config.fullNamePatternRegex(), "New Folder With Items", true},
        {config.fullNamePatternRegex(), "untitled folder 2", false},
        {config.fullNamePatternRegex(), "НОВАЯ ПАПКА", true},
        {config.fullNamePatternRegex(), "carpeta sin t\u00EDtulo", true},    // composed
        {config.fullNamePatternRegex(), "carpeta sin ti\u0301tulo", true},   // decomposed
        {config.fullNamePatternRegex(), "名称未設定フォル\u30C0", true},
        {config.fullNamePatternRegex(), "名称未設定フォルタ\u3099", true},
        {config.prefixCopyPatternRegex(), "copy of notes", true},
        {config.prefixCopyPatternRegex(), "Copia_notes", true},
        {config.prefixCopyPatternRegex(), "copyright", false},
        {config.prefixCopyPatternRegex(), "КОПИЯ отчёта", true},
        {config.prefixCopyPatternRegex(), "C\u00F3pia de notas", true},
        {config.prefixCopyPatternRegex(), "C\u00D3PIA 2 DE notas", true},
        {config.prefixCopyPatternRegex(), "Co\u0301pia de notas", true},
        {config.suffixCopyPatternRegex(), "notes - Copy", true},
        {config.suffixCopyPatternRegex(), "notes \u306E\u30B3\u30D4\u30FC", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(found(c.regex, c.text), c.expected) << c.regex.pattern() << " on " << c.text;
    }
}

TEST(AutoselectionConfigTests, FirstUseFromManyThreadsSharesOneConfiguration) {
    std::vector<const AutoselectionConfig*> seen(4, nullptr);
    std::vector<char> matched(4, 0);  // not vector<bool>: its elements share words
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // i is captured by value because the loop changes it; each thread writes just its own
        // elements, so no lock is needed.
        threads.emplace_back([&, i] {
            seen[i] = &AutoselectionConfig::shared();
            matched[i] = found(seen[i]->prefixCopyPatternRegex(), "copy of notes");
        });
    }
    for (auto& thread : threads) thread.join();
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Compares addresses: equal contents in separate objects would not do.
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_TRUE(matched[i]);
    }
}
