#pragma once
// The facts of one file as a list of labelled lines (the model of a facts panel): every line has a
// title, a priority the producer orders by, whether it shows only in developer mode, and whether
// it has anything to show at all. Lines never change once made. The panel draws a row for a line
// whose kind has a row builder in the window's registry, or that builds its own row
// (SpecificationsViewItemSectionBuilder); the row views belong to the window layer, so nothing
// here depends on a widget toolkit.
//
// | kind                                         | has something to show when                      |
// | StringRepresentingSpecificationsItem         | the formatter writes a non-empty text; without  |
// |                                              | a formatter or its text, the value is a         |
// |                                              | non-empty text                                  |
// | PathComponentsRepresentingSpecificationsItem | always                                          |
// | URLRepresentingSpecificationsItem            | always                                          |
// | LevelRepresentingSpecificationsItem          | the level is above 0                            |
// | LabelsRepresentingSpecificationsItem         | it has a label (title "", priority 0, shown in  |
// |                                              | every mode)                                     |

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SpecificTools/Sources/Specifications/SpecificationLabel.h"
#include "SpecificTools/Sources/Specifications/SpecificationValue.h"
#include "base/Sources/FileUrl.h"
#include "platform/kv/Object.h"

namespace quorin {

class SpecificationsItem {
public:
    virtual ~SpecificationsItem() = default;

    const std::string& title() const { return title_; }
    std::int64_t priority() const { return priority_; }
    bool isDeveloperModeOnly() const { return isDeveloperModeOnly_; }
    virtual bool hasSufficientData() const = 0;

protected:
    SpecificationsItem(std::string title, std::int64_t priority, bool isDeveloperModeOnly)
        : title_(std::move(title)), priority_(priority), isDeveloperModeOnly_(isDeveloperModeOnly) {}

private:
    std::string title_;
    std::int64_t priority_;
    bool isDeveloperModeOnly_;
};

using SpecificationsItemPtr = std::shared_ptr<const SpecificationsItem>;

class StringRepresentingSpecificationsItem final : public SpecificationsItem {
public:
    StringRepresentingSpecificationsItem(std::string title, SpecificationValue representedObject,
                                         std::shared_ptr<const ValueFormatter> formatter, std::int64_t priority,
                                         bool isDeveloperModeOnly);

    const SpecificationValue& representedObject() const { return representedObject_; }
    const std::shared_ptr<const ValueFormatter>& formatter() const { return formatter_; }
    // The formatter's text; without a formatter or its text, the value when it is a text.
    std::optional<std::string> text() const;
    bool hasSufficientData() const override;

private:
    SpecificationValue representedObject_;
    std::shared_ptr<const ValueFormatter> formatter_;
};

class PathComponentsRepresentingSpecificationsItem final : public SpecificationsItem {
public:
    // The elements a path control draws, one cell each.
    using PathElements = std::vector<std::shared_ptr<const kv::Object>>;

    PathComponentsRepresentingSpecificationsItem(std::string title, std::int64_t priority, PathElements pathComponents,
                                                 std::optional<FileUrl> URLToReveal, bool isDeveloperModeOnly);

    const PathElements& pathComponents() const { return pathComponents_; }
    const std::optional<FileUrl>& URLToReveal() const { return URLToReveal_; }
    bool hasSufficientData() const override { return true; }

private:
    PathElements pathComponents_;
    std::optional<FileUrl> URLToReveal_;
};

class URLRepresentingSpecificationsItem final : public SpecificationsItem {
public:
    URLRepresentingSpecificationsItem(std::string title, std::int64_t priority, FileUrl url, bool isDeveloperModeOnly);

    const FileUrl& url() const { return url_; }
    bool hasSufficientData() const override { return true; }

private:
    FileUrl url_;
};

class LevelRepresentingSpecificationsItem final : public SpecificationsItem {
public:
    // `level` is a fraction of the full level.
    LevelRepresentingSpecificationsItem(std::string title, float level, std::int64_t priority, bool isDeveloperModeOnly);

    float level() const { return level_; }
    bool hasSufficientData() const override { return level_ > 0; }

private:
    float level_;
};

class LabelsRepresentingSpecificationsItem final : public SpecificationsItem {
public:
    explicit LabelsRepresentingSpecificationsItem(std::vector<SpecificationLabel> labels);

    const std::vector<SpecificationLabel>& labels() const { return labels_; }
    bool hasSufficientData() const override { return !labels_.empty(); }

private:
    std::vector<SpecificationLabel> labels_;
};

// The ordered lines handed to a facts panel.
class Specifications {
public:
    explicit Specifications(std::vector<SpecificationsItemPtr> items) : items_(std::move(items)) {}

    const std::vector<SpecificationsItemPtr>& items() const { return items_; }
    void setItems(std::vector<SpecificationsItemPtr> items) { items_ = std::move(items); }

private:
    std::vector<SpecificationsItemPtr> items_;
};

using SpecificationsPtr = std::shared_ptr<Specifications>;

// One row of a facts panel, made by the window layer (SpecificTools/UI/Specifications).
class SpecificationsItemSection;

// Adopted by the line kinds that draw their own row; a line that does not adopt it gets no row.
class SpecificationsViewItemSectionBuilder {
public:
    virtual ~SpecificationsViewItemSectionBuilder() = default;
    virtual std::shared_ptr<SpecificationsItemSection> buildSection() const = 0;
};

}  // namespace quorin
