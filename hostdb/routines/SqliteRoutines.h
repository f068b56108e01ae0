#pragma once

#include "platform/data/Driver.h"

struct sqlite3;

namespace velna::hostdb {

// Creates the host routines and their session state on one SQLite session.
void installSqliteRoutines(sqlite3* db, const data::ConnectionSettings& settings);

// Hex text of SHA-256 over salt and password, as both backends check it.
QString rolePasswordHash(const QString& salt, const QString& password);

}  // namespace velna::hostdb
