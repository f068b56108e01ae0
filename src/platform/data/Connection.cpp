/*
 * Decides from the server name which driver to use, opens it and guards the session it holds.
 * open() parses the name, builds a connection string if it is an Oracle service name, opens the
 * driver, settles the dialect and then runs the after-connect callback. Later work reaches the
 * session through driver(), which checks the lease, retirement and the open state first. The
 * generation counter lets a holder such as ReadSnapshot tell its own session from a later one.
 */
#include "Connection.h"

#include "Errors.h"
#include "Statements.h"
#include "drivers/odbc/OdbcDriver.h"
#include "drivers/postgres/PostgresDriver.h"
#include "drivers/sqlite/SqliteDriver.h"

namespace velna::data {

// Tells an absent parameter from one present with an empty value; value() answers both with an
// empty string.
bool ConnectionParams::contains(QStringView name) const {
    for (const auto& line : lines_) {
        if (QStringView(line.first).compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QString ConnectionParams::value(QStringView name) const {
    for (const auto& line : lines_) {
        if (QStringView(line.first).compare(name, Qt::CaseInsensitive) == 0) {
            return line.second;
        }
    }
    return {};
}

// A replaced line keeps its position and the spelling of its name; later duplicates stay, hidden
// behind the first.
void ConnectionParams::setValue(const QString& name, const QString& value) {
    for (auto& line : lines_) {
        if (line.first.compare(name, Qt::CaseInsensitive) == 0) {
            line.second = value;
            return;
        }
    }
    lines_.append({name, value});
}

// Drops every line of that name, since removing just the first would bring a hidden duplicate into
// force.
void ConnectionParams::remove(QStringView name) {
    lines_.removeIf([name](const QPair<QString, QString>& line) {
        return QStringView(line.first).compare(name, Qt::CaseInsensitive) == 0;
    });
}

ServerTarget parseServerName(const QString& serverName) {
    const QString name = serverName.trimmed();
    if (name.isEmpty()) {
        throw DataError(
            QStringLiteral("Nenhum servidor de banco de dados informado (SERVER NAME)."));
    }
    // Prefixes are tested before file endings, so a PostgreSQL URI ending in ".db" is not taken
    // for a SQLite file.
    if (name.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive)) {
        const QString path = name.mid(7);
        if (path.isEmpty()) {
            throw DataError(
                QStringLiteral("O servidor \"sqlite:\" não indica o arquivo do banco de dados"));
        }
        return {Backend::Sqlite, path};
    }
    if (name.startsWith(QLatin1String("odbc:"), Qt::CaseInsensitive)) {
        const QString text = name.mid(5).trimmed();
        if (text.isEmpty()) {
            throw DataError(QStringLiteral("O servidor \"odbc:\" não traz a cadeia de conexão"));
        }
        // Oracle is provisional here: open() replaces it with the dialect of the system the driver
        // reports.
        return {Backend::Oracle, text, true};
    }
    if (name.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
        name.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive)) {
        return {Backend::Postgres, name};
    }
    if (name.endsWith(QLatin1String(".sqlite"), Qt::CaseInsensitive) ||
        name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive)) {
        return {Backend::Sqlite, name};
    }
    // Some other scheme, or text no Oracle client would take as a service name.
    const qsizetype scheme = name.indexOf(QLatin1String("://"));
    if (scheme >= 0 || name.contains(u'\n') || name.contains(u'\r')) {
        // Not quoted: a text that is no server name may be anything, a password too.
        throw DataError(
            QStringLiteral("O servidor indicado não é um arquivo SQLite, um URI "
                           "PostgreSQL nem um nome de serviço Oracle"));
    }
    return {Backend::Oracle, name, true};
}

// Compares the start of the name only, so text after the product name does not matter.
Backend backendOfDbms(const QString& dbmsName) {
    if (dbmsName.startsWith(QLatin1String("PostgreSQL"), Qt::CaseInsensitive)) {
        return Backend::Postgres;
    }
    if (dbmsName.startsWith(QLatin1String("SQLite"), Qt::CaseInsensitive)) {
        return Backend::Sqlite;
    }
    if (dbmsName.startsWith(QLatin1String("Oracle"), Qt::CaseInsensitive)) {
        return Backend::Oracle;
    }
    throw DataError(QStringLiteral("A fonte de dados ODBC é \"%1\", para a qual o sistema não tem "
                                   "consultas; use Oracle, PostgreSQL ou SQLite")
                        .arg(dbmsName));
}

// Picks the driver name, checks that it is installed, then writes DRIVER, DBQ and the extra
// attributes in that order. The service name goes into messages only through shownName(), which is
// given the secrets.
QString oracleConnectionString(const QString& serviceName, const OracleOdbcSettings& settings,
                               const QStringList& installedDrivers, const QStringList& secrets) {
    QString shown = shownName(serviceName, secrets);
    shown = shown.isEmpty() ? QStringLiteral("O servidor")
                            : QStringLiteral("O servidor \"%1\"").arg(shown);
    QString driver = settings.driver.trimmed();
    if (driver.isEmpty()) {
        // With several Oracle drivers installed, the order of the list decides; a configured name
        // skips this search.
        for (const QString& name : installedDrivers) {
            if (name.contains(QLatin1String("Oracle"), Qt::CaseInsensitive)) {
                driver = name;
                break;
            }
        }
    }
    if (driver.isEmpty()) {
        throw DataError(
            QStringLiteral(
                "%1 é um nome de serviço Oracle, mas nenhum driver ODBC da Oracle está "
                "instalado. Instale os pacotes Basic e ODBC do Oracle Instant Client, registre o "
                "driver no unixODBC (odbc_update_ini.sh do pacote ODBC, ou uma entrada como "
                "[Oracle 21 ODBC driver] com Driver=.../libsqora.so.21.1 em /etc/odbcinst.ini), "
                "torne o nome de serviço resolvível (tnsnames.ora em TNS_ADMIN, ou "
                "host:porta/serviço) e informe o nome do driver na configuração "
                "OracleOdbcDriver")
                .arg(shown));
    }
    // This match is exact, including case, unlike the search above.
    if (!installedDrivers.contains(driver)) {
        throw DataError(
            QStringLiteral("%1 é um nome de serviço Oracle, mas o driver ODBC \"%2\" "
                           "indicado na configuração OracleOdbcDriver não está instalado; o "
                           "unixODBC conhece: %3")
                .arg(shown, driver,
                     installedDrivers.isEmpty() ? QStringLiteral("nenhum driver")
                                                : installedDrivers.join(QStringLiteral(", "))));
    }
    // A closing brace would end the DRIVER value early, so it is doubled: "A}B" becomes
    // "DRIVER={A}}B};".
    QString text = QStringLiteral("DRIVER={%1};DBQ=%2;")
                       .arg(QString(driver).replace(QStringLiteral("}"), QStringLiteral("}}")),
                            OdbcDriver::attributeValue(serviceName));
    const QString extra = settings.attributes.trimmed();
    if (!extra.isEmpty()) {
        // The string ends in ";" whether or not the configured attributes did.
        text += extra.endsWith(u';') ? extra : extra + u';';
    }
    return text;
}

Connection::Connection() = default;

Connection::~Connection() {
    close();
}

// A default thread id means nobody holds the connection, so any thread passes; during a lease only
// the holder does.
void Connection::checkThread() const {
    const std::thread::id owner = owner_.load();
    if (owner != std::thread::id() && owner != std::this_thread::get_id()) {
        throw DataError(
            QStringLiteral("A conexão com o banco de dados está em uso por outra execução."));
    }
}

void Connection::open() {
    checkThread();
    if (retired()) {
        throw DataError(retiredReason_);
    }
    // The old session goes before the name is parsed, so a bad server name leaves the connection
    // closed, not on its former server.
    close();
    const ServerTarget target = parseServerName(serverName_);
    // Both forms use ODBC, but only a bare service name needs a connection string built; text
    // after "odbc:" is passed on as it stands.
    const bool serviceName = target.odbc && !serverName_.trimmed().startsWith(
                                                QLatin1String("odbc:"), Qt::CaseInsensitive);
    QString database = target.database;
    if (serviceName) {
        database = oracleConnectionString(target.database, oracleOdbc_,
                                          OdbcDriver::installedDrivers(), {password_});
    }
    if (target.odbc) {
        driver_ = std::make_unique<OdbcDriver>();
    } else if (target.backend == Backend::Sqlite) {
        driver_ = std::make_unique<SqliteDriver>();
    } else {
        driver_ = std::make_unique<PostgresDriver>();
    }
    backend_ = target.backend;
    // The driver gets a pointer to the connection's own parameters and shares its cancel handle,
    // so a handle taken before opening also reaches this session.
    ConnectionSettings settings{database, userName_, password_,
                                &params_, cancel_,   statementTimeout_};
    try {
        driver_->open(settings);
        if (target.odbc) {
            // The driver can name its database system only once open, so the dialect is settled
            // here. A service name must lead to Oracle; an "odbc:" string may lead to any of the
            // three.
            backend_ = backendOfDbms(static_cast<OdbcDriver&>(*driver_).dbmsName());
            if (serviceName && backend_ != Backend::Oracle) {
                throw DataError(QStringLiteral("O driver ODBC de um nome de serviço Oracle "
                                               "chegou a um banco \"%1\"")
                                    .arg(dialectName(backend_)));
            }
        }
    } catch (...) {
        // Without this a failed open would leave a driver behind, and backend() would answer as if
        // a session existed.
        driver_.reset();
        throw;
    }
    // Counted before the callback, so statements it prepares belong to the new session. An open
    // that failed above does not count.
    ++generation_;
    if (afterConnect_) {
        try {
            afterConnect_(*this);
        } catch (...) {
            close();
            throw;
        }
    }
}

// May be called repeatedly. The generation stays as it is, since only a new session makes a
// difference to its holders.
void Connection::close() noexcept {
    if (driver_) {
        driver_->close();
        driver_.reset();
    }
}

void Connection::retire(const QString& reason) {
    close();
    password_.clear();
    // retired() tests this text for emptiness, so an empty reason needs a substitute or the
    // connection could be opened again.
    retiredReason_ = reason.isEmpty() ? QStringLiteral("The connection was retired") : reason;
}

bool Connection::connected() const {
    return driver_ && driver_->isOpen();
}

// Needs only a driver object, not a live session: after the backend drops the session the dialect
// can still be asked for until close().
Backend Connection::backend() const {
    if (retired()) {
        throw DataError(retiredReason_);
    }
    if (!driver_) {
        throw DataError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    }
    return backend_;
}

// The single way to the session for statements, scripts and snapshots. The thread is checked
// first, before the state that a lease holder may be using.
Driver& Connection::driver() {
    checkThread();
    if (retired()) {
        throw DataError(retiredReason_);
    }
    if (!connected()) {
        throw DataError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    }
    return *driver_;
}

void Connection::executeScript(const QString& sql) {
    driver().executeScript(sql);
}

// The generation is noted before the transaction begins. If driver() or beginSnapshot() throws,
// the object never exists and its destructor does not run.
ReadSnapshot::ReadSnapshot(Connection& connection)
    : connection_(connection), generation_(connection.generation()) {
    connection_.driver().beginSnapshot();
}

ReadSnapshot::~ReadSnapshot() {
    // A session opened since has no transaction of ours.
    if (connection_.connected() && connection_.generation() == generation_) {
        // driver() throws on a closed connection, and an exception leaving a destructor ends the
        // program, hence the connected() test before this call.
        connection_.driver().endSnapshot();
    }
}

}  // namespace velna::data
