#pragma once

#include "platform/data/DataSet.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QStringList>

#include <functional>
#include <optional>

namespace velna::ui {

// A grid's view of an in-memory data set: rows in the set's order, columns
// bound by position to fields (by default one per field, in field order), every
// value shown through the report layer's one format routine, so a grid shows a
// number or a date exactly as a printed report does. The view cannot sort the
// rows; whoever owns the set orders them where it is made. Nothing is editable
// except an optional check column, whose ticks are written into the data set
// in memory as 1 and 0.
class DataSetModel : public QAbstractTableModel {
  public:
    // The text colour of a row, or none for the view's own.
    using RowTextColour = std::function<std::optional<QColor>(int row)>;

    explicit DataSetModel(QObject* parent = nullptr);

    // Shows `set`, which the caller keeps alive; nullptr shows a closed data
    // set (no rows). Call again whenever the set was replaced or reopened.
    void setDataSet(data::DataSet* set);
    data::DataSet* dataSet() const { return set_; }

    // Binds column i to field names[i] (compared without regard to case); an
    // empty name, or one the set does not have, leaves the column empty. An
    // empty list goes back to one column per field.
    void setColumnFields(const QStringList& names);
    // The field a column shows, -1 for none.
    int fieldOfColumn(int column) const;
    // A header text of the column's own instead of its field's name.
    void setHeaderText(int column, const QString& text);

    // The column shown as a check box ("1" ticked, anything else not), -1 for none.
    void setCheckColumn(int column);
    int checkColumn() const { return checkColumn_; }

    void setRowTextColour(RowTextColour colour);

    // What a cell shows: the formatted value, empty for an unbound column.
    QString displayText(int row, int column) const;
    // Writes `value` into the row's field of the data set (in memory, never the
    // database) and shows it; the set's current record stays where it was.
    void setValueAt(int row, int column, const QVariant& value);
    // The same for a field of the set, shown in a column or not.
    void setFieldValue(int row, int field, const QVariant& value);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    void bind();

    data::DataSet* set_ = nullptr;
    QStringList names_;
    std::vector<int> fields_;  // field index of each column, -1 for none
    QHash<int, QString> headers_;
    int checkColumn_ = -1;
    RowTextColour rowColour_;
};

}  // namespace velna::ui
