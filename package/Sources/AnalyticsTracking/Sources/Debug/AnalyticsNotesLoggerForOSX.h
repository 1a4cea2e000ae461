#pragma once
// AnalyticsNotesLoggerForOSX: the notes logger of debug builds. Keeps one row per note the tracker
// handles, newest last, for the debug window's table. Notes arrive from any thread; the list
// changes only on the main thread (TZExecuteOnMainQueue), so views see every change there. At most
// kMaximumItems rows are kept: the oldest goes when a new one comes.
//
// Hold it by shared_ptr: a note posted from another thread is dropped when the logger is gone.

#include <cstddef>
#include <deque>
#include <memory>

#include <QAbstractTableModel>

#include "AnalyticsTracking/Sources/Debug/AnalyticsNotesLoggerItem.h"
#include "AnalyticsTracking/Sources/Tracker/AnalyticsNotesLogger.h"

namespace quorin {

class AnalyticsNotesLoggerForOSX final : public QAbstractTableModel,
                                         public AnalyticsNotesLogger,
                                         public std::enable_shared_from_this<AnalyticsNotesLoggerForOSX> {
public:
    static constexpr std::size_t kMaximumItems = 10000;

    enum Column {
        hitTypeColumn,
        dateColumn,
        screenNameColumn,
        categoryColumn,
        eventActionColumn,
        eventLabelColumn,
        eventValueColumn,
        timingVariableColumn,
        timingLabelColumn,
        timingTimingColumn,
        screenSegueColumn,
        customColumn,
        deliveryColumn,
        columnCount_
    };

    static std::shared_ptr<AnalyticsNotesLoggerForOSX> make();

    void logEvent(const std::shared_ptr<const BaseAnalyticsNote>& note) override;

    const std::deque<AnalyticsNotesLoggerItem>& items() const { return items_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    AnalyticsNotesLoggerForOSX() = default;
    void append(AnalyticsNotesLoggerItem item);

    std::deque<AnalyticsNotesLoggerItem> items_;
};

}  // namespace quorin
