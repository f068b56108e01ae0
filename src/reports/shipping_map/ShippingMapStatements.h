#pragma once

#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/data/Query.h"

#include <QDate>
#include <QDateTime>
#include <QString>

class TGlobal_Library;

// The statements of the shipping map and their preparation for a run, without
// any window: the window turns its controls into ShippingFilters and calls
// these routines; the command line does the same from its arguments.
namespace velna::shipping_map {

// Where the statements live among the embedded resources.
inline const QString kStatementOwner = QStringLiteral("shipping_map");

// Statement names, one .sql file per dialect each.
inline const QString kQRelatorio = QStringLiteral("Q_Relatorio");
inline const QString kQLegenda = QStringLiteral("Q_Legenda");
inline const QString kQLinhaProducao = QStringLiteral("Q_LinhaProducao");
inline const QString kQFamilia = QStringLiteral("Q_Familia");
inline const QString kPesquisaDestino = QStringLiteral("pesquisa_destino");
inline const QString kPesquisaPedido = QStringLiteral("pesquisa_pedido");
inline const QString kPesquisaRomaneio = QStringLiteral("pesquisa_romaneio");

// The comment markers of the optional conditions, and the fixed texts that
// replace them when their filter applies. The legend's slaughter text ends
// with a blank, as the legend has always had it.
inline const QString kMarcaDataAbate = QStringLiteral("/*FILTRODATAABATE*/");
inline const QString kMarcaDataCarregamento = QStringLiteral("/*FILTRODATACARREGAMENTO*/");
inline const QString kMarcaRomaneio = QStringLiteral("/*FILTRARROMANEIO*/");
inline const QString kFiltroDataAbate =
    QStringLiteral("AND R.DATA_ABATE BETWEEN :DATA_ABATE_INICIAL AND :DATA_ABATE_FINAL");
inline const QString kFiltroDataAbateLegenda =
    QStringLiteral("AND R.DATA_ABATE BETWEEN :DATA_ABATE_INICIAL AND :DATA_ABATE_FINAL ");
inline const QString kFiltroDataCarregamento =
    QStringLiteral("AND IPL.DATA_MOVIMENTACAO BETWEEN :DATA_CARREGA_INI AND :DATA_CARREGA_FIM");
inline const QString kFiltroRomaneio =
    QStringLiteral("AND  P.SEQUENCIAL_ROMANEIO   = :SEQUENCIAL_ROMANEIO");

// What a run asks of the statements: the window's choices as values.
struct ShippingFilters {
    // The chosen production line.
    double idLinhaProducao = 0;
    // Quarter group: 1 hindquarter, 2 "Ponta de Agulha", 3 forequarter, 0 all three.
    int referenciaRastreabilidade = 0;
    // Slaughter dates, applied only when the switch is on.
    bool filtrarDataAbate = true;
    QDate dataAbateInicial;
    QDate dataAbateFinal;
    // Loading (stock movement) date-times, applied only when the switch is on.
    bool filtrarDataCarregamento = true;
    QDateTime dataCarregamentoInicial;
    QDateTime dataCarregamentoFinal;
    // Slaughter destination, 0 = all.
    double idDestinoAbate = 0;
    // Loading list, applied when greater than 0.
    double sequencialRomaneio = 0;
    // Sales order, 0 = all.
    double sequencialPedido = 0;
    // The SIF edit's text as typed; "0" = all. The database reads it as a number.
    QString codigoSif = QStringLiteral("0");
    // Order of the quarters within a lot: 0 slaughter sequence, 1 shipping time.
    int ordem = 0;
    // The chamber box: chooses the weight and the conformity text of the rows.
    bool exibirCamara = true;
};

// A statement's design text for a backend. Throws DataError for an unknown name.
QString statementText(data::Backend backend, const QString& name);

// The quarter group of a family code: 0 for code 0; the family's group when
// the family has one; otherwise `previous`, the group of the last run.
int quarterGroupOf(TGlobal_Library& library, double codigoFamilia, int previous);

// 1 when the plant's stock comes from the slaughter (GERAR_ESTOQUE_ABATE "P"), else 0.
double pesoFinalExpedicao(TGlobal_Library& library);

// Back to the design text: statement and parameter list cleared, then set again.
void restoreStatement(data::Query& query, const QString& designText);

// Prepares the restored shipping query: binds the fixed parameters, reads the
// weight source, replaces the markers of the active filters and binds what
// they bring. Throws DataError for a filter switched on without its dates.
void prepareRelatorio(TGlobal_Library& library, data::Query& Q_Relatorio,
                      const ShippingFilters& filters);

// Prepares the restored legend query with the same filters.
void prepareLegenda(data::Query& Q_Legenda, const ShippingFilters& filters);

// Opens the legend for a line, binding the line again as the summary band does.
data::DataSet openLegenda(data::Query& Q_Legenda, double idLinhaProducao);

// The line list (the current company's lines first) and the family list.
data::DataSet openLinhaProducao(TGlobal_Library& library);
data::DataSet openFamilia(TGlobal_Library& library);

// The two statements of a run with their design texts, on the library's
// connection, which must be open when this is made.
class ShippingMapStatements {
  public:
    explicit ShippingMapStatements(TGlobal_Library& library);
    ShippingMapStatements(const ShippingMapStatements&) = delete;
    ShippingMapStatements& operator=(const ShippingMapStatements&) = delete;

    // Restores both statements and prepares them for `filters`.
    void prepare(const ShippingFilters& filters);
    // Runs the prepared shipping query.
    data::DataSet openRelatorio() { return Q_Relatorio.open(); }
    data::DataSet openLegenda(double idLinhaProducao) {
        return shipping_map::openLegenda(Q_Legenda, idLinhaProducao);
    }

    data::Query Q_Relatorio;
    data::Query Q_Legenda;
    const QString SQL_QRelatorio;
    const QString SQL_QLegenda;

  private:
    TGlobal_Library& library_;
};

}  // namespace velna::shipping_map
