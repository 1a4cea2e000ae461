// The form under which a note's session is shared, and the sessions kept under it.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CleaningService/Sources/Model/NoteSessionForm.h"
#include "CleaningService/Sources/Model/SharedNoteSessions.h"
#include "CleaningService/tests/CleaningTestSupport.h"
#include "platform/archive/CborOutput.h"
#include "platform/archive/ParsedArchive.h"
#include "platform/archive/WireFormat.h"

using namespace cleaningtest;

namespace {

namespace cbor = archive::cbor;
using archive::Bytes;

// CBOR written by hand, so that two archives differ in exactly one respect.
template <typename Append>
Bytes written(Append&& append) {
    Bytes out;
    append(out);
    return out;
}
Bytes unsignedInteger(std::uint64_t value) { return written([&](Bytes& out) { cbor::appendUnsigned(out, value); }); }
// CBOR stores a negative integer n as the argument -1 - n under a type of its own, so -4 is
// written with the argument 3, the same one that the unsigned integer 3 has.
Bytes integer(std::int64_t value) { return written([&](Bytes& out) { cbor::appendSigned(out, value); }); }
Bytes floating(double value) { return written([&](Bytes& out) { cbor::appendDouble(out, value); }); }
Bytes text(std::string_view value) { return written([&](Bytes& out) { cbor::appendText(out, value); }); }
// A literal becomes a string_view only up to its first zero byte: "\x01\x02" gives two bytes, but
// a zero byte inside a literal would cut the value short.
Bytes bytes(std::string_view value) {
    return written([&](Bytes& out) {
        cbor::appendByteString(out, std::span(reinterpret_cast<const std::uint8_t*>(value.data()), value.size()));
    });
}
Bytes boolean(bool value) { return written([&](Bytes& out) { cbor::appendBool(out, value); }); }
Bytes null() { return written([](Bytes& out) { cbor::appendNull(out); }); }
// The head states only how many elements follow and the elements are appended as they are, so each
// must be exactly one complete CBOR item, or the count no longer fits the bytes.
Bytes array(const std::vector<Bytes>& elements) {
    Bytes out;
    cbor::appendHead(out, cbor::kArray, elements.size());
    for (const auto& element : elements) out.insert(out.end(), element.begin(), element.end());
    return out;
}
// Entries are written in the order given, without sorting or a check for repeated keys, so the
// order in a Keys vector is the order in the bytes. Keys are encoded here, while values must
// arrive already encoded.
Bytes map(const std::vector<std::pair<std::string, Bytes>>& entries) {
    Bytes out;
    cbor::appendHead(out, cbor::kMap, entries.size());
    for (const auto& [key, value] : entries) {
        cbor::appendText(out, key);
        out.insert(out.end(), value.begin(), value.end());
    }
    return out;
}
// A reference is a map with a single key whose value is a position in the archive's object table.
// The number alone is not a reference, which one of the cases without a session relies on.
Bytes ref(std::uint64_t object) { return map({{archive::wire::kRefKey, unsignedInteger(object)}}); }
Bytes object(std::string_view className, const std::vector<std::pair<std::string, Bytes>>& keys) {
    return map({{archive::wire::kClassKey, text(className)}, {archive::wire::kKeysKey, map(keys)}});
}
// The top reference is fixed to object 0, so the note must come first in objects, and every ref(n)
// inside them means the n-th element of that vector, counted from zero. Adding an object in front
// shifts the numbers of all that follow.
Bytes noteArchive(const std::vector<Bytes>& objects, std::int64_t version = archive::wire::kVersion) {
    return map({{archive::wire::kArchiverKey, text(archive::wire::kArchiverName)},
                {archive::wire::kVersionKey, integer(version)},
                {archive::wire::kTopKey, ref(0)},
                {archive::wire::kObjectsKey, array(objects)}});
}

using Keys = std::vector<std::pair<std::string, Bytes>>;

// One value of each kind the cases vary: boolean, integer, text, bytes, array and reference. The
// rules are expected at object 2; an archive that places them elsewhere must replace "rules" to
// match, as the ones with an action before the session do with ref(3).
Keys sessionKeys() {
    return {{"fake", boolean(false)}, {"count", unsignedInteger(3)}, {"name", text("trash")}, {"bookmark", bytes("\x01\x02")},
            {"list", array({unsignedInteger(1), unsignedInteger(2)})}, {"rules", ref(2)}};
}
Keys rulesKeys() { return {{"removeEmptyDirectories", boolean(true)}, {"folder", text("/data/old")}}; }

// Works on its own copy of the keys. A key already present is replaced where it stands, so the
// bytes differ only in that value; a new key goes to the end. Setting "fake" leaves it first,
// while "other" is written after "rules".
Keys with(Keys keys, const std::string& key, Bytes value) {
    for (auto& entry : keys) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return keys;
        }
    }
    keys.emplace_back(key, std::move(value));
    return keys;
}
// Removing a key that is not there changes nothing. Combined with with(), a renamed key also
// moves: "fake" leaves the front and "fakes" is appended after "rules".
Keys without(Keys keys, const std::string& key) {
    std::erase_if(keys, [&key](const auto& entry) { return entry.first == key; });
    return keys;
}

