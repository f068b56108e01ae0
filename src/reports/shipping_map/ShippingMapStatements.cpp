/*
 * Turns the filter values of one run into two ready statements, the shipping query and its legend,
 * and opens the small lists the window needs. A ShippingMapStatements object loads both design
 * texts once and keeps them; prepare puts them back into the queries, binds the shared parameters,
 * then swaps the comment markers of the active filters for real conditions and binds the
 * parameters these bring. That order matters: a marker can be replaced once per restored text, and
 * a condition's parameters belong to the statement after the replacement. Bad dates and bad family
 * groups surface as DataError.
 */
#include "ShippingMapStatements.h"

#include "platform/data/Errors.h"
#include "platform/data/Statements.h"
#include "session/U_FuncoesBanco.h"
#include "session/U_Global_Library.h"

namespace velna::shipping_map {

using data::DataError;
using data::ParamType;
using data::Query;
using host::ReplaceSQL;

namespace {

// A date a switched-on filter needs; refused before it could reach the database.
const QDate& requiredDate(const QDate& date, const char* what) {
    // The reference handed back is the one passed in, so the argument must outlive its use; the
    // calls below pass fields of the filters.
    if (!date.isValid()) {
        // The caption is read as Latin-1, so keep it plain ASCII: an accented one in a UTF-8
        // source would come out garbled.
        throw DataError(QStringLiteral("%1 não é uma data válida.").arg(QLatin1String(what)));
    }
    return date;
}

const QDateTime& requiredDateTime(const QDateTime& dateTime, const char* what) {
    if (!dateTime.isValid()) {
        throw DataError(QStringLiteral("%1 não é uma data válida.").arg(QLatin1String(what)));
    }
    return dateTime;
}

// The parameters both statements share, with the same types.
void bindCommon(Query& query, const ShippingFilters& f) {
    // A zero that stands for "all" is bound like any other value; no condition is dropped for it
    // here.
    query.paramByName(u"ID_LINHA_PRODUCAO").setAsFloat(f.idLinhaProducao);
    query.paramByName(u"REFERENCIA_RASTREABILIDADE").setAsInteger(f.referenciaRastreabilidade);
    query.paramByName(u"ID_DESTINO_ABATE").setAsFloat(f.idDestinoAbate);
    query.paramByName(u"codigo_sif").setAsString(f.codigoSif);
    query.paramByName(u"SEQUENCIAL_PEDIDO").setAsFloat(f.sequencialPedido);
}

// The markers of the active filters and the parameters they bring; the
// slaughter text differs between the shipping query and the legend.
void applyFilters(Query& query, const ShippingFilters& f, const QString& filtroDataAbate) {
    // With the switch off the marker stays in the text as an SQL comment, so it adds no condition
    // and the dates are not checked.
    if (f.filtrarDataAbate) {
        ReplaceSQL(query, kMarcaDataAbate, filtroDataAbate);
        query.paramByName(u"DATA_ABATE_INICIAL")
            .setAsDate(requiredDate(f.dataAbateInicial, "A data inicial do abate"));
        query.paramByName(u"DATA_ABATE_FINAL")
            .setAsDate(requiredDate(f.dataAbateFinal, "A data final do abate"));
    }
    if (f.filtrarDataCarregamento) {
        ReplaceSQL(query, kMarcaDataCarregamento, kFiltroDataCarregamento);
        data::Param& inicio = query.paramByName(u"DATA_CARREGA_INI");
        data::Param& fim = query.paramByName(u"DATA_CARREGA_FIM");
        inicio.setDataType(ParamType::DateTime);
        fim.setDataType(ParamType::DateTime);
        inicio.setAsDateTime(
            requiredDateTime(f.dataCarregamentoInicial, "A data inicial do carregamento"));
        fim.setAsDateTime(
            requiredDateTime(f.dataCarregamentoFinal, "A data final do carregamento"));
    }
    // A list number of 0 or below leaves the marker alone, and SEQUENCIAL_ROMANEIO is then not
    // bound.
    if (f.sequencialRomaneio > 0) {
        ReplaceSQL(query, kMarcaRomaneio, kFiltroRomaneio);
        query.paramByName(u"SEQUENCIAL_ROMANEIO").setAsFloat(f.sequencialRomaneio);
    }
}

data::DataSet openStatement(TGlobal_Library& library, const QString& name) {
    Query query(library.DBXConnection);
    query.setSql(statementText(library.DBXConnection.backend(), name));
    return query.open();
}

}  // namespace

QString statementText(data::Backend backend, const QString& name) {
    return data::loadStatement(kStatementOwner, backend, name);
}

int quarterGroupOf(TGlobal_Library& library, double codigoFamilia, int previous) {
    if (codigoFamilia == 0) {
        return 0;
    }
    const QVariant group = host::GetValorCampo(
        library, QStringLiteral("velna_pcp.familia"), QStringLiteral("referencia_rastreabilidade"),
        QStringLiteral("codigo_familia"), QString(), codigoFamilia);
    // A null answer keeps the caller's group: if the last run had 3 and this family has none, the
    // result is 3.
    if (group.isNull()) {
        return previous;
    }
    bool ok = false;
    // Text that is not a whole number, such as "2,5", fails here and is reported instead of
    // passing as 0.
    const int value = group.toString().toInt(&ok);
    if (!ok) {
        throw DataError(
            QStringLiteral("'%1' não é um valor inteiro válido.").arg(group.toString()));
    }
    return value;
}

double pesoFinalExpedicao(TGlobal_Library& library) {
    const QVariant origem = host::GetConfiguracao(library, QStringLiteral("GERAR_ESTOQUE_ABATE"));
    // The comparison is exact: "P" gives 1, while "p", other text or a null setting gives 0.
    return !origem.isNull() && origem.toString() == QLatin1String("P") ? 1 : 0;
}

void restoreStatement(Query& query, const QString& designText) {
    // The earlier run replaced markers in this text and bound its own dates; without a fresh start
    // the next run would keep those conditions and find no marker to replace.
    query.clearSql();
    query.params().clear();
    query.setSql(designText);
}

void prepareRelatorio(TGlobal_Library& library, Query& Q_Relatorio, const ShippingFilters& f) {
    bindCommon(Q_Relatorio, f);
    Q_Relatorio.paramByName(u"ORDEM").setAsFloat(f.ordem);
    Q_Relatorio.paramByName(u"listarConformePara").setAsInteger(f.exibirCamara ? 1 : 0);
    Q_Relatorio.paramByName(u"PESO_FINAL_EXPEDICAO").setAsFloat(pesoFinalExpedicao(library));
    // DATA_ABATE takes the first slaughter date alone, apart from the range bound in applyFilters.
    // With the filter off it has no value but still gets a type.
    data::Param& dataAbate = Q_Relatorio.paramByName(u"DATA_ABATE");
    if (f.filtrarDataAbate) {
        dataAbate.setAsDate(requiredDate(f.dataAbateInicial, "A data inicial do abate"));
    } else {
        dataAbate.clear();
        dataAbate.setDataType(ParamType::Text);
    }
    applyFilters(Q_Relatorio, f, kFiltroDataAbate);
}

void prepareLegenda(Query& Q_Legenda, const ShippingFilters& f) {
    bindCommon(Q_Legenda, f);
    applyFilters(Q_Legenda, f, kFiltroDataAbateLegenda);
}

data::DataSet openLegenda(Query& Q_Legenda, double idLinhaProducao) {
    // The other parameters keep what prepareLegenda bound, so the legend must be prepared first.
    Q_Legenda.paramByName(u"ID_LINHA_PRODUCAO").setAsFloat(idLinhaProducao);
    return Q_Legenda.open();
}

data::DataSet openLinhaProducao(TGlobal_Library& library) {
    return openStatement(library, kQLinhaProducao);
}

data::DataSet openFamilia(TGlobal_Library& library) {
    return openStatement(library, kQFamilia);
}

ShippingMapStatements::ShippingMapStatements(TGlobal_Library& library)
    : Q_Relatorio(library.DBXConnection),
      Q_Legenda(library.DBXConnection),
      SQL_QRelatorio(statementText(library.DBXConnection.backend(), kQRelatorio)),
      SQL_QLegenda(statementText(library.DBXConnection.backend(), kQLegenda)),
      library_(library) {
    // The design texts above are loaded through the constructor's argument because library_ is
    // initialised last.
    Q_Relatorio.setSql(SQL_QRelatorio);
    Q_Legenda.setSql(SQL_QLegenda);
}

void ShippingMapStatements::prepare(const ShippingFilters& filters) {
    // Both restores come first, so a run that threw halfway through its binding leaves nothing
    // behind for the next one.
    restoreStatement(Q_Relatorio, SQL_QRelatorio);
    restoreStatement(Q_Legenda, SQL_QLegenda);
    prepareRelatorio(library_, Q_Relatorio, filters);
    prepareLegenda(Q_Legenda, filters);
}

}  // namespace velna::shipping_map
