/*
 * Presents a data set to Qt's views through a table of field indexes, one per column. The
 * requested field names outlive the set, and bind() resolves them again whenever the set or the
 * names change. Reads go from a column through that table to the record's formatted text. A tick
 * travels the other way, from setData() through setValueAt() to setFieldValue(), which edits the
 * record and then signals the views. The set is borrowed, and its current record is moved only for
 * the length of a write.
 */
#include "platform/ui/DataSetModel.h"

#include "platform/data/Errors.h"
#include "platform/report/Format.h"
#include "platform/ui/Application.h"
#include "platform/ui/Guard.h"

namespace velna::ui {

DataSetModel::DataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

void DataSetModel::setDataSet(data::DataSet* set) {
    // Rows and columns may both change, so the whole change sits inside a model reset, which makes
    // views drop the indexes they hold.
    beginResetModel();
    set_ = set;
    bind();
    endResetModel();
}

void DataSetModel::setColumnFields(const QStringList& names) {
    beginResetModel();
    names_ = names;
    // Header texts are keyed by column position and would end up over other fields, so they are
    // dropped here; set them after the column fields. A change of data set keeps them.
    headers_.clear();
    bind();
    endResetModel();
}

// Names "A", "", "B" with A as field 0 and B as field 3 give 0, -1, 3. With names given, a closed
// set still has its columns, all unbound; without names it has none.
void DataSetModel::bind() {
    fields_.clear();
    if (names_.isEmpty()) {
        const int count = set_ ? set_->fieldCount() : 0;
        for (int i = 0; i < count; ++i) {
            fields_.push_back(i);
        }
        return;
    }
    for (const QString& name : names_) {
        fields_.push_back(set_ && !name.isEmpty() ? set_->fieldIndex(name) : -1);
    }
}

int DataSetModel::fieldOfColumn(int column) const {
    if (column < 0 || column >= static_cast<int>(fields_.size())) {
        return -1;
    }
    return fields_[static_cast<size_t>(column)];
}

void DataSetModel::setHeaderText(int column, const QString& text) {
    headers_.insert(column, text);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void DataSetModel::setCheckColumn(int column) {
    beginResetModel();
    checkColumn_ = column;
    endResetModel();
}

void DataSetModel::setRowTextColour(RowTextColour colour) {
    rowColour_ = std::move(colour);
    // With no rows there is no valid index to signal a change for.
    if (rowCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::ForegroundRole});
    }
}

QString DataSetModel::displayText(int row, int column) const {
    const int field = fieldOfColumn(column);
    if (!set_ || field < 0 || row < 0 || row >= set_->recordCount()) {
        return {};
    }
    return report::formatValue(set_->valueAt(row, field), {}, formatSettings());
}

void DataSetModel::setValueAt(int row, int column, const QVariant& value) {
    const int field = fieldOfColumn(column);
    if (field < 0) {
        throw data::DataError(QStringLiteral("Column %1 shows no field").arg(column));
    }
    setFieldValue(row, field, value);
}

void DataSetModel::setFieldValue(int row, int field, const QVariant& value) {
    if (!set_) {
        throw data::DataError(QStringLiteral("The data set is closed"));
    }
    const int current = set_->recNo();
    // Model rows count from 0 and the set's records from 1, so row 0 is record 1.
    set_->moveTo(row + 1);
    try {
        set_->edit();
        set_->setValue(field, value);
        set_->post();
    } catch (...) {
        // A refused value must not leave the record in edit state: the edit is cancelled while its
        // record is still current, the earlier position is restored, and the caller gets the same
        // exception.
        set_->cancel();
        set_->moveTo(current);
        throw;
    }
    set_->moveTo(current);
    // Signals the whole row, because the field may be shown in several columns or in none, and a
    // row's text colour may depend on it. By now the current record is back in place, so a slot
    // connected to the signal finds it unchanged.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() || !set_ ? 0 : set_->recordCount();
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(fields_.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const bool check = index.column() == checkColumn_;
    switch (role) {
        case Qt::DisplayRole:
            // The check column gives no text, or its 1 or 0 would be drawn beside the box.
            return check ? QVariant() : QVariant(displayText(index.row(), index.column()));
        case Qt::CheckStateRole:
            if (!check) {
                return {};
            }
            // Compares the formatted text, not the raw value, so an empty or unbound cell shows as
            // not ticked.
            return displayText(index.row(), index.column()) == QLatin1String("1") ? Qt::Checked
                                                                                  : Qt::Unchecked;
        case Qt::ForegroundRole:
            if (rowColour_) {
                // Asked afresh on each request for the colour, so the function should be quick;
                // without a colour the view uses its own.
                if (const std::optional<QColor> colour = rowColour_(index.row())) {
                    return *colour;
                }
            }
            return {};
        case Qt::TextAlignmentRole: {
            if (check) {
                return Qt::AlignCenter;
            }
            // numbers line up on their last digit, as in the printed report
            const int field = fieldOfColumn(index.column());
            if (set_ && field >= 0) {
                switch (set_->fieldDef(field).type) {
                    case data::FieldType::String:
                    case data::FieldType::DateTime:
                    case data::FieldType::Blob:
                    case data::FieldType::Boolean:
                        break;
                    // Every type not listed above counts as a number, so a new field type is
                    // right-aligned until it is named there.
                    default:
                        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
                }
            }
            return {};
        }
        default:
            return {};
    }
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != checkColumn_ || role != Qt::CheckStateRole) {
        return false;
    }
    // A partly checked state is not Qt::Checked and is stored as 0.
    const bool ticked = value.toInt() == Qt::Checked;
    // called from the view's own event handling, which no exception may cross
    return guarded(nullptr, [&] { setValueAt(index.row(), index.column(), ticked ? 1 : 0); });
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        return {};  // rows have no titles
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    // An entry wins even when its text is empty, which is how a column can be given a blank title.
    if (const auto it = headers_.constFind(section); it != headers_.constEnd()) {
        return it.value();
    }
    const int field = fieldOfColumn(section);
    return set_ && field >= 0 ? set_->fieldDef(field).name : QString();
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // A check column bound to no field cannot be ticked, as setValueAt() would throw for it.
    if (index.column() == checkColumn_ && fieldOfColumn(index.column()) >= 0) {
        f |= Qt::ItemIsUserCheckable;
    }
    return f;
}

}  // namespace velna::ui