// A note at object 0 whose session is object 1 and the session's rules object 2.
Bytes noteWithSession(const Keys& session, const Keys& rules = rulesKeys(), std::int64_t version = archive::wire::kVersion) {
    return noteArchive({object(CleaningSucceededNote::kArchiveClassName, {{CleaningNote::kSessionKey, ref(1)}}),
                        object(CleaningSession::kArchiveClassName, session), object("CleaningRules", rules)},
                       version);
}

// One archive under test; the name serves failure messages and, in the test of parsed runs, also
// picks the cases that expect a reused run.
struct FormCase {
    const char* name;
    Bytes archive;
};

// Archives whose sessions each differ from the first case's in one respect the reader tells apart.
std::vector<FormCase> differentSessions() {
    // The reference must stay first, because later tests take index 0 or front() to be it. Some
    // pairs are close on purpose: 3 and -4 share the stored argument 3, "trash" and "tras" plus
    // "h" share their characters, and a second ref(2) differs from a ref(3) to an equal object
    // only in which object is met. The archive version changes nothing inside the session, yet
    // must still give another form.
    return {
        {"the reference", noteWithSession(sessionKeys())},
        {"another boolean", noteWithSession(with(sessionKeys(), "fake", boolean(true)))},
        {"another integer", noteWithSession(with(sessionKeys(), "count", unsignedInteger(4)))},
        {"a negative integer of the same stored magnitude", noteWithSession(with(sessionKeys(), "count", integer(-4)))},
        {"a float of the same value", noteWithSession(with(sessionKeys(), "count", floating(3.0)))},
        {"a null instead of the boolean", noteWithSession(with(sessionKeys(), "fake", null()))},
        {"a key left out", noteWithSession(without(sessionKeys(), "fake"))},
        {"a key renamed", noteWithSession(with(without(sessionKeys(), "fake"), "fakes", boolean(false)))},
        {"another text", noteWithSession(with(sessionKeys(), "name", text("trasH")))},
        {"the text as bytes", noteWithSession(with(sessionKeys(), "name", bytes("trash")))},
        {"other bytes", noteWithSession(with(sessionKeys(), "bookmark", bytes("\x01\x03")))},
        {"the same characters split otherwise between two texts",
         noteWithSession(with(with(sessionKeys(), "name", text("tras")), "other", text("h")))},
        {"the same characters split as the whole text and an empty one", noteWithSession(with(with(sessionKeys(), "name", text("trash")), "other", text("")))},
        {"a longer array", noteWithSession(with(sessionKeys(), "list", array({unsignedInteger(1), unsignedInteger(2), unsignedInteger(3)})))},
        {"an array of the array", noteWithSession(with(sessionKeys(), "list", array({array({unsignedInteger(1), unsignedInteger(2)})})))},
        {"a value inside the referenced rules", noteWithSession(sessionKeys(), with(rulesKeys(), "folder", text("/data/new")))},
        {"one object met twice", noteWithSession(with(sessionKeys(), "again", ref(2)))},
        {"two equal objects met once each",
         noteArchive({object(CleaningSucceededNote::kArchiveClassName, {{CleaningNote::kSessionKey, ref(1)}}),
                      object(CleaningSession::kArchiveClassName, with(sessionKeys(), "again", ref(3))), object("CleaningRules", rulesKeys()),
                      object("CleaningRules", rulesKeys())})},
        {"another archive version", noteWithSession(sessionKeys(), rulesKeys(), archive::wire::kVersion + 1)},
    };
}

