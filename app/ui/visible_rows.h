#pragma once

#include <QList>

// The shown rows of a filtered list model: ascending indexes into the rows it has loaded. A model that
// uses it declares `friend struct VisibleRows;` so that the merge can make its begin/end calls.
struct VisibleRows {
    // Turns `visible` into `next` by removing and inserting runs of rows, so that a view keeps its
    // place and delegates instead of being rebuilt.
    template <typename Model> static void merge(Model &model, QList<int> &visible, const QList<int> &next)
    {
        int row = 0;
        int j = 0;
        while (row < visible.size() || j < next.size()) {
            if (row < visible.size() && (j == next.size() || visible.at(row) < next.at(j))) {
                int end = row;
                while (end < visible.size() && (j == next.size() || visible.at(end) < next.at(j)))
                    ++end;
                model.beginRemoveRows({}, row, end - 1);
                visible.remove(row, end - row);
                model.endRemoveRows();
            } else if (row == visible.size() || next.at(j) < visible.at(row)) {
                int end = j;
                while (end < next.size() && (row == visible.size() || next.at(end) < visible.at(row)))
                    ++end;
                model.beginInsertRows({}, row, row + (end - j) - 1);
                for (int k = j; k < end; ++k)
                    visible.insert(row + (k - j), next.at(k));
                model.endInsertRows();
                row += end - j;
                j = end;
            } else {
                ++row;
                ++j;
            }
        }
    }
};
