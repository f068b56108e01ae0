#pragma once

#include "platform/data/Connection.h"

#include <QString>

namespace velna::hostdb {

// Installs the host routines a SQLite host database asks its driver for (the
// routine set "velna-host"): the company and language settings of the session,
// the permission, invoice and conformity functions, and the password-protected
// role. Call once before opening a host database; calling again does nothing.
void registerSqliteRoutines();

// Creates every schema, table, key, index, routine, role and grant of the
// plant's host database on an empty SQLite file or an empty PostgreSQL
// database, in one transaction. The role VELNA_USER is enabled with
// `rolePassword`, which is stored only as a salted hash. On PostgreSQL the role
// is shared by every database of the server and created when missing. A
// SQLite connection has to be opened again to become a host session.
void createHostDatabase(data::Connection& c, const QString& rolePassword);

// Whether the database already holds a host database (the VELNA schema).
bool hostDatabaseExists(data::Connection& c);

// Bytes the database takes on disk.
qint64 databaseSize(data::Connection& c);

// The text of one of the host database's statements for the connection's backend.
QString hostSql(data::Backend backend, const QString& name);

}  // namespace velna::hostdb