struct ParsedCase {
    const char* name;
    archive::CborTree tree;
};

// An archive that does not parse is reported and left out, so the result can be shorter than the
// input and later positions shift. Callers that pair trees with cases by index therefore compare
// the sizes first.
std::vector<ParsedCase> parsed(const std::vector<FormCase>& cases) {
    std::vector<ParsedCase> trees;
    for (const auto& c : cases) {
        auto tree = archive::CborTree::parse(c.archive, archive::Limits().maxDepth);
        // The fatal ASSERT macros return without a value and cannot be used in a function that
        // returns a vector, so the failure is recorded here and the loop goes on.
        if (!tree.ok()) ADD_FAILURE() << c.name << ": " << tree.error().description();
        else trees.push_back({c.name, std::move(*tree)});
    }
    return trees;
}

}  // namespace

TEST(NoteSessionFormTests, SessionsThatDifferInAnyRespectHaveDifferentFormsThatMatchOnlyThemselves) {
    // The archives stay in a named variable, here and in the tests below, so the bytes outlive the
    // trees parsed from them and a tree may refer to them.
    const auto archives = differentSessions();
    const auto trees = parsed(archives);
    ASSERT_EQ(trees.size(), archives.size());
    std::vector<std::string> texts;
    for (const auto& c : trees) {
        const auto form = NoteSessionForm::of(c.tree);
        ASSERT_TRUE(form) << c.name;
        const auto text = form->text();
        ASSERT_TRUE(text) << c.name;
        // The hash a form gives for itself must equal the one computed from its text, or a session
        // kept under a text could not be looked up by a form's hash.
        EXPECT_EQ(form->hash(), NoteSessionForm::hashOf(*text)) << c.name;
        EXPECT_TRUE(form->matches(*text)) << c.name;
        // Matching must consume the whole text on both sides. A comparison that stopped when the
        // stored text ran out would accept the shortened one, and one that stopped at the end of
        // the form would accept the text with ";" added.
        EXPECT_FALSE(form->matches(text->substr(0, text->size() - 1))) << c.name << ": a prefix of its form";
        EXPECT_FALSE(form->matches(*text + ";")) << c.name << ": its form and more";
        texts.push_back(*text);
    }
    for (std::size_t i = 0; i < trees.size(); ++i) {
        const auto form = NoteSessionForm::of(trees[i].tree);
        // The inner loop starts at 0, not at i + 1, because matches() has a direction: form i
        // against text j is another call than form j against text i. With 19 cases this makes 19 *
        // 18 = 342 checks.
        for (std::size_t j = 0; j < trees.size(); ++j) {
            if (i == j) continue;
            EXPECT_NE(texts[i], texts[j]) << trees[i].name << " / " << trees[j].name;
            EXPECT_FALSE(form->matches(texts[j])) << trees[i].name << " matches " << trees[j].name;
        }
    }
}

