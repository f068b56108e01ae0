#pragma once

#include "Types.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <vector>

namespace velna::data {

// A named statement parameter: a data type and a value, or null. A null keeps
// its type; a parameter of unknown type takes the type of the value it is given.
class Param {
  public:
    explicit Param(QString name = {}) : name_(std::move(name)) {}

    const QString& name() const { return name_; }
    ParamType dataType() const { return type_; }
    const QVariant& value() const { return value_; }
    bool isNull() const { return value_.isNull(); }
    // A parameter can be sent once it has a value or at least a type.
    bool isBound() const { return type_ != ParamType::Unknown || !value_.isNull(); }

    // Changing the type keeps a value that converts to it, otherwise nulls it.
    void setDataType(ParamType type);
    void setAsFloat(double v);
    void setAsInteger(qint64 v);
    void setAsString(const QString& v);
    void setAsDate(const QDate& v);
    void setAsDateTime(const QDateTime& v);
    void setAsBlob(const QByteArray& v);
    // A value of any supported Qt type; an invalid or null variant clears.
    void setValue(const QVariant& v);
    // Null, keeping the type.
    void clear();

    // The type the value goes to the backend as: the declared type, else the
    // one the value implies.
    ParamType effectiveType() const;

  private:
    QString name_;
    ParamType type_ = ParamType::Unknown;
    QVariant value_;
};

// Parameter type implied by a Qt value, Unknown when it has none.
ParamType paramTypeOf(const QVariant& value);

// The parameters of a statement, in order of first appearance in its text;
// looked up without regard to case.
class ParamList {
  public:
    int count() const { return static_cast<int>(params_.size()); }
    bool isEmpty() const { return params_.empty(); }
    Param& operator[](int i) { return params_[static_cast<size_t>(i)]; }
    const Param& operator[](int i) const { return params_[static_cast<size_t>(i)]; }
    auto begin() { return params_.begin(); }
    auto end() { return params_.end(); }
    auto begin() const { return params_.begin(); }
    auto end() const { return params_.end(); }

    Param* find(QStringView name);
    const Param* find(QStringView name) const;
    // Throws DataError naming the parameter when there is none.
    Param& byName(QStringView name);

    // Replaces the list by `names`; a parameter whose name was already here keeps
    // its type and value.
    void recreate(const QStringList& names);
    void clear() { params_.clear(); }

  private:
    std::vector<Param> params_;
};

}  // namespace velna::data
