#pragma once

#include "Types.h"

#include <QHash>
#include <QString>

#include <optional>

namespace velna::data {

// Field type from a declared column type such as NUMBER(12,3) or VARCHAR2(40);
// empty when the declaration says nothing usable.
std::optional<FieldDef> fieldFromDeclaration(const QString& declaration);

// Declared result types of a statement. A backend that cannot tell the type of
// an expression column (SQLite gives a declared type only to a column read
// straight from a table) takes it from a comment of the statement's own,
//   /*+ COLUMNS(PESO NUMBER(12,3), CLIENTE VARCHAR2(103)) */
// which every other dialect reads as a plain comment. Keys are the column
// names in capitals. Throws DataError for a malformed declaration.
QHash<QString, FieldDef> declaredColumns(const QString& sql);

}  // namespace velna::data