// The note around the session, and where in the object table the session's objects stand, are no
// part of its form.
TEST(NoteSessionFormTests, TheSameSessionInOtherNotesHasTheSameForm) {
    // In the last archive an action takes place 1, so the session moves to 2, the rules to 3, and
    // the session's own reference reads 3 instead of 2. Equal forms thus require that a reference
    // is not written into the form as its bare table position.
    const std::vector<FormCase> sameSession = {
        {"the reference", noteWithSession(sessionKeys())},
        {"another note kind with other keys",
         noteArchive({object(CleaningFailedNote::kArchiveClassName, {{CleaningNote::kSessionKey, ref(1)}, {"error", text("gone")}}),
                      object(CleaningSession::kArchiveClassName, sessionKeys()), object("CleaningRules", rulesKeys())})},
        {"the session's objects after the note's actions",
         noteArchive({object(CleaningSucceededNote::kArchiveClassName,
                             {{CleaningSucceededNote::kActionsKey, array({ref(1)})}, {CleaningNote::kSessionKey, ref(2)}}),
                      object("CleaningMovedAction", {{"url", text("/trash/a.jpg")}}),
                      object(CleaningSession::kArchiveClassName, with(sessionKeys(), "rules", ref(3))), object("CleaningRules", rulesKeys())})},
    };
    const auto trees = parsed(sameSession);
    ASSERT_EQ(trees.size(), sameSession.size());
    const auto reference = NoteSessionForm::of(trees.front().tree)->text();
    // Ensures there is a text at all; otherwise the comparison below would also hold between two
    // absent ones.
    ASSERT_TRUE(reference);
    for (const auto& c : trees) {
        const auto form = NoteSessionForm::of(c.tree);
        ASSERT_TRUE(form) << c.name;
        EXPECT_EQ(form->text(), reference) << c.name;
        EXPECT_TRUE(form->matches(*reference)) << c.name;
        EXPECT_EQ(form->hash(), NoteSessionForm::hashOf(*reference)) << c.name;
    }
}

