#include "Connection.h"

#include "Errors.h"
#include "drivers/postgres/PostgresDriver.h"
#include "drivers/sqlite/SqliteDriver.h"

namespace velna::data {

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

void ConnectionParams::setValue(const QString& name, const QString& value) {
    for (auto& line : lines_) {
        if (line.first.compare(name, Qt::CaseInsensitive) == 0) {
            line.second = value;
            return;
        }
    }
    lines_.append({name, value});
}

void ConnectionParams::remove(QStringView name) {
    lines_.removeIf([name](const QPair<QString, QString>& line) {
        return QStringView(line.first).compare(name, Qt::CaseInsensitive) == 0;
    });
}

ServerTarget parseServerName(const QString& serverName) {
    const QString name = serverName.trimmed();
    if (name.isEmpty()) {
        throw DataError(QStringLiteral("No server name given"));
    }
    if (name.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive)) {
        const QString path = name.mid(7);
        if (path.isEmpty()) {
            throw DataError(QStringLiteral("Server name 'sqlite:' names no database file"));
        }
        return {Backend::Sqlite, path};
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
        throw DataError(QStringLiteral("Server name '%1' is not a SQLite file, a PostgreSQL URI "
                                       "or an Oracle service name")
                            .arg(redact(name, {})));
    }
    return {Backend::Oracle, name};
}

Connection::Connection() = default;

Connection::~Connection() {
    close();
}

void Connection::open() {
    close();
    const ServerTarget target = parseServerName(serverName_);
    switch (target.backend) {
        case Backend::Sqlite:
            driver_ = std::make_unique<SqliteDriver>();
            break;
        case Backend::Postgres:
            driver_ = std::make_unique<PostgresDriver>();
            break;
        case Backend::Oracle:
            throw DataError(QStringLiteral("Server '%1' is an Oracle service name, and this build "
                                           "has no Oracle driver; use a SQLite file or a "
                                           "postgresql:// URI")
                                .arg(redact(target.database, {password_})));
    }
    backend_ = target.backend;
    ConnectionSettings settings{target.database, userName_, password_, &params_};
    try {
        driver_->open(settings);
    } catch (...) {
        driver_.reset();
        throw;
    }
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

void Connection::close() noexcept {
    if (driver_) {
        driver_->close();
        driver_.reset();
    }
}

bool Connection::connected() const {
    return driver_ && driver_->isOpen();
}

Backend Connection::backend() const {
    if (!driver_) {
        throw DataError(QStringLiteral("The connection is not open"));
    }
    return backend_;
}

Driver& Connection::driver() {
    if (!connected()) {
        throw DataError(QStringLiteral("The connection is not open"));
    }
    return *driver_;
}

void Connection::executeScript(const QString& sql) {
    driver().executeScript(sql);
}

}  // namespace velna::data
