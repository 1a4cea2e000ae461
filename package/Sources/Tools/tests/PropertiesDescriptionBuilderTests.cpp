/*
 * Checks the text built from named values: names padded to a common column, prefixes, blank
 * separator lines, indentation and readable sizes.
 */
#include "Tools/Sources/PropertiesDescriptionBuilder.h"

#include <gtest/gtest.h>

using quorin::PropertiesDescriptionBuilder;

TEST(PropertiesDescriptionBuilderTests, ColumnsPrefixesAndSeparators) {
    PropertiesDescriptionBuilder builder;
    EXPECT_EQ(builder.buildDescription(), "");
    builder.addProperty("a", 1);
    builder.addPropertyNamed("four", std::string("x"));
    // The longest name, "four", sets the column at 4 characters, so "a" gets three spaces of
    // padding before " : ".
    EXPECT_EQ(builder.buildDescription(), "a    : 1\nfour : x");

    builder.addSeparator();
    builder.pushPrefix("file.");
    builder.addPropertyNamedBool("ok", true);
    builder.popPrefix();
    // The prefix was popped, so it stays off this name. "file.ok" and "missing" both have 7
    // characters and widen the column for the earlier lines too.
    builder.addProperty("missing", std::optional<int>());
    builder.indentation = 2;
    EXPECT_EQ(builder.buildDescription(),
              "\t\ta       : 1\n"
              "\t\tfour    : x\n"
              "\n"
              "\t\tfile.ok : YES\n"
              "\t\tmissing : no value");
    EXPECT_EQ(builder.buildDescription(), builder.buildDescription());
    // The single push was already popped, so one more pop ends the process.
    EXPECT_DEATH(builder.popPrefix(), "popPrefix");
}

TEST(PropertiesDescriptionBuilderTests, WidthCountsCharactersAndSizesRead) {
    PropertiesDescriptionBuilder builder;
    builder.addPropertyNamed("\xc3\xa9t\xc3\xa9", std::string("1"));  // 3 characters, 5 bytes
    builder.addPropertyNamedBase2Size("abcd", 1536 * 1024);
    builder.addPropertyNamedBase10Size("z", 0);
    builder.addProperty("flag", false);
    // The column is 4 characters wide, from "abcd". Counting bytes would make it 5 and shift the
    // lines.
    EXPECT_EQ(builder.buildDescription(),
              "\xc3\xa9t\xc3\xa9  : 1\n"
              "abcd : 1.5 MB\n"
              "z    : Zero KB\n"
              "flag : false");
}
