#pragma once

#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "reports/shipping_map/ShippingMapStatements.h"
#include "session/U_Global_Library.h"
#include "support/HostDatabases.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// Readable test failures.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace velna::shipping_map::test {

using velna::test::TestBackend;

// Families of the small plant, by the code a user types.
enum Familia {
    kSemFamilia = 0,          // a product whose material has no family
    kTraseiro = 100,          // group 1
    kPontaAgulha = 200,       // group 2
    kDianteiro = 300,         // group 3
    kFamiliaSemGrupo = 400,   // group null
    kFamiliaGrupoZero = 500,  // group 0
    kFamiliaGrupoSete = 600,  // group 7
};

// Destinations of the small plant.
enum Destino { kUE = 1, kChina = 2, kSemSigla = 3, kHilton = 4 };

// One carcass quarter that left the plant, with everything its rows join:
// the animal (made once per `registro`), the quarter and its stock lot, the
// order item lot that shipped it and the stock lot of the same box bound to it.
struct ShippedQuarter {
    int registro = 0;  // 0: an animal of its own
    int empresa = 1;
    int banda = 1;
    int familia = kTraseiro;
    bool recebido = false;  // entered stock by a receipt (not own slaughter)
    QString dataAbate = QStringLiteral("2024-03-05 00:00:00");
    int sequenciaAbate = 1;
    int loteAbate = 1;  // id of the slaughter lot, 0 none; made once per id
    int loteSequencia = 1;
    // Destination sources, 0 = null.
    int procedenciaFinal = kUE;
    int procedenciaFinalB = 0;
    int loteDestino = 0;
    int loteEntradaProcedencia = 0;
    int recepcaoDestino = 0;
    // Storage addresses of the two sides: 1 and 2 are in chambers, 3 in none, 0 null.
    int endereco = 1;
    int enderecoB = 0;
    int dia = 0;  // DIA record id, 0 none; its NUMERO_DIA is "DIA-<id>"
    QString brinco = QStringLiteral("BR-0001");
    QString resultado = QStringLiteral("1");
    QList<int> conformeA;  // destinations side A conforms to
    QList<int> conformeB;
    // Shipping.
    int pedido = 1;                                    // order id; see PlantBuilder::order
    QString pesoExpedido = QStringLiteral("101.250");  // IPL.PESO
    QString pesoLote = QStringLiteral("99.500");       // LO.PESO
    QString movimentacao = QStringLiteral("2024-03-06 10:00:00");
    QString sifLote = QStringLiteral("NULL");    // LO.CODIGO_SIF
    QString sifRecepcao = QStringLiteral("77");  // IRP.SIF
};

// Builds a small plant in a host database through a connection of its own.
class PlantBuilder {
  public:
    explicit PlantBuilder(data::Connection& admin) : c_(admin) {}

    // Two companies with their lines, families and products of every kind,
    // destinations, a client, chambers, the plant switches and a user's permission.
    void base(const QString& user);
    // An order; made before the quarters that ship on it.
    void order(int id, const QString& numero, int romaneio = 0,
               const QString& faturamento = QStringLiteral("2024-03-06 00:00:00"), int empresa = 1);
    void loadingList(int id, const QString& data, int empresa = 1);
    void invoice(int pedido, int numero, const QString& situacao = QStringLiteral("N"));
    // Adds the quarter and answers the shipped stock lot's id (ID_LOTE_ENTRADA).
    int add(const ShippedQuarter& q);
    void exec(const QString& sql);

  private:
    data::Connection& c_;
    QSet<int> animals_;
    QSet<int> lots_;
    QSet<int> dias_;
    int next_ = 0;
};

// A host database with a small plant and the library's session on it.
class ShippingTest : public ::testing::TestWithParam<TestBackend> {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Filters for line 10 with every filter at its all-value and both date boxes off.
    static ShippingFilters allFilters();
    // A prepared shipping query opened on the session.
    data::DataSet relatorio(const ShippingFilters& f);
    data::DataSet legenda(const ShippingFilters& f);
    data::DataSet open(const QString& statement);

    std::unique_ptr<velna::test::HostDatabase> db;
    std::unique_ptr<PlantBuilder> plant;
    std::unique_ptr<TGlobal_Library> library;
};

// The login the fixture's session uses (and that the permissions name).
QString loginUser();

// The values of one column as texts ("<null>" for null), in row order.
QStringList column(data::DataSet& set, const QString& name);
// Rows as texts of the named columns joined with "|".
QStringList rows(data::DataSet& set, const QStringList& names);

}  // namespace velna::shipping_map::test
