#pragma once
// The canonical form of the session a parsed note archive names: the object graph under the root
// object's "session" key, written so that it tells apart every two graphs the reader could decode
// differently (kinds, lengths and contents of every value, and every object the graph refers to
// written out where it is first met, later meetings by their order of meeting). Two notes whose
// sessions have the same form decode to equal sessions, whatever else their archives hold and
// wherever in their object tables the session's objects stand.
//
// The form of a session is several kilobytes and every stored note has one, so a note's form is
// compared and hashed as it is walked, never written out for that: written() is for keeping one.
// A kept form also keeps the bytes it was written from (Source), and a note holding those bytes at
// the same place of its object table has that form: one comparison of bytes instead of a walk.
//
// Holds the tree it was made from by reference: it must outlive the form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive/CborTree.h"

namespace quorin {

class NoteSessionForm {
public:
    // The stretch of a note's object table a form was written from: the session object, and every
    // object from the first to the last its graph reaches, as bytes (CborTree::encodingOf).
    struct Source {
        std::int64_t version = 0;
        std::uint64_t session = 0;
        std::size_t firstObject = 0;
        std::size_t lastObject = 0;
        std::string bytes;
    };
    struct Written {
        std::string text;
        // None when the tree records no encodings.
        std::optional<Source> source;
    };

    // None when `note` is not a note archive naming a session object.
    static std::optional<NoteSessionForm> of(const archive::CborTree& note);

    // The form written out; none when the graph has none (a reference past the object table, or
    // references nested past the reader's depth limit). O(size of the form).
    std::optional<std::string> text() const;
    // text() and its source; none when text() is.
    std::optional<Written> written() const;
    // The source alone, as written() gives it. O(size of the form).
    std::optional<Source> source() const;
    // Whether this note holds `source`'s bytes where they stood in its note, under the same archive
    // version and session object: then its form is the text written from them (the objects a walk
    // reaches and everything it reads are in those bytes). False says nothing about the form. O(size
    // of the source).
    bool isWrittenFrom(const Source& source) const;
    // hashOf(text()), without writing it.
    std::optional<std::uint64_t> hash() const;
    // text() == form, without writing it; false when the graph has no form. Stops at the first
    // difference.
    bool matches(std::string_view form) const;

    // The hash of a written form (64-bit FNV-1a of its bytes).
    static std::uint64_t hashOf(std::string_view form);

private:
    NoteSessionForm(const archive::CborTree& tree, std::vector<archive::CborTree::Index> objects, std::uint64_t session,
                    std::int64_t version)
        : tree_(&tree), objects_(std::move(objects)), session_(session), version_(version) {}

    struct Reached {
        std::size_t firstObject = 0;
        std::size_t lastObject = 0;
    };
    template <typename Sink>
    bool write(Sink& sink, Reached* reached = nullptr) const;
    std::optional<Source> sourceOf(const Reached& reached) const;

    const archive::CborTree* tree_;
    std::vector<archive::CborTree::Index> objects_;
    std::uint64_t session_;
    std::int64_t version_;
};

}  // namespace quorin
