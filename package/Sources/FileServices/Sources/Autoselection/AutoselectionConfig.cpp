/*
 * Builds the word lists and regular expressions that recognise the names of copies and of
 * automatically named folders. The lists are joined into alternations, these are embedded in
 * larger patterns, and the patterns are compiled, all while the constructor initialises its
 * members.
 */
#include "FileServices/Sources/Autoselection/AutoselectionConfig.h"

namespace quorin {

namespace {

// Decomposed entries are written with \u escapes so that their form survives editors; the composed
// form follows each of them.
std::vector<std::string> defaultCopyPatterns() {
    // Entries are fragments of regular expressions, not plain words: those with an optional number
    // accept both "Cópia de" and "Cópia 2 de".
    return {
        "copy",
        "копия",
        "kopie",
        "copie",
        "copia",
        "копія",
        "\u306E\u30B3\u30D2\u309A\u30FC",  // のコピー, decomposed
        "\u306E\u30B3\u30D4\u30FC",        // composed
        "kopia",
        "Co\u0301pia (\\d+\\s)?de",   // decomposed
        "C\u00F3pia (\\d+\\s)?de",    // composed
        "副本",
    };
}

std::vector<std::string> defaultUntitledFolderPatterns() {
    return {
        "untitled folder",
        "Neuer ordner",
        "carpeta sin ti\u0301tulo",
        "carpeta sin t\u00EDtulo",
        "dossier sans titre",
        "cartella senza titolo",
        "Новая папка",
        "名称未設定フォルタ\u3099",
        "名称未設定フォル\u30C0",
        "katalog bez nazwy",
        "Pasta Sem Ti\u0301tulo",
        "Pasta Sem T\u00EDtulo",
        "безіменна папка",
        "未命名文件夹",
        "naamloze map",
    };
}

std::vector<std::string> defaultNewFolderWithItemsPatterns() {
    return {
        "New Folder With Items",
        "Neuer Ordner mit Objekten",
        "Nueva carpeta con i\u0301tems",
        "Nueva carpeta con \u00EDtems",
        "Nouveau dossier contenant des e\u0301le\u0301ments",
        "Nouveau dossier contenant des \u00E9l\u00E9ments",
        "Nuova cartella con elementi",
        "Новая папка с объектами",
        "選択項目から作成したフォルタ\u3099",
        "選択項目から作成したフォル\u30C0",
        "Nowy katalog z rzeczami",
        "Nova Pasta Com Itens",
        "Нова папка з елементами",
        "用所选项目新建的文件夹",
        "Nieuwe map met inhoud",
    };
}

// Matches one separator character; the hyphen is escaped so that it stands for itself and does not
// form a range from comma to underscore.
constexpr const char* kSeparators = "[ ,\\-_]";

}  // namespace

const AutoselectionConfig& AutoselectionConfig::shared() {
    static const AutoselectionConfig config;
    return config;
}

// The parentheses hold the alternatives together when a caller puts text before or after them. An
// empty list gives "()", which matches empty text.
std::string AutoselectionConfig::alternation(const std::vector<std::string>& entries) {
    std::string joined = "(";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) joined += "|";
        joined += entries[i];
    }
    return joined + ")";
}

// Members are initialised in the order the class declares them, and later ones read earlier ones,
// so a list must stay declared before its alternation and a pattern before its regex. The number
// pattern needs a separator before the digits and the end of the text after them: "photo 2" and
// "photo (2)" match, "photo2" does not. The prefix pattern needs a separator after the word, so
// "copy of x" matches and "copybook" does not.
AutoselectionConfig::AutoselectionConfig()
    : copyPatterns_(defaultCopyPatterns()),
      copyPattern_(alternation(copyPatterns_)),
      suffixCopyPattern_(std::string(kSeparators) + "*" + copyPattern_),
      suffixCopyPatternRegex_(suffixCopyPattern_),
      suffixThumbnail_("_1024"),
      suffixThumbnailPatternRegex_("(" + suffixThumbnail_ + ")"),
      suffixNumberPattern_("([ ,\\-_]+(\\d+|\\(\\d+\\)))$"),
      suffixNumberPatternRegex_(suffixNumberPattern_),
      prefixCopyPattern_("^" + std::string(kSeparators) + "*" + copyPattern_ + kSeparators + "+"),
      prefixCopyPatternRegex_(prefixCopyPattern_),
      untitledFolderPatterns_(defaultUntitledFolderPatterns()),
      untitledFolderPattern_(alternation(untitledFolderPatterns_)),
      newFolderWithItemsPatterns_(defaultNewFolderWithItemsPatterns()),
      newFolderWithItemsPattern_(alternation(newFolderWithItemsPatterns_)),
      autonamedPattern_("^(" + untitledFolderPattern_ + "|" + newFolderWithItemsPattern_ + ")$"),
      fullNamePatternRegex_(autonamedPattern_) {}

}  // namespace quorin
