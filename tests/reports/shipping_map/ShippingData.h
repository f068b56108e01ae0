/*
 * Turns short lists of structs into loaded data sets, so that the layout can be tested without a
 * database. A test fills in the fields it cares about and keeps the defaults for the rest;
 * shippingData then writes the map's rows by column name, and legendData the legend's rows by
 * column position, working out the totals itself. Both fill the sets column by column and close
 * them with finishLoading before handing them over.
 */
#pragma once

// Small shipping and legend data sets built in memory, in the shape the
// statements deliver them, for the layout's tests.

#include "platform/data/DataSet.h"
#include "reports/shipping_map/ShippingMapLayout.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <vector>

namespace velna::shipping_map::test {

// One shipped quarter: the columns the map prints or groups on. The rest of
// the 32 columns get plausible constant values.
struct Quarter {
    // The defaults describe one consistent quarter, but they are independent of one another: a
    // test that changes one field must also change those that repeat it. A second order, for
    // instance, needs both numeroPedido and sequencialPedido.
    QString grupo = QStringLiteral("Traseiro");
    QDateTime dataSaida = QDateTime(QDate(2024, 3, 5), QTime(0, 0));
    QString numeroPedido = QStringLiteral("PV-1001");
    double sequencialPedido = 1001;
    QString notaSaida = QStringLiteral("5001");
    // Starts with the client's code, which shippingData writes as a constant 17 in CODIGO_CLIENTE.
    QString cliente = QStringLiteral("17 - Açougue Central Ltda");
    QVariant camara = 3.0;  // null: no chamber
    QString codigoProduto = QStringLiteral("1010");
    QString descricaoProduto = QStringLiteral("Traseiro Especial Resfriado");
    qint64 lote = 12;
    double sequenciaAbate = 1;
    QString banda = QStringLiteral("A");
    QString numeroDia = QStringLiteral("105000123456789");
    // A variant, like the chamber, so that a test can leave the weight null.
    QVariant peso = 90.5;
    QString habilitacao = QStringLiteral("UE");
    QString codigoSif = QStringLiteral("1234");
    QString status = QStringLiteral("UE, China");
    QString horario = QStringLiteral("08:15:00");
    QString usuario = QStringLiteral("EXPEDICAO01");
    QString linhaProducao = QStringLiteral("(1) Abate Bovinos");
    // A finished text, not put together from the other fields. It repeats the 1234 of codigoSif
    // and the slaughter date 4 March 2024 that shippingData writes in P_DATA_ABATE, and does not
    // follow if a test changes the former.
    QString rastreabilidade = QStringLiteral("1234-04/03/2024-ØØ-Ø-Ø");
};

// Takes its columns from the layout's own field list, so the two cannot drift apart. Values are
// appended to columns separately, so a row is complete once each of the 32 columns got one; a put
// left out would leave its column a value short. No quarters give an empty set with its columns.
inline data::DataSet shippingData(const std::vector<Quarter>& quarters) {
    data::DataSet set(ppBDEPipeline1Fields());
    // Finds the column by name, so the puts below need not follow the order of the field list. A
    // null variant is appended as a database null, not as an empty or zero value.
    const auto put = [&set](const char* field, const QVariant& value) {
        const int column = set.fieldIndex(QString::fromLatin1(field));
        if (value.isNull()) {
            set.appendNull(column);
        } else {
            set.appendValue(column, value);
        }
    };
    for (const Quarter& q : quarters) {
        put("NUMERO_PEDIDO", q.numeroPedido);
        put("SEQUENCIAL_PEDIDO", q.sequencialPedido);
        put("NOTA_SAIDA", q.notaSaida);
        put("GRUPO", q.grupo);
        put("DATA_SAIDA", q.dataSaida);
        put("CODIGO_CLIENTE", 17.0);
        put("CLIENTE", q.cliente);
        put("CAMARA", q.camara);
        // The chamber's number opens its description: 3.0 turns into "3 - Câmara Fria". Without a
        // chamber the description, like the number and the code, is null.
        put("DESCRICAO_CAMARA",
            q.camara.isNull() ? QVariant()
                              : QVariant(q.camara.toString() + QStringLiteral(" - Câmara Fria")));
        put("CODIGO_CAMARA", q.camara);
        put("CODIGO_PRODUTO", q.codigoProduto);
        put("DESCRICAO_PRODUTO", q.descricaoProduto);
        put("LOTE", q.lote);
        put("SEQUENCIA_ABATE", q.sequenciaAbate);
        put("BANDA", q.banda);
        put("NUMERO_DIA", q.numeroDia);
        put("CLASSE", QStringLiteral("E"));
        put("PESO", q.peso);
        // Derived from the slaughter sequence: 1 gives 900001. Quarters with the same sequence
        // therefore share this number.
        put("ID_LOTE_ENTRADA", 900000 + q.sequenciaAbate);
        put("HABILITACAO", q.habilitacao);
        put("ID_LINHA_PRODUCAO", 1.0);
        put("USUARIO", q.usuario);
        put("SIF", QStringLiteral("Serviço de Inspeção Federal - 1234 - Boa Vista"));
        put("LINHA_PRODUCAO", q.linhaProducao);
        put("TOTAL_ABATIDO", 0.0);
        put("P_DATA_ABATE", QDateTime(QDate(2024, 3, 4), QTime(0, 0)));
        put("RASTREABILIDADE", q.rastreabilidade);
        put("RESULTADO_CLASSIFICACAO", QStringLiteral("C"));
        put("CODIGO_SIF", q.codigoSif);
        put("STATUS", q.status);
        put("HORARIO_EXPEDICAO", q.horario);
        // The order column repeats the slaughter sequence. Nothing is sorted here: the rows stay
        // in the order of the list.
        put("ORDEM", q.sequenciaAbate);
    }
    // Ends the loading, so it comes after the last append and before a reader gets the set.
    set.finishLoading();
    return set;
}

// One legend row: pieces and weights of one destination and classification.
struct LegendRow {
    // Counts and weights left out are 0, so a test names just the quarters its destination has.
    // The totals are not given here: legendData adds them up.
    QString destino;
    QString resultado;
    double traseiros = 0;
    double pesoTraseiro = 0;
    double dianteiros = 0;
    double pesoDianteiro = 0;
    double pontas = 0;
    double pesoPonta = 0;
};

// Unlike shippingData, it declares its columns itself and fills them by position. The numbers in
// the appends must therefore follow the list of fields: the three counts, the three weights, the
// two totals and the three texts.
inline data::DataSet legendData(const std::vector<LegendRow>& rows) {
    const auto number = [](const char* name) {
        return data::FieldDef{QString::fromLatin1(name), data::FieldType::Double, 0, 0, 0};
    };
    const auto text = [](const char* name, int size) {
        return data::FieldDef{QString::fromLatin1(name), data::FieldType::String, size, 0, 0};
    };
    data::DataSet set({number("QUANTIDADE_TRASEIRO"), number("QUANTIDADE_DIANTEIRO"),
                       number("QUANTIDADE_PA"), number("PESO_TRASEIRO"), number("PESO_DIANTEIRO"),
                       number("PESO_PA"), number("QUANTIDADE_CLASSIFICACAO"),
                       number("PESO_CLASSIFICACAO"), text("CLASSIFICACAO_RASTREABILIDADE", 5),
                       text("DESCRICAO_DESTINO", 70), text("RESULTADO_CLASSIFICACAO", 2)});
    for (const LegendRow& r : rows) {
        // The columns go hindquarter, forequarter, then PA, counts first and weights after,
        // whereas LegendRow keeps each count beside its weight.
        set.appendDouble(0, r.traseiros);
        set.appendDouble(1, r.dianteiros);
        set.appendDouble(2, r.pontas);
        set.appendDouble(3, r.pesoTraseiro);
        set.appendDouble(4, r.pesoDianteiro);
        set.appendDouble(5, r.pesoPonta);
        // The totals follow from the parts and so cannot contradict them: 2, 1 and 1 pieces give
        // 4, and 180, 70 and 20 of weight give 270.
        set.appendDouble(6, r.traseiros + r.dianteiros + r.pontas);
        set.appendDouble(7, r.pesoTraseiro + r.pesoDianteiro + r.pesoPonta);
        // The classification is the destination's text up to its first space: "UE China" gives
        // "UE", and a text without a space is taken whole. The column is declared with a size of
        // 5, so the first word should be short.
        set.appendValue(8, r.destino.section(u' ', 0, 0));
        set.appendValue(9, r.destino);
        set.appendValue(10, r.resultado);
    }
    set.finishLoading();
    return set;
}

}  // namespace velna::shipping_map::test
