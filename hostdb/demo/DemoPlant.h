#pragma once

#include "platform/data/Connection.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

namespace velna::hostdb {

// The size and the fixed choices of a demo plant.
struct PlantOptions {
    quint32 seed = 1;
    // Slaughter days, from firstDay on; shipping goes on for three days more.
    int days = 5;
    // Head slaughtered per day by both companies together.
    int headPerDay = 200;
    // Shipping runs from February into March of a leap year.
    QDate firstDay = QDate(2024, 2, 26);
    // The login the permission table lets see the first company only.
    QString demoUser = QStringLiteral("VELNA_DEMO");
    // The plant switch GERAR_ESTOQUE_ABATE: "P" when true, "N" when false.
    bool stockFromSlaughter = true;

    static constexpr int kMinDays = 1;
    static constexpr int kMaxDays = 366;
    static constexpr int kMinHeadPerDay = 12;
    static constexpr int kMaxHeadPerDay = 20000;

    // Empty when the options are usable, else what is wrong with them.
    QString problem() const;
};

// Rows written per table (qualified name, count), in the order of writing.
struct PlantSummary {
    QList<QPair<QString, qint64>> rows;
    qint64 shippedQuarters = 0;
    qint64 count(const QString& table) const;
};

// Fills an empty host database (made by createHostDatabase) with a plant: two
// companies and their production lines, families, products, chambers,
// destinations, clients, slaughter lots and animals, received quarters, orders,
// invoices and loading lists, and the shipping of the quarters. The same
// options give the same rows on every backend. Throws DataError on bad options.
PlantSummary generateDemoPlant(data::Connection& c, const PlantOptions& o);

}  // namespace velna::hostdb
