/*
 * Turns folder URLs into suggestions and gathers these into groups that are never empty. A single
 * suggestion starts with a request to the display provider and comes out null when no icon could
 * be read. A group starts one such request for each URL, waits for them together, drops the nulls
 * and passes the rest through make, which answers null when nothing is left. The home folder's
 * group goes the same way, but its future is kept in a static map under a mutex, so later callers
 * share it. Both classes expose their values to observers through static property tables.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanLocationSuggestion.h"

#include <map>
#include <mutex>

#include "platform/dispatch/FutureCombinators.h"
#include "platform/xdg/Directories.h"

namespace quorin {

ScanLocationSuggestion::ScanLocationSuggestion(FileUrl url, ScanLocationFilters filters, std::optional<QImage> image,
                                               std::optional<std::string> imageName, std::optional<std::string> name)
    : url_(std::move(url)),
      filters_(std::move(filters)),
      image_(std::move(image)),
      imageName_(std::move(imageName)),
      name_(std::move(name)) {}

// A failed read becomes a successful future that holds null, not a failed one, so fromURLs can
// drop that location and still use the others.
dispatch::Future<ScanLocationSuggestionPtr> ScanLocationSuggestion::fromURL(const FileUrl& url, const ScanLocationDisplayProvider& provider) {
    dispatch::Promise<ScanLocationSuggestionPtr> promise;
    // The callback may run after this call has returned, so it holds copies of the promise and the
    // URL; a captured reference to url could dangle by then.
    provider.displayValues(url).onComplete(dispatch::immediateExecutor(), [promise, url](const Result<ScanLocationDisplayValues>& read) {
        if (!read.ok() || !read.value().effectiveIcon) {
            promise.succeed(nullptr);
            return;
        }
        promise.succeed(std::make_shared<ScanLocationSuggestion>(url, ScanLocationFilters{}, read.value().effectiveIcon, std::nullopt,
                                                                 std::nullopt));
    });
    return promise.future();
}

std::optional<QImage> ScanLocationSuggestion::image() const {
    if (image_) return image_;
    // The named image is looked up at each call and not stored, so a later setImageName shows at
    // the next read. A suggestion made with an image of its own does not get this far.
    if (imageName_) return ScanLocationDisplayProvider::current()->namedImage(*imageName_);
    return std::nullopt;
}

void ScanLocationSuggestion::setImageName(std::optional<std::string> imageName) { assign(kImageNameKey, imageName_, std::move(imageName)); }

const kv::PropertyTable& ScanLocationSuggestion::table() {
    using S = ScanLocationSuggestion;
    // "image" is declared dependent on imageName because image() falls back on that name: whoever
    // observes the image hears of a new name too.
    static const auto t = kv::PropertyTableBuilder<S>(nullptr, kRuntimeName)
                              .computed<FileUrl>("url", [](const S& s) { return s.url(); })
                              .computed<ScanLocationFilters>("filters", [](const S& s) { return s.filters(); })
                              .computed<std::optional<QImage>>("image", [](const S& s) { return s.image(); })
                              .computed<std::optional<std::string>>(
                                  kImageNameKey, [](const S& s) { return s.imageName(); },
                                  [](S& s, std::optional<std::string> imageName) { s.setImageName(std::move(imageName)); })
                              .computed<std::optional<std::string>>("name", [](const S& s) { return s.name(); })
                              .dependent("image", {kImageNameKey})
                              .build();
    return t;
}

// Public because make_shared has to reach it; the private Key steers callers to make, whose check
// for an empty list is what lets presentationItem call front() without one.
ScanLocationSuggestionsGroup::ScanLocationSuggestionsGroup(Key, std::vector<ScanLocationSuggestionPtr> suggestions)
    : suggestions_(std::move(suggestions)) {}

std::vector<FileUrl> ScanLocationSuggestionsGroup::urls() const {
    std::vector<FileUrl> urls;
    urls.reserve(suggestions_.size());
    for (const auto& suggestion : suggestions_) urls.push_back(suggestion->url());
    return urls;
}

ScanLocationSuggestionsGroupPtr ScanLocationSuggestionsGroup::make(std::vector<ScanLocationSuggestionPtr> suggestions) {
    if (suggestions.empty()) return nullptr;
    return std::make_shared<ScanLocationSuggestionsGroup>(Key{}, std::move(suggestions));
}

dispatch::Future<ScanLocationSuggestionsGroupPtr> ScanLocationSuggestionsGroup::fromURLs(const std::vector<FileUrl>& urls,
                                                                                      const ScanLocationDisplayProvider& provider) {
    std::vector<dispatch::Future<ScanLocationSuggestionPtr>> reads;
    reads.reserve(urls.size());
    for (const auto& url : urls) reads.push_back(ScanLocationSuggestion::fromURL(url, provider));
    return dispatch::all(reads).map(dispatch::immediateExecutor(), [](const std::vector<ScanLocationSuggestionPtr>& made) {
        std::vector<ScanLocationSuggestionPtr> suggestions;
        // With three URLs of which the second gives no icon, the answers are A, null, C and the
        // group holds A and C. If all are null, make gets an empty list and the future yields
        // null.
        for (const auto& suggestion : made) {
            if (suggestion) suggestions.push_back(suggestion);
        }
        return make(std::move(suggestions));
    });
}

dispatch::Future<ScanLocationSuggestionsGroupPtr> ScanLocationSuggestionsGroup::homeFolderGroup(const ScanLocationDisplayProvider& provider) {
    static std::mutex lock;
    static std::map<std::filesystem::path, dispatch::Future<GroupPtr>> madeByHome;
    const auto home = xdg::Directories::current()->home();
    // Held over both the search and the insertion, so two threads asking at once cannot start two
    // reads for one home.
    std::lock_guard guard(lock);
    auto found = madeByHome.find(home);
    // The map keeps the future itself, so a caller arriving while the icon is still being read
    // waits for the same read. A null result is kept as well, and the provider passed with a later
    // call for the same home is not used.
    if (found == madeByHome.end()) found = madeByHome.emplace(home, fromURLs({FileUrl(home, true)}, provider)).first;
    return found->second;
}

const kv::PropertyTable& ScanLocationSuggestionsGroup::table() {
    using G = ScanLocationSuggestionsGroup;
    static const auto t = kv::PropertyTableBuilder<G>(nullptr, kRuntimeName)
                              .computed<std::vector<ScanLocationSuggestionPtr>>("suggestions", [](const G& g) { return g.suggestions(); })
                              .computed<ScanLocationSuggestionPtr>("presentationItem", [](const G& g) { return g.presentationItem(); })
                              .build();
    return t;
}

}  // namespace quorin
