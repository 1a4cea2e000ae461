/*
 * Feeds a table view from a bounded deque of note rows. A logged note is passed to the main queue,
 * turned into an item there and appended between the model's begin and end calls; data then reads
 * the items back by column. Row 0 is the oldest note kept.
 */
#include "AnalyticsTracking/Sources/Debug/AnalyticsNotesLoggerForOSX.h"

#include <QDateTime>

#include "AnalyticsTracking/Sources/Notes/BaseAnalyticsNote.h"
#include "AnalyticsTracking/Sources/Notes/TimingAnalyticsNote.h"
#include "base/Sources/GCD+Extensions.h"

namespace quorin {

std::shared_ptr<AnalyticsNotesLoggerForOSX> AnalyticsNotesLoggerForOSX::make() {
    return std::shared_ptr<AnalyticsNotesLoggerForOSX>(new AnalyticsNotesLoggerForOSX());
}

void AnalyticsNotesLoggerForOSX::logEvent(const std::shared_ptr<const BaseAnalyticsNote>& note) {
    if (!note) return;
    // The lambda shares ownership of the note but holds the logger weakly, so a queued note does
    // not keep the logger alive. The weak reference works only because make() puts the logger in a
    // shared_ptr.
    TZExecuteOnMainQueue([weak = weak_from_this(), note] {
        if (auto logger = weak.lock()) logger->append(AnalyticsNotesLoggerItem::build(*note));
    });
}

void AnalyticsNotesLoggerForOSX::append(AnalyticsNotesLoggerItem item) {
    // Removal and insertion are announced as two changes, since Qt needs a begin/end pair around
    // each. With 10000 rows, row 0 goes, 9999 remain, and the new item is inserted as row 9999.
    if (items_.size() >= kMaximumItems) {
        beginRemoveRows(QModelIndex(), 0, 0);
        items_.pop_front();
        endRemoveRows();
    }
    const int row = static_cast<int>(items_.size());
    beginInsertRows(QModelIndex(), row, row);
    items_.push_back(std::move(item));
    endInsertRows();
}

int AnalyticsNotesLoggerForOSX::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and the cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int AnalyticsNotesLoggerForOSX::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnCount_;
}

QVariant AnalyticsNotesLoggerForOSX::data(const QModelIndex& index, int role) const {
    // A negative row needs no test of its own: isValid() already requires row and column to be at
    // least 0.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
    const auto& item = items_[static_cast<std::size_t>(index.row())];
    const auto text = [](const std::string& value) { return QString::fromStdString(value); };
    switch (index.column()) {
        case hitTypeColumn: return text(item.hitType);
        case dateColumn: {
            const auto milliseconds =
                std::chrono::duration_cast<std::chrono::milliseconds>(item.date.time_since_epoch()).count();
            // Without a time zone argument the date is shown in local time.
            return QDateTime::fromMSecsSinceEpoch(milliseconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        case screenNameColumn: return text(item.screenName);
        case categoryColumn: return text(item.category);
        case eventActionColumn: return text(item.eventAction);
        case eventLabelColumn: return text(item.eventLabel);
        case eventValueColumn:
            // An empty QVariant leaves the cell blank, which keeps a missing value apart from a
            // real 0.
            return item.eventValue ? QVariant(static_cast<qlonglong>(*item.eventValue)) : QVariant();
        case timingVariableColumn: return text(item.timingVariable);
        case timingLabelColumn: return text(item.timingLabel);
        case timingTimingColumn:
            return item.timingTiming ? QVariant(text(shortestDecimalText(*item.timingTiming))) : QVariant();
        case screenSegueColumn: return text(item.screenSegue);
        case customColumn: return text(item.custom);
        case deliveryColumn: return text(item.delivery);
        default: return {};
    }
}

QVariant AnalyticsNotesLoggerForOSX::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    // Indexed by Column, so titles must follow the enum's order. The array is sized by
    // columnCount_: a title left out still compiles and leaves a null entry at the end.
    static const char* const kTitles[columnCount_] = {"Type",   "Date",   "Screen", "Category",        "Action",
                                                       "Label",  "Value",  "Timing Variable", "Timing Label",
                                                       "Timing", "Segue",  "Custom", "Delivery"};
    if (section < 0 || section >= columnCount_) return {};
    return QString::fromLatin1(kTitles[section]);
}

}  // namespace quorin
