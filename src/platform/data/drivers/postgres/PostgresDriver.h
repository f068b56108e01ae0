#pragma once

#include "../../Driver.h"

#include <memory>

namespace velna::data {

struct PgSession;

// The PostgreSQL driver on libpq. The database is a postgresql:// URI; the
// connection's user name and password, when given, override the URI's.
// Parameters travel typed and apart from the text: float as numeric, integer
// as integer (bigint beyond 32 bits), date, timestamp; text goes untyped so that the server reads
// it as whatever its place in the statement needs, as Oracle converts a string.
class PostgresDriver : public Driver {
  public:
    PostgresDriver();
    ~PostgresDriver() override;

    QString name() const override { return QStringLiteral("postgres"); }
    void open(const ConnectionSettings& settings) override;
    void close() noexcept override;
    bool isOpen() const override;
    QString placeholder(int index) const override;
    std::unique_ptr<Statement> prepare(const QString& sql) override;
    void executeScript(const QString& sql) override;
    void beginSnapshot() override;
    void endSnapshot() noexcept override;

  private:
    std::shared_ptr<PgSession> session_;
};

}  // namespace velna::data
