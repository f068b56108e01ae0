#pragma once

#include "platform/data/Connection.h"

#include <QString>

namespace velna::hostdb {

// The cost of the role password's bcrypt hash: 2^10 rounds, about 60 ms of
// one core a guess, online and offline alike.
inline constexpr int kRolePasswordCost = 10;

// Installs the host routines a SQLite host database asks its driver for (the
// routine set "velna-host"): the company and language settings of the session,
// the permission, invoice and conformity functions, and the password-protected
// role. Call once before opening a host database; calling again does nothing.
void registerSqliteRoutines();

// Creates every schema, table, key, index, routine, role and grant of the
// plant's host database on an empty SQLite file or an empty PostgreSQL
// database, in one transaction. The role VELNA_USER is enabled with
// `rolePassword`, which is stored only as a bcrypt hash of 2^`passwordCost`
// rounds (a test may ask for fewer). On PostgreSQL the role is shared by every
// database of the server and created when missing. A SQLite connection has to
// be opened again to become a host session; a SQLite file is left in
// write-ahead-log mode.
void createHostDatabase(data::Connection& c, const QString& rolePassword,
                        int passwordCost = kRolePasswordCost);

// Whether the database already holds a host database (the VELNA schema).
bool hostDatabaseExists(data::Connection& c);

// On SQLite, moves what the write-ahead log holds into the database file, so
// that the file alone is the whole database (a copy of it, a backup). Nothing
// to do on other backends.
void checkpoint(data::Connection& c);

// Bytes the database takes on disk.
qint64 databaseSize(data::Connection& c);

// The text of one of the host database's statements for the connection's backend.
QString hostSql(data::Backend backend, const QString& name);

}  // namespace velna::hostdb
