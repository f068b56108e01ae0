#pragma once

// The demo plants the benchmarks run on, by size: a busy plant slaughters 860
// head a day, which ships about 5,000 quarters a day, so a size is a number of
// slaughter days. A folder named by VELNA_BENCH_PLANTS keeps the plants between
// runs (plant-100k.sqlite ..., and on PostgreSQL the databases
// velna_plant_100k ...); without it each plant is made for the run and dropped
// at its end. A plant is made under a working name and renamed when whole, so a
// run cut short never leaves half a plant under the kept name.

#include <QString>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <vector>

namespace velna::bench {

struct PlantSize {
    const char* name;  // "10k", "30k", "100k", "300k", "1M"
    int days;          // of 860 head
};

// Every size the benchmarks know, smallest first.
const std::vector<PlantSize>& plantSizes();

// The size of that name, or null.
const PlantSize* plantSize(const QString& name);

// The sizes named in the environment variable (comma-separated), or in
// `fallback` when it is unset; an unknown name is an error (empty answer and
// `*unknown` set to it).
std::vector<PlantSize> plantSizesFrom(const char* variable, const QString& fallback,
                                      QString* unknown);

// The role password every benchmark plant is made with.
QString benchRolePassword();

class Plants {
  public:
    // PostgreSQL plants need the server's URI and login (VELNA_TEST_PG ...).
    Plants();
    ~Plants();
    Plants(const Plants&) = delete;
    Plants& operator=(const Plants&) = delete;

    bool hasPostgres() const { return !pgUri_.isEmpty(); }
    const QString& pgUser() const { return pgUser_; }
    const QString& pgPassword() const { return pgPassword_; }

    // The SQLite file of the plant, made first when it does not exist yet.
    QString sqlite(const PlantSize& size);

    // The URI of the plant's PostgreSQL database, made first when it does not
    // exist yet; the login may see the plant's first company.
    QString postgres(const PlantSize& size);

    // The database name of a PostgreSQL plant postgres() made or found.
    QString postgresDatabase(const PlantSize& size) const;

  private:
    QString databaseName(const PlantSize& size) const;

    QTemporaryDir dir_;
    QString keepDir_;
    QString pgUri_, pgUser_, pgPassword_;
    std::map<std::string, QString> lite_, pg_;
    std::vector<QString> dropAtEnd_;
};

}  // namespace velna::bench
