#pragma once

#include "Connection.h"

#include <QString>

namespace velna::data {

// The folder name of a backend's dialect: "sqlite", "postgres", "oracle".
QString dialectName(Backend backend);

// A statement kept as text per dialect in a .sql file embedded as a Qt resource
// at ":/<owner>/sql/<dialect>/<name>.sql". The file's trailing line break is
// not part of the statement. Throws DataError when there is no such file.
QString loadStatement(const QString& owner, Backend backend, const QString& name);

}  // namespace velna::data
