#pragma once

#include "HostDatabase.h"
#include "platform/data/Driver.h"

struct sqlite3;

namespace velna::hostdb {

// Creates the host routines and their session state on one SQLite session.
void installSqliteRoutines(sqlite3* db, const data::ConnectionSettings& settings);

// A new bcrypt hash of `password` with a random salt, "$2a$<cost>$...", the
// form both pgcrypto's crypt() and this library check. Throws DataError when
// the system cannot make one.
QString rolePasswordHash(const QString& password, int cost = kRolePasswordCost);
// Whether `password` is the one `stored` (a hash made above) was made of.
bool rolePasswordMatches(const QString& password, const QByteArray& stored);

}  // namespace velna::hostdb
