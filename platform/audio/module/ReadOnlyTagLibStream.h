#pragma once
// ReadOnlyTagLibStream: a TagLib stream over a file we opened read-only. TagLib's own file stream
// opens files for reading and writing when it can, which the folder monitor would take for a
// change; this stream reads through the given descriptor and refuses every write (TagLib sees a
// read-only stream and never tries; a write that reaches it anyway is counted and dropped).

#include <taglib/tiostream.h>

#include "platform/fileio/ReadOnlyFile.h"

namespace quorin::audio {

class ReadOnlyTagLibStream final : public TagLib::IOStream {
public:
    // The file must outlive the stream.
    explicit ReadOnlyTagLibStream(const fileio::ReadOnlyFile& file);

    TagLib::FileName name() const override;
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    void insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace) override;
    void removeBlock(unsigned long start, unsigned long length) override;
    bool readOnly() const override { return true; }
    bool isOpen() const override { return true; }
    void seek(long offset, Position position) override;
    long tell() const override { return position_; }
    long length() override { return length_; }
    void truncate(long length) override;

    // Writes that reached the stream and were dropped.
    int refusedWrites() const { return refusedWrites_; }
    // Whether a read failed or the file turned out shorter than when it was opened; TagLib itself
    // only sees fewer bytes.
    bool readFailed() const { return readFailed_; }

private:
    const fileio::ReadOnlyFile& file_;
    long length_ = 0;
    long position_ = 0;
    int refusedWrites_ = 0;
    bool readFailed_ = false;
};

}  // namespace quorin::audio
