/*
 * Checks that answers arriving in any order are handed out in the order their requests were made.
 * Each request gets a number, an answer arrives under that number, and it can be taken once every
 * earlier answer has been taken. The table test drives this through a helper that turns each
 * arrival into a line of text, so a whole run compares as a list of strings. The other tests
 * follow the outstanding count and what becomes of answers after their requests are given up.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Results/AnswersInRequestOrder.h"

namespace {

using quorin::AnswersInRequestOrder;

// Makes `requests` requests, lets their answers come in `arrivalOrder` and takes every answer as
// soon as it may be taken. Each step's record: the request answered, whether its answer was the
// one waited for, then the answers taken after it.
std::vector<std::string> deliver(std::uint64_t requests, const std::vector<std::uint64_t>& arrivalOrder) {
    AnswersInRequestOrder<std::string> answers;
    // Numbers start at 0 and rise by one, which lets the cases name requests by plain index.
    for (std::uint64_t r = 0; r < requests; ++r) EXPECT_EQ(answers.request(), r);
    std::vector<std::string> steps;
    for (const std::uint64_t request : arrivalOrder) {
        // One arrival can release several answers: with 1 already in, the arrival of 0 yields "0
        // waited for: answer 0 answer 1", while 1 alone had yielded just "1:".
        std::string step = std::to_string(request) + (answers.arrive(request, "answer " + std::to_string(request)) ? " waited for:" : ":");
        while (answers.nextArrived()) step += " " + answers.takeNext();
        steps.push_back(step);
    }
    // Holds only if arrivalOrder names each request exactly once.
    EXPECT_EQ(answers.outstanding(), 0u) << "every answer was taken";
    return steps;
}

TEST(AnswersInRequestOrder, AnswersAreTakenInTheOrderOfTheirRequestsHoweverTheyCome) {
    struct Case {
        const char* name;
        std::uint64_t requests;
        std::vector<std::uint64_t> arrivalOrder;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"in order", 3, {0, 1, 2}, {"0 waited for: answer 0", "1 waited for: answer 1", "2 waited for: answer 2"}},
        {"the second before the first", 3, {1, 0, 2}, {"1:", "0 waited for: answer 0 answer 1", "2 waited for: answer 2"}},
        {"backwards", 3, {2, 1, 0}, {"2:", "1:", "0 waited for: answer 0 answer 1 answer 2"}},
        {"two queues taking turns, the second faster", 4, {1, 0, 3, 2},
         {"1:", "0 waited for: answer 0 answer 1", "3:", "2 waited for: answer 2 answer 3"}},
        {"the first last", 4, {1, 2, 3, 0}, {"1:", "2:", "3:", "0 waited for: answer 0 answer 1 answer 2 answer 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(deliver(c.requests, c.arrivalOrder), c.steps);
    }
}

TEST(AnswersInRequestOrder, CountsTheRequestsWhoseAnswersWereNotTakenYet) {
    AnswersInRequestOrder<int> answers;
    EXPECT_EQ(answers.outstanding(), 0u);
    EXPECT_FALSE(answers.nextArrived()) << "nothing was asked";
    const auto first = answers.request();
    const auto second = answers.request();
    EXPECT_EQ(answers.outstanding(), 2u);
    EXPECT_FALSE(answers.arrive(second, 2));
    EXPECT_FALSE(answers.nextArrived()) << "the first answer is still to come";
    EXPECT_EQ(answers.outstanding(), 2u) << "an answer waiting to be taken is still outstanding";
    EXPECT_TRUE(answers.arrive(first, 1));
    EXPECT_EQ(answers.takeNext(), 1);
    EXPECT_EQ(answers.outstanding(), 1u);
    // This answer came before the first one and needs no further arrival to be taken.
    EXPECT_EQ(answers.takeNext(), 2);
    EXPECT_EQ(answers.outstanding(), 0u);
    EXPECT_EQ(answers.request(), 2u) << "numbers go on from the last request";
}

TEST(AnswersInRequestOrder, AnswersToRequestsGivenUpAreLetGoOf) {
    AnswersInRequestOrder<std::shared_ptr<int>> answers;
    for (int r = 0; r < 3; ++r) answers.request();
    auto waiting = std::make_shared<int>(1);
    std::weak_ptr<int> waitingWatch = waiting;
    // Moved in, since a strong pointer left here would keep the watch from expiring.
    EXPECT_FALSE(answers.arrive(1, std::move(waiting)));
    answers.giveUpOutstanding();
    EXPECT_TRUE(waitingWatch.expired()) << "an answer waiting is let go of at once";
    EXPECT_EQ(answers.outstanding(), 0u);

    auto late = std::make_shared<int>(0);
    std::weak_ptr<int> lateWatch = late;
    EXPECT_FALSE(answers.arrive(0, std::move(late))) << "an answer to a request given up is not waited for";
    EXPECT_TRUE(lateWatch.expired()) << "and is let go of as it comes";
    EXPECT_FALSE(answers.nextArrived());

    // Request 2 never got an answer, yet it doesn't hold up request 3: giving up moves the awaited
    // number past all earlier requests without reusing their numbers.
    const auto next = answers.request();
    EXPECT_EQ(next, 3u);
    EXPECT_TRUE(answers.arrive(next, std::make_shared<int>(3))) << "a request made after is answered as ever";
    EXPECT_EQ(*answers.takeNext(), 3);
}

}  // namespace
