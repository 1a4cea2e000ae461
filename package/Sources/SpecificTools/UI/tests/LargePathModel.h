#pragma once
// A list model of many copies' locations for tests and benchmarks of painted path rows: each
// row's path is made when the row is asked for (nothing is held per row), under kCellsRole as the
// path's bytes; every seventh name is not UTF-8.

#include <QAbstractListModel>
#include <QByteArray>

#include <string>

#include "SpecificTools/UI/PathControl/PathComponentCell.h"

namespace quorin::uitest {

class LargePathModel final : public QAbstractListModel {
public:
    static constexpr int kCellsRole = Qt::UserRole + 1;

    explicit LargePathModel(int rows = 100'000, QObject* parent = nullptr) : QAbstractListModel(parent), rows_(rows) {}

    static std::string pathOf(int row) {
        std::string path = "/Volumes/Archive/" + std::to_string(2000 + row / 10'000) + "/batch-" + std::to_string(row / 100);
        path += row % 7 == 3 ? "/caf\xE9-" : "/photo-";
        return path + std::to_string(row) + ".jpg";
    }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const std::string path = pathOf(index.row());
        if (role == kCellsRole) return QByteArray(path.data(), qsizetype(path.size()));
        if (role == Qt::AccessibleTextRole) return displayedPath(pathComponentCells(std::filesystem::path(path), false));
        return {};
    }

private:
    int rows_;
};

}  // namespace quorin::uitest