// A note is taken as written from a kept note's bytes only where its form is that note's: the
// bytes of the session's objects at the same places, under the same version and session object.
TEST(NoteSessionFormTests, ANoteIsWrittenFromTheBytesOfAnotherOnlyWhereItsFormIsTheirs) {
    auto cases = differentSessions();
    // In both archives the session is object 1 and the rules object 2, byte for byte as in the
    // reference. What differs is object 0 or comes after object 2, which must not keep the bytes
    // from being recognised.
    const std::vector<FormCase> sameSessionSamePlaces = {
        {"another note kind, the session's objects where the reference has them",
         noteArchive({object(CleaningFailedNote::kArchiveClassName, {{CleaningNote::kSessionKey, ref(1)}, {"error", text("gone")}}),
                      object(CleaningSession::kArchiveClassName, sessionKeys()), object("CleaningRules", rulesKeys())})},
        {"the reference with an action after the session's objects",
         noteArchive({object(CleaningSucceededNote::kArchiveClassName,
                             {{CleaningSucceededNote::kActionsKey, array({ref(3)})}, {CleaningNote::kSessionKey, ref(1)}}),
                      object(CleaningSession::kArchiveClassName, sessionKeys()), object("CleaningRules", rulesKeys()),
                      object("CleaningMovedAction", {{"url", text("/trash/a.jpg")}})})},
    };
    // The same session with its objects at other places: first at 2 and 3, then with the rules at
    // 1 and the session at 2. Their texts equal the reference's, but the shortcut by bytes must
    // not apply to them.
    const std::vector<FormCase> sameSessionElsewhere = {
        {"the session's objects after the note's action",
         noteArchive({object(CleaningSucceededNote::kArchiveClassName,
                             {{CleaningSucceededNote::kActionsKey, array({ref(1)})}, {CleaningNote::kSessionKey, ref(2)}}),
                      object("CleaningMovedAction", {{"url", text("/trash/a.jpg")}}),
                      object(CleaningSession::kArchiveClassName, with(sessionKeys(), "rules", ref(3))), object("CleaningRules", rulesKeys())})},
        {"the rules before the session",
         noteArchive({object(CleaningSucceededNote::kArchiveClassName, {{CleaningNote::kSessionKey, ref(2)}}), object("CleaningRules", rulesKeys()),
                      object(CleaningSession::kArchiveClassName, with(sessionKeys(), "rules", ref(1)))})},
    };
    // Both bounds are taken just before the matching insert, so they mark where each group begins.
    // After the 19 differing sessions the archives at the same places get 19 and 20, those
    // elsewhere 21 and 22. Inserting in another order would break expectedWrittenFrom.
    const std::size_t firstSamePlaces = cases.size();
    cases.insert(cases.end(), sameSessionSamePlaces.begin(), sameSessionSamePlaces.end());
    const std::size_t firstElsewhere = cases.size();
    cases.insert(cases.end(), sameSessionElsewhere.begin(), sameSessionElsewhere.end());
    const auto trees = parsed(cases);
    ASSERT_EQ(trees.size(), cases.size());

    std::vector<NoteSessionForm::Written> written;
    for (const auto& c : trees) {
        auto w = NoteSessionForm::of(c.tree)->written();
        // The source is checked along with the result because the loops below dereference it for
        // every case.
        ASSERT_TRUE(w && w->source) << c.name;
        written.push_back(std::move(*w));
    }
    // A note is always written from its own bytes. Any other pair needs both notes to be the
    // reference or in the group at the same places: 0 and 20 give true, while 0 and 21 give false
    // although their texts are equal, and so do 21 and 22.
    const auto expectedWrittenFrom = [&](std::size_t note, std::size_t source) {
        if (note == source) return true;
        const auto sameAsReference = [&](std::size_t i) { return i == 0 || (i >= firstSamePlaces && i < firstElsewhere); };
        return sameAsReference(note) && sameAsReference(source);
    };
    for (std::size_t i = 0; i < trees.size(); ++i) {
        const auto form = NoteSessionForm::of(trees[i].tree);
        for (std::size_t j = 0; j < trees.size(); ++j) {
            // Asked in both directions for every pair, since the form walks the note's tree while
            // the source stands for the other note's bytes.
            const bool writtenFrom = form->isWrittenFrom(*written[j].source);
            EXPECT_EQ(writtenFrom, expectedWrittenFrom(i, j)) << trees[i].name << " from the bytes of " << trees[j].name;
            // A match by bytes must imply equal texts, so the shortcut can never join two sessions
            // that the full comparison would keep apart. The reverse does not hold: a false result
            // says nothing about the texts.
            if (writtenFrom) {
                EXPECT_EQ(written[i].text, written[j].text) << trees[i].name << " / " << trees[j].name;
            }
        }
    }
    // Elsewhere in the table the same session has the same form, found by a walk.
    for (std::size_t i = firstElsewhere; i < trees.size(); ++i) EXPECT_EQ(written[i].text, written.front().text) << trees[i].name;
}

