#include <gtest/gtest.h>

#include <string>

#include "FileModel/Sources/Node/EntryName.h"

using quorin::EntryName;

// Every byte of a name comes back, held in place or out of line, and the flag beside it never
// changes the name nor the name the flag.
TEST(EntryNameTests, TheNameComesBackByteForByteWithItsFlag) {
    const std::string cases[] = {
        "",
        "a",
        std::string(EntryName::kInlineCapacity - 1, 'x'),
        std::string(EntryName::kInlineCapacity, 'y'),
        std::string(EntryName::kInlineCapacity + 1, 'z'),
        std::string("nul\0inside", 10),
        "bad\xff\xfe.J\xffG",
        std::string(255, '\x80'),
        std::string(4096, 'q') + "\xc3\x89",
    };
    for (const auto& name : cases) {
        for (const bool flag : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "size " << name.size() << (flag ? ", flagged" : ""));
            const EntryName entry(name, flag);
            EXPECT_EQ(entry.view(), name);
            EXPECT_EQ(entry.view().size(), name.size());
            EXPECT_EQ(entry.flag(), flag);
        }
    }
}

// Two names side by side keep their own bytes: a name held out of line is a copy, never the
// caller's text.
TEST(EntryNameTests, ANameIsACopyOfTheTextItWasMadeFrom) {
    std::string shortText = "short";
    std::string longText(40, 'l');
    const EntryName shortName(shortText, false);
    const EntryName longName(longText, true);
    shortText.assign("SHORT");
    longText.assign(40, 'L');
    EXPECT_EQ(shortName.view(), "short");
    EXPECT_EQ(longName.view(), std::string(40, 'l'));
}
