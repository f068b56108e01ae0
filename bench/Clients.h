#pragma once

// The backends' own command-line clients (sqlite3, psql) running a prepared
// statement of ours: the reference the benchmarks measure against.
//
// The SQLite client has none of the host routines our programs install, so its
// text has them written out as the SQL they run: the invoice list, the
// conformity list, the login name and the number conversion.

#include "platform/data/Query.h"
#include "platform/data/Types.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace velna::bench {

// Where the client goes: the SQLite file, or the PostgreSQL database and login.
struct ClientTarget {
    QString sqliteFile;
    QString pgUri;
    QString pgUser;
    QString pgPassword;
    QString user;  // the login name the statement prints
};

struct ClientRun {
    QString program;
    QStringList args;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

// Writes the script for the prepared `query` (its text and bound parameters) to
// `scriptPath` and answers the client's command line. The password goes in the
// environment, never on the command line.
ClientRun clientRun(data::Backend backend, const data::Query& query, const ClientTarget& target,
                    const QString& scriptPath);

}  // namespace velna::bench