// There are two degrees of absence. Where the note names no session object, of() itself gives
// nothing; where it names one that cannot be written to the end, of() gives a form whose text,
// hash and written result are all empty.
TEST(NoteSessionFormTests, AnArchiveWithoutAWritableSessionHasNoFormAndMatchesNothing) {
    const auto referenceBytes = noteWithSession(sessionKeys());
    const auto reference = archive::CborTree::parse(referenceBytes, archive::Limits().maxDepth);
    ASSERT_TRUE(reference.ok());
    const auto referenceWritten = NoteSessionForm::of(*reference)->written();
    ASSERT_TRUE(referenceWritten && referenceWritten->source);
    const auto& referenceText = referenceWritten->text;

    // The second archive holds the plain integer 1 under the session key, the very number ref(1)
    // would wrap, and must still not be taken for a reference. In the third the outermost value is
    // an array instead of the envelope's map.
    const std::vector<FormCase> noSession = {
        {"no session key", noteArchive({object(CleaningSucceededNote::kArchiveClassName, {})})},
        {"a session that is no reference", noteArchive({object(CleaningSucceededNote::kArchiveClassName, {{CleaningNote::kSessionKey, unsignedInteger(1)}})})},
        {"not an archive", array({unsignedInteger(1)})},
    };
    for (const auto& c : parsed(noSession)) EXPECT_FALSE(NoteSessionForm::of(c.tree)) << c.name;

    // The session's own value is written before its rules are found missing: the form must not
    // match a stored form it starts like.
    const auto missingRulesBytes = noteArchive({object(CleaningSucceededNote::kArchiveClassName, {{CleaningNote::kSessionKey, ref(1)}}),
                                                object(CleaningSession::kArchiveClassName, sessionKeys())});
    // The table ends with object 1 while the session's "rules" points to object 2. As CBOR the
    // bytes are complete, so parsing succeeds, and the gap shows only when the form follows the
    // reference.
    const auto missingRules = archive::CborTree::parse(missingRulesBytes, archive::Limits().maxDepth);
    ASSERT_TRUE(missingRules.ok());
    const auto form = NoteSessionForm::of(*missingRules);
    ASSERT_TRUE(form) << "it names a session object";
    EXPECT_FALSE(form->text());
    EXPECT_FALSE(form->written());
    EXPECT_FALSE(form->hash());
    EXPECT_FALSE(form->matches(referenceText));
    EXPECT_FALSE(form->isWrittenFrom(*referenceWritten->source)) << "its table ends before the rules' place";
}

// Every session is kept under its form and found again only by an equal one, also when the hashes
// of all forms collide and each candidate must be compared in full.
TEST(SharedNoteSessionsTests, ANoteFindsTheSessionKeptUnderAnEqualFormOnly) {
    const auto archives = differentSessions();
    const auto trees = parsed(archives);
    ASSERT_EQ(trees.size(), archives.size());
    // The session of the first case again, moved to places 2 and 3 behind an action with another
    // URL, to be looked up later among all the kept sessions.
    const auto referenceAgainBytes =
        noteArchive({object(CleaningSucceededNote::kArchiveClassName,
                            {{CleaningSucceededNote::kActionsKey, array({ref(1)})}, {CleaningNote::kSessionKey, ref(2)}}),
                     object("CleaningMovedAction", {{"url", text("/trash/b.jpg")}}),
                     object(CleaningSession::kArchiveClassName, with(sessionKeys(), "rules", ref(3))), object("CleaningRules", rulesKeys())});
    const auto referenceAgain = archive::CborTree::parse(referenceAgainBytes, archive::Limits().maxDepth);
    ASSERT_TRUE(referenceAgain.ok());

    // Kept with the bytes they were written from (found by those first), and without them (found
    // by their forms alone).
    for (const bool withSources : {true, false}) {
        // With the loop around it this makes four runs, each on a fresh SharedNoteSessions. With 0
        // hash bits all forms fall together, so a lookup that trusted the hash would return a
        // wrong session.
        for (const unsigned hashBits : {64u, 0u}) {
            const auto context = ::testing::Message() << "hash bits " << hashBits << (withSources ? ", with sources" : ", without sources");
            // Dropping the source leaves the text as the only thing a later note can be found by.
            const auto written = [withSources](const archive::CborTree& tree) {
                auto form = *NoteSessionForm::of(tree)->written();
                if (!withSources) form.source.reset();
                return form;
            };
            SharedNoteSessions shared(hashBits);
            std::vector<CleaningSessionPtr> sessions;
            for (const auto& c : trees) {
                const auto form = NoteSessionForm::of(c.tree);
                ASSERT_TRUE(form) << c.name;
                // Asked before each keep, so the n-th form is tried against the n - 1 kept so far
                // and must match none of them. That catches a false match even where the right
                // entry would later be found first.
                EXPECT_FALSE(shared.find(*form)) << c.name << " before it was kept, " << context;
                // Each form gets the session of a separate call, and the lookups compare the
                // result with exactly that one, so they show which entry was hit.
                sessions.push_back(session());
                shared.keep(written(c.tree), sessions.back());
            }
            // Forward, then backward: the form found last is tried first, and is the wrong one each time.
            for (std::size_t pass = 0; pass < 2; ++pass) {
                for (std::size_t k = 0; k < trees.size(); ++k) {
                    // The second pass mirrors the index: with 19 trees, k = 0 gives 18 and k = 18
                    // gives 0.
                    const std::size_t i = pass == 0 ? k : trees.size() - 1 - k;
                    EXPECT_EQ(shared.find(*NoteSessionForm::of(trees[i].tree)), sessions[i]) << trees[i].name << ", " << context;
                }
            }
            // Its session's objects stand elsewhere in its table: found by its form.
            EXPECT_EQ(shared.find(*NoteSessionForm::of(*referenceAgain)), sessions.front()) << context;

            // An equal form kept again keeps the first session.
            shared.keep(written(trees.front().tree), session());
            EXPECT_EQ(shared.find(*NoteSessionForm::of(trees.front().tree)), sessions.front()) << context;
        }
    }
}

