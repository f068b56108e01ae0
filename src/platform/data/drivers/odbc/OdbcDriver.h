#pragma once

#include "../../Driver.h"

#include <QHash>
#include <QStringList>

#include <memory>

namespace velna::data {

struct OdbcSession;

// The ODBC driver on unixODBC. The database is a DSN-less connection string
// ("DRIVER={...};NAME=VALUE;..."); the connection's user name and password go
// in as UID and PWD. Placeholders are positional, so a parameter named twice
// is bound at each of its places. Parameters travel typed (float as a decimal,
// integer, text, date, timestamp, binary) and nulls keep their type; result
// columns are typed from the driver's description through the same mapping as
// the native drivers, or from the statement's own column declaration; text
// crosses as UTF-8.
class OdbcDriver : public Driver {
  public:
    OdbcDriver();
    ~OdbcDriver() override;

    QString name() const override { return QStringLiteral("odbc"); }
    void open(const ConnectionSettings& settings) override;
    void close() noexcept override;
    bool isOpen() const override;
    QString placeholder(int index) const override;
    std::unique_ptr<Statement> prepare(const QString& sql) override;
    std::unique_ptr<Statement> prepareMapped(const QString& sql,
                                             const std::vector<int>& markerValues) override;
    void executeScript(const QString& sql) override;
    void beginSnapshot() override;
    void endSnapshot() noexcept override;

    // The database system behind the open session as its driver names it
    // ("PostgreSQL", "SQLite", "Oracle"); empty when closed.
    QString dbmsName() const;

    // The ODBC drivers unixODBC knows (its odbcinst.ini), by name.
    static QStringList installedDrivers();
    // A connection-string value in braces when it needs them (a ";", a brace or
    // blanks at either end), with "}" doubled, so no value can add attributes.
    static QString attributeValue(const QString& value);
    // The attributes of a connection string, keys upper-cased, braced values
    // unwrapped ("}}" inside braces is one "}"); of a repeated key the first,
    // as the driver manager reads it.
    static QHash<QString, QString> attributesOf(const QString& text);

  private:
    std::shared_ptr<OdbcSession> session_;
};

}  // namespace velna::data
