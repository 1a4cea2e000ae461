/*
 * Builds the lines of a facts panel and decides whether a text line has something to show.
 * Constructors pass title, priority and mode to the shared base and move their own value into
 * place. For text lines, text and hasSufficientData ask the formatter anew on each call and fall
 * back in the same order, so a change to one needs the same change in the other.
 */
#include "SpecificTools/Sources/Specifications/SpecificationsItem.h"

namespace quorin {

StringRepresentingSpecificationsItem::StringRepresentingSpecificationsItem(std::string title, SpecificationValue representedObject,
                                                                           std::shared_ptr<const ValueFormatter> formatter,
                                                                           std::int64_t priority, bool isDeveloperModeOnly)
    : SpecificationsItem(std::move(title), priority, isDeveloperModeOnly),
      representedObject_(std::move(representedObject)),
      formatter_(std::move(formatter)) {}

// A null formatter is allowed. The number 42 without one gives no text, since only a string value
// can stand for itself.
std::optional<std::string> StringRepresentingSpecificationsItem::text() const {
    if (formatter_) {
        if (auto written = formatter_->text(representedObject_)) return written;
    }
    if (const auto* plain = std::get_if<std::string>(&representedObject_)) return *plain;
    return std::nullopt;
}

bool StringRepresentingSpecificationsItem::hasSufficientData() const {
    // A formatter's empty text hides the line even when the value itself is a non-empty text.
    if (formatter_) {
        if (auto written = formatter_->text(representedObject_)) return !written->empty();
    }
    // Reached without a formatter or when it gave none. For the value "abc", a formatter giving
    // none leaves the line visible as "abc", while one giving an empty text hides it.
    const auto* plain = std::get_if<std::string>(&representedObject_);
    return plain && !plain->empty();
}

PathComponentsRepresentingSpecificationsItem::PathComponentsRepresentingSpecificationsItem(std::string title, std::int64_t priority,
                                                                                           PathElements pathComponents,
                                                                                           std::optional<FileUrl> URLToReveal,
                                                                                           bool isDeveloperModeOnly)
    : SpecificationsItem(std::move(title), priority, isDeveloperModeOnly),
      pathComponents_(std::move(pathComponents)),
      URLToReveal_(std::move(URLToReveal)) {}

URLRepresentingSpecificationsItem::URLRepresentingSpecificationsItem(std::string title, std::int64_t priority, FileUrl url,
                                                                     bool isDeveloperModeOnly)
    : SpecificationsItem(std::move(title), priority, isDeveloperModeOnly), url_(std::move(url)) {}

// The level is kept as given, without clamping: 0.01 shows the line, while 0, a negative number or
// NaN hides it.
LevelRepresentingSpecificationsItem::LevelRepresentingSpecificationsItem(std::string title, float level, std::int64_t priority,
                                                                         bool isDeveloperModeOnly)
    : SpecificationsItem(std::move(title), priority, isDeveloperModeOnly), level_(level) {}

// The base gets fixed values because this kind takes only labels; an empty list is accepted and
// merely hides the line.
LabelsRepresentingSpecificationsItem::LabelsRepresentingSpecificationsItem(std::vector<SpecificationLabel> labels)
    : SpecificationsItem(std::string(), 0, false), labels_(std::move(labels)) {}

}  // namespace quorin