TEST(SharedNoteSessionsTests, PastTheMaximumNewFormsAreNotKept) {
    SharedNoteSessions shared;
    std::vector<Bytes> archives;
    // The bound is inclusive, so there is one archive more than fits. They differ only in "count",
    // which runs from 0 to kMaximumKept, and each therefore has a form of its own.
    for (std::size_t i = 0; i <= SharedNoteSessions::kMaximumKept; ++i) {
        archives.push_back(noteWithSession(with(sessionKeys(), "count", unsignedInteger(i))));
    }
    std::vector<CleaningSessionPtr> sessions;
    std::vector<archive::CborTree> trees;
    for (const auto& bytes : archives) {
        auto tree = archive::CborTree::parse(bytes, archive::Limits().maxDepth);
        ASSERT_TRUE(tree.ok());
        trees.push_back(std::move(*tree));
        sessions.push_back(session());
        // The last call meets a full store. It gives no sign of that here; only the lookups below
        // show that the entry was not taken.
        shared.keep(*NoteSessionForm::of(trees.back())->written(), sessions.back());
    }
    // All the earlier sessions must still be found, which shows that the surplus one did not push
    // out an older entry.
    for (std::size_t i = 0; i < SharedNoteSessions::kMaximumKept; ++i) EXPECT_EQ(shared.find(*NoteSessionForm::of(trees[i])), sessions[i]);
    EXPECT_FALSE(shared.find(*NoteSessionForm::of(trees.back())));
}

