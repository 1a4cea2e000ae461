/*
 * Drives the opening of a Photos library step by step and checks when it asks the user to retry,
 * when it gives up and how it settles. Time moves only when a test advances the virtual clock. An
 * update looks for a noted cancel first, then asks the continuation callback, and answers 0 to
 * keep waiting, 1 to open again or -1 to stop. The retry phase goes from the question shown,
 * through the user's wish to try again, to the update that reports 1, and is then empty again.
 * Completion comes last: it settles the result and dismisses the questions shown.
 */
#include <gtest/gtest.h>

#include "DuplicatesDetectionWorkflow/Sources/Agents/PhotosLibraryOpening.h"
#include "DuplicatesDetectionWorkflow/tests/AgentsTestSupport.h"
#include "FileServices/Sources/FileServicesError.h"

namespace quorin {
namespace {

using agentstest::ScriptedQuestions;
using Phase = PhotosLibraryOpening::RetryPhase;

// The opening's own steps, driven by hand on a virtual clock; answers arrive at once.
class PhotosLibraryOpeningTests : public ::testing::Test {
protected:
    // A null asking makes an opening with nobody to put the question to. The callback captures the
    // fixture, so the opening must not be updated after the fixture is gone.
    std::shared_ptr<PhotosLibraryOpening> makeOpening(std::shared_ptr<ScriptedQuestions> asking) {
        return std::make_shared<PhotosLibraryOpening>(
            FileUrl(std::filesystem::path("/home/u/Pictures/Photos Library.photoslibrary"), true), AppAgentAction::clean,
            [this] {
                ++continuationChecks;
                return goOn.load();
            },
            PhotosLibraryOpening::Environment{asking, clock, dispatch::immediateExecutor()});
    }

    std::shared_ptr<dispatch::VirtualClock> clock = std::make_shared<dispatch::VirtualClock>();
    std::shared_ptr<ScriptedQuestions> questions = std::make_shared<ScriptedQuestions>();
    std::atomic<bool> goOn{true};
    std::atomic<int> continuationChecks{0};
};

// The ten seconds to the next question count from the last question, not from the user's answer.
// The first is asked at 10 s and answered at 15 s, and the second comes at 20 s, not at 25 s.
TEST_F(PhotosLibraryOpeningTests, PhasesCycleThroughTryAgainAndQuestionsKeepTenSecondsApart) {
    enum class Step { update, tryAgain, skip };
    struct Case {
        const char* what;
        // Time added before the step, not time since the start: after the question at 10 s, the
        // advances 5, 4 and 1 lead to 20 s.
        int advanceSeconds;
        Step step;
        std::int64_t answer;  // of an update
        std::optional<Phase> phase;
        std::size_t questionsAsked;
        bool cancelled;
    } script[] = {
        {"at the start", 0, Step::update, 0, std::nullopt, 0, false},
        {"9 s in: too early", 9, Step::update, 0, std::nullopt, 0, false},
        {"10 s in: the question", 1, Step::update, 0, Phase::asked, 1, false},
        {"still showing", 5, Step::update, 0, Phase::asked, 1, false},
        {"the user tries again", 0, Step::tryAgain, 0, Phase::requested, 1, false},
        {"open again", 0, Step::update, 1, Phase::performing, 1, false},
        {"back to waiting", 0, Step::update, 0, std::nullopt, 1, false},
        {"9 s after the question", 4, Step::update, 0, std::nullopt, 1, false},
        {"10 s after the question", 1, Step::update, 0, Phase::asked, 2, false},
        {"the user skips", 0, Step::skip, 0, Phase::asked, 2, true},
        {"given up", 30, Step::update, -1, Phase::asked, 2, true},
    };
    auto opening = makeOpening(questions);
    for (const auto& c : script) {
        SCOPED_TRACE(c.what);
        clock->advance(std::chrono::seconds(c.advanceSeconds));
        switch (c.step) {
            case Step::update:
                EXPECT_EQ(opening->update(), c.answer);
                break;
            case Step::tryAgain:
                questions->answerLastRetry(RetryLibraryOpeningAnswer::tryAgain);
                break;
            case Step::skip:
                questions->answerLastRetry(RetryLibraryOpeningAnswer::skip);
                break;
        }
        EXPECT_EQ(opening->retryPhase(), c.phase);
        EXPECT_EQ(questions->retryQuestions(), c.questionsAsked);
        EXPECT_EQ(opening->isCancelRequested(), c.cancelled);
    }
    // The script makes nine updates. The last one follows the skip and returns -1 without calling
    // the callback, which leaves eight calls.
    EXPECT_EQ(continuationChecks.load(), 8) << "a noted cancel answers before asking the caller";
}

TEST_F(PhotosLibraryOpeningTests, ACallerThatStopsOrAQuestionNobodyAnswersGivesUp) {
    {
        SCOPED_TRACE("the caller stops");
        auto opening = makeOpening(questions);
        EXPECT_EQ(opening->update(), 0);
        goOn = false;
        EXPECT_EQ(opening->update(), -1);
        EXPECT_TRUE(opening->isCancelRequested());
        // The callback allows going on again, so the next -1 can only come from the cancel noted
        // before.
        goOn = true;
        EXPECT_EQ(opening->update(), -1) << "a cancel stays";
    }
    {
        SCOPED_TRACE("the question fails");
        auto opening = makeOpening(questions);
        clock->advance(std::chrono::seconds(10));
        EXPECT_EQ(opening->update(), 0);
        questions->failLastRetry();
        EXPECT_EQ(opening->update(), -1);
    }
    {
        SCOPED_TRACE("no frontend to ask");
        auto opening = makeOpening(nullptr);
        clock->advance(std::chrono::seconds(10));
        // Asking nobody does not fail within the same update: this one still answers 0, and the
        // next one gives up.
        EXPECT_EQ(opening->update(), 0);
        EXPECT_EQ(opening->update(), -1);
    }
}

TEST_F(PhotosLibraryOpeningTests, CompletionSettlesTheResultAndDismissesEveryQuestionShown) {
    for (const bool opened : {true, false}) {
        SCOPED_TRACE(opened);
        // Both passes share one questions object, so its count starts again from zero here.
        questions->dismissed = 0;
        auto opening = makeOpening(questions);
        clock->advance(std::chrono::seconds(10));
        EXPECT_EQ(opening->update(), 0);
        questions->answerLastRetry(RetryLibraryOpeningAnswer::tryAgain);
        EXPECT_EQ(opening->update(), 1);
        EXPECT_EQ(opening->update(), 0);
        clock->advance(std::chrono::seconds(10));
        EXPECT_EQ(opening->update(), 0);  // a second question, still showing
        // Trying again has not dismissed the first question. Completion therefore dismisses two:
        // the answered one and the one still showing.
        EXPECT_EQ(questions->dismissed.load(), 0);
        opening->complete(opened);
        EXPECT_EQ(questions->dismissed.load(), 2);
        const auto result = opening->result().result();
        ASSERT_TRUE(result);
        ASSERT_EQ(result->ok(), opened);
        if (!opened) { EXPECT_EQ(result->error(), makeError(FileServicesError::photosOpeningFailed)); }
    }
}

}  // namespace
}  // namespace quorin
