#pragma once
// A copy as the ordering of a group sees it, and a logger that keeps its entries.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QLocale>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/OrderableDuplicate.h"
#include "SpecificTools/Sources/Logging/Logger.h"

namespace quorin::orderingtest {

class FakeCopy final : public OrderableDuplicate {
public:
    // Without a path the key stays empty, which gives the ordering a copy that has no path to
    // compare.
    FakeCopy(std::string label, const std::optional<std::string>& path, std::optional<std::int64_t> chain = std::nullopt)
        : label(std::move(label)),
          key(path ? std::optional<PathOrderKey>(PathOrderKey(std::filesystem::path(*path))) : std::nullopt),
          chain(chain) {}

    const std::optional<PathOrderKey>& pathOrderKey() const override { return key; }
    std::optional<DuplicateFactor> orderingFactor(EquivalenceDifference difference) const override {
        // Searched in the order added, so if one difference is stored twice the first factor wins.
        for (const auto& [stored, factor] : factors) {
            if (stored == difference) return factor;
        }
        return std::nullopt;
    }
    std::optional<std::int64_t> hardlinkedGroupID() const override { return chain; }
    void setInEquivalencePosition(InEquivalencePosition newPosition) override { position = newPosition; }

    // Stored as given, also under a difference of another kind (a damaged store).
    FakeCopy& with(EquivalenceDifference difference, DuplicateFactor factor) {
        factors.emplace_back(difference, std::move(factor));
        // Returning the copy itself lets calls to with() be chained.
        return *this;
    }

    std::string label;
    std::optional<PathOrderKey> key;
    std::optional<std::int64_t> chain;
    std::vector<std::pair<EquivalenceDifference, DuplicateFactor>> factors;
    InEquivalencePosition position = InEquivalencePosition::none;
};

template <typename Pointer>
std::vector<std::string> labelsOf(const std::vector<Pointer>& copies) {
    std::vector<std::string> labels;
    for (const auto& copy : copies) labels.push_back(copy->label);
    return labels;
}

// Pins the default locale, which the text comparisons follow, for one test.
class PinnedLocale {
public:
    // The current default is saved in the initializer, before the body replaces it.
    explicit PinnedLocale(const QLocale& locale) : previous_(QLocale()) { QLocale::setDefault(locale); }
    ~PinnedLocale() { QLocale::setDefault(previous_); }
    // A copy would restore the old default a second time, possibly while another locale is pinned.
    PinnedLocale(const PinnedLocale&) = delete;
    PinnedLocale& operator=(const PinnedLocale&) = delete;

private:
    QLocale previous_;
};

inline QLocale americanEnglish() { return QLocale(QLocale::English, QLocale::UnitedStates); }

// A logger that writes no file and keeps its entries for the test.
class KeptLogEntries {
public:
    KeptLogEntries()
        : logger_(Logger::Options{std::nullopt, [] { return std::chrono::system_clock::now(); },
                                  [this](std::string_view text) {
                                      // Takes the same mutex as entries(), so a reader does not
                                      // see the vector while it grows.
                                      std::lock_guard lock(mutex_);
                                      entries_.emplace_back(text);
                                  }}) {}
    Logger& logger() { return logger_; }
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
    // Declared last, so it is destroyed first: its callback uses the mutex and the entries, which
    // must still exist while the logger does.
    Logger logger_;
};

}  // namespace quorin::orderingtest
