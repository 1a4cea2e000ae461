#pragma once
// Answers to numbered requests that may come in any order, taken in the order the requests were
// made: each once every one before it was taken. Requests answered by more than one queue at once
// are handed on as if one queue had answered them all. Used on one thread.

#include <cstdint>
#include <map>
#include <utility>

namespace quorin {

template <typename Answer>
class AnswersInRequestOrder {
public:
    // The number of a new request: 0 for the first, then counting up.
    std::uint64_t request() { return requested_++; }
    // Requests made whose answer was not taken yet, come or not.
    std::uint64_t outstanding() const { return requested_ - taken_; }

    // Keeps the answer to `request`; true when it is the one to take next, which was waited for.
    // The answer to a request given up is let go of.
    bool arrive(std::uint64_t request, Answer answer) {
        if (request < taken_) return false;
        waiting_.emplace(request, std::move(answer));
        return request == taken_;
    }
    bool nextArrived() const { return !waiting_.empty() && waiting_.begin()->first == taken_; }
    // The answer to the oldest request not taken yet; only once nextArrived().
    Answer takeNext() {
        auto answer = std::move(waiting_.extract(waiting_.begin()).mapped());
        ++taken_;
        return answer;
    }
    // Gives up every request outstanding: the answers waiting are let go of now, the others as
    // they come.
    void giveUpOutstanding() {
        waiting_.clear();
        taken_ = requested_;
    }

private:
    std::uint64_t requested_ = 0;
    std::uint64_t taken_ = 0;
    std::map<std::uint64_t, Answer> waiting_;
};

}  // namespace quorin
