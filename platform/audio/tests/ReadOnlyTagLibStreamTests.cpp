/*
 * Drives a TagLib stream laid over a file opened for reading, once through reads, seeks and write
 * calls, and once with the file cut short underneath it. Both tests use ten bytes where each digit
 * equals its own offset, so the expected data shows where the stream stood.
 */
#include "platform/audio/module/ReadOnlyTagLibStream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <unistd.h>

#include "platform/fileio/tests/TempDir.h"

using quorin::audio::ReadOnlyTagLibStream;
using quorin::fileio::ReadOnlyFile;
using quorin::testing::TempDir;

TEST(ReadOnlyTagLibStreamTests, ReadsSeeksAndRefusesEveryWrite) {
    TempDir dir;
    const auto path = dir.write("f.bin", "0123456789");
    auto file = ReadOnlyFile::open(path);
    ASSERT_TRUE(file.ok());
    ReadOnlyTagLibStream stream(*file);

    EXPECT_TRUE(stream.readOnly());
    EXPECT_EQ(stream.length(), 10);
    EXPECT_EQ(stream.readBlock(4), TagLib::ByteVector("0123"));
    EXPECT_EQ(stream.tell(), 4);
    // Three back from the end of ten bytes is offset 7, so the next read starts at "7".
    stream.seek(-3, TagLib::IOStream::End);
    EXPECT_EQ(stream.readBlock(1UL << 40), TagLib::ByteVector("789"));  // a huge ask gets what is there
    EXPECT_EQ(stream.readBlock(5), TagLib::ByteVector());
    stream.seek(-100, TagLib::IOStream::Current);  // before the start: ignored
    EXPECT_EQ(stream.tell(), 10);
    stream.seek(2, TagLib::IOStream::Beginning);
    EXPECT_EQ(stream.readBlock(2), TagLib::ByteVector("23"));

    stream.writeBlock("xx");
    stream.insert("yy", 0, 1);
    stream.removeBlock(0, 5);
    stream.truncate(0);
    // One count for each of the four calls above; the short reads and the ignored seek must not
    // set readFailed() either.
    EXPECT_EQ(stream.refusedWrites(), 4);
    EXPECT_FALSE(stream.readFailed());
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "0123456789");
}

TEST(ReadOnlyTagLibStreamTests, AFileThatShrinksIsAFailedRead) {
    TempDir dir;
    const auto path = dir.write("f.bin", "0123456789");
    auto file = ReadOnlyFile::open(path);
    ASSERT_TRUE(file.ok());
    ReadOnlyTagLibStream stream(*file);
    ASSERT_EQ(::truncate(path.c_str(), 4), 0);
    // The four bytes left are still handed over; readFailed() is what tells this from an ordinary
    // read at the end.
    EXPECT_EQ(stream.readBlock(10), TagLib::ByteVector("0123"));
    EXPECT_TRUE(stream.readFailed());
}