// The objects of a kept session, parsed once, stand in for reading them again in later notes:
// every note then reads, and decodes or is refused, exactly as it does parsed alone.
TEST(SharedNoteSessionsTests, ANoteParsedWithTheRunsOfAnotherReadsAsParsedAlone) {
    // Decoding goes by class names, so the classes are registered before outcome first unarchives
    // anything.
    registerCleaningServiceArchiveClasses();
    archive::DecodeOptions options;
    options.allowedClasses = CleaningNote::classNames();
    // Reduces a decoding to one comparable string: the error code, the root object's class name,
    // or "nil" for a success without an object. Two refusals for different reasons therefore count
    // as different. The archive is taken by value because unarchive consumes it.
    const auto outcome = [&options](archive::ParsedArchive parsed) {
        const auto decoded = archive::unarchive(std::move(parsed), options);
        if (!decoded.ok()) return "error " + std::to_string(decoded.error().code());
        return *decoded ? (*decoded)->archiveClassName() : std::string("nil");
    };
    const Keys noteKeys{{CleaningNote::kSessionKey, ref(1)}};
    const Bytes reference = noteWithSession(sessionKeys());
    SharedNoteSessions shared;
    const auto referenceTree = archive::CborTree::parse(reference, options.limits.maxDepth + archive::wire::kEnvelopeDepth);
    ASSERT_TRUE(referenceTree.ok());
    // Only the parsed objects are kept here, without a session, so the comparisons below concern
    // parsing alone and not the lookup by form.
    shared.keepParsedRun(*referenceTree, *NoteSessionForm::of(*referenceTree)->source());
    ASSERT_EQ(shared.parsedRuns().size(), 1u);

    struct Case {
        const char* name;
        Bytes archive;
        // How many kept runs the parse should reuse. Only one run is kept, so it is 1 where
        // objects 1 and 2 have the reference's bytes and 0 otherwise. Without this number the test
        // would also pass if no run were ever reused.
        std::size_t expectedRuns;
    };
    std::vector<Case> cases;
    // The session's objects stand where the reference's do only in these: its own, and another
    // archive version of it (which reads as another form all the same).
    const std::set<std::string_view> sameObjects{"the reference", "another archive version"};
    for (auto& c : differentSessions()) cases.push_back({c.name, std::move(c.archive), sameObjects.contains(c.name) ? 1u : 0u});
    // Only the archiver's name is wrong, while the objects are the reference's. The run is reused,
    // and that must not change how the envelope is judged.
    cases.push_back({"a damaged envelope",
                     map({{archive::wire::kArchiverKey, text("SomeOtherArchiver")},
                          {archive::wire::kVersionKey, integer(archive::wire::kVersion)},
                          {archive::wire::kTopKey, ref(0)},
                          {archive::wire::kObjectsKey, array({object(CleaningSucceededNote::kArchiveClassName, noteKeys),
                                                              object(CleaningSession::kArchiveClassName, sessionKeys()),
                                                              object("CleaningRules", rulesKeys())})}}),
                     1});
    // The class that is not allowed belongs to object 0, outside the run, so the run still applies
    // and the root must be judged as it is without it.
    cases.push_back({"a root class not allowed",
                     noteArchive({object("Test.NotAllowed", noteKeys), object(CleaningSession::kArchiveClassName, sessionKeys()),
                                  object("CleaningRules", rulesKeys())}),
                     1});
    // The odd entry stands at place 3, right behind the reused objects 1 and 2. Reading has to go
    // on at the correct byte after the run and treat this entry as it would when parsed alone; the
    // entries object() writes have two keys.
    cases.push_back({"an object entry of three keys after the session's",
                     noteArchive({object(CleaningSucceededNote::kArchiveClassName, noteKeys), object(CleaningSession::kArchiveClassName, sessionKeys()),
                                  object("CleaningRules", rulesKeys()), map({{"a", null()}, {"b", null()}, {"c", null()}})}),
                     1});
    // Here the class name is part of object 1 itself, so its bytes differ from the kept ones and
    // the run must not stand in for it.
    cases.push_back({"a session of a class not allowed",
                     noteArchive({object(CleaningSucceededNote::kArchiveClassName, noteKeys), object("Test.NotAllowed", sessionKeys()),
                                  object("CleaningRules", rulesKeys())}),
                     0});
    for (const auto& c : cases) {
        auto alone = archive::ParsedArchive::parse(c.archive, options.limits);
        auto withRuns = archive::ParsedArchive::parse(c.archive, options.limits, shared.parsedRuns());
        // Both ways must agree on whether the archive parses at all. Where both refuse it there is
        // no tree to compare, and the next line moves on to the next case.
        ASSERT_EQ(alone.ok(), withRuns.ok()) << c.name;
        if (!alone.ok()) continue;
        EXPECT_EQ(withRuns->tree().runsReused(), c.expectedRuns) << c.name;
        const auto aloneForm = NoteSessionForm::of(alone->tree());
        const auto runsForm = NoteSessionForm::of(withRuns->tree());
        // Presence is compared first, so that checking aloneForm alone is enough before both forms
        // are dereferenced.
        ASSERT_EQ(aloneForm.has_value(), runsForm.has_value()) << c.name;
        if (aloneForm) {
            EXPECT_EQ(aloneForm->text(), runsForm->text()) << c.name;
        }
        // This comes last because it moves both archives away, and the trees and forms taken from
        // them are not used after it.
        EXPECT_EQ(outcome(std::move(*withRuns)), outcome(std::move(*alone))) << c.name;
    }
}
