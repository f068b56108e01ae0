/*
 * Runs the shipping map's report, its legend and its lookup lists on real databases and compares
 * the results as text, with each test executed on SQLite and on PostgreSQL. A test seeds quarters,
 * orders or loading lists through `plant`, starts from `allFilters()` and changes the filters it
 * is about, then opens the data set and compares its rows joined with '|'. Seeding and
 * configuration changes must come before the open they are meant to affect. Several tests reuse
 * one `ShippedQuarter` and change it between `plant->add` calls, so a field keeps its value until
 * it is set again. Tests that look at the SQL text or its parameters use `ShippingMapStatements`
 * directly, which has to be prepared before it is opened.
 */
#include "ShippingFixture.h"

#include "platform/data/Errors.h"
#include "reports/shipping_map/ShippingMapRun.h"
#include "session/ConnectionText.h"

#include <map>
#include <utility>

namespace velna::shipping_map::test {
namespace {

// Field names passed to `rows` and `column`; they must match the column names of the result set
// exactly as the column test spells them.
const QString BANDA = QStringLiteral("BANDA");
const QString HABILITACAO = QStringLiteral("HABILITACAO");
const QString PESO = QStringLiteral("PESO");
const QString SEQ = QStringLiteral("SEQUENCIA_ABATE");
const QString STATUS = QStringLiteral("STATUS");

// Adds nothing to the base fixture; a class of its own gives these tests a suite name that the
// instantiation at the end can bind to the two backends.
class ShippingQuery : public ShippingTest {};

// Own slaughter comes out one branch per side, received quarters whatever their
// side; each branch takes its own destination, SIF and storage address.
TEST_P(ShippingQuery, BranchesFollowOriginAndSide) {
    ShippedQuarter a;
    a.registro = 1;
    a.sequenciaAbate = 1;
    a.procedenciaFinal = kUE;
    a.procedenciaFinalB = kChina;
    a.endereco = 1;
    a.enderecoB = 2;
    plant->add(a);
    // Copying `a` keeps the registro, the sequence and both sides' values equal, so only the side
    // can explain a difference. Side A reads procedenciaFinal and endereco (UE, chamber 1), side B
    // reads procedenciaFinalB and enderecoB (CHI, chamber 2).
    ShippedQuarter b = a;
    b.banda = 2;
    plant->add(b);
    ShippedQuarter c;
    c.recebido = true;
    c.sequenciaAbate = 2;
    c.procedenciaFinal = kUE;
    // procedenciaFinal is filled with another destination on purpose: a received quarter must show
    // HL from its reception and not UE from here.
    c.recepcaoDestino = kHilton;
    c.sifRecepcao = QStringLiteral("77");
    c.endereco = 2;
    plant->add(c);
    c.banda = 2;
    c.registro = 0;
    plant->add(c);

    data::DataSet set = relatorio(allFilters());
    // The own quarters print the company's SIF as it is, 1234, while the received ones print
    // theirs padded to four digits behind a blank, so 77 becomes " 0077". Both received sides show
    // chamber 2, taken from endereco.
    EXPECT_EQ(rows(set, {SEQ, BANDA, HABILITACAO, QStringLiteral("CODIGO_SIF"),
                         QStringLiteral("CAMARA")}),
              QStringList({QStringLiteral("1|A|UE|1234|1"), QStringLiteral("1|B|CHI|1234|2"),
                           QStringLiteral("2|A|HL| 0077|2"), QStringLiteral("2|B|HL| 0077|2")}));
}

// A destination of 0 counts as missing and the next source is tried. Own side A tries its own
// value, then side B's, then the lot's, then the lot entry's; own side B starts with its own value
// and then takes side A's. A received quarter tries only the reception and then the lot entry.
TEST_P(ShippingQuery, DestinationFallsBackInEachBranchsOrder) {
    struct Case {
        int sequencia;
        int banda;
        bool recebido;
        int procedenciaFinal, procedenciaFinalB, loteDestino, loteEntrada, recepcao;
        const char* habilitacao;  // null: not listed
    };
    // Each row clears one more source than the row before it in its block. Rows 5 and 10 leave
    // just a reception destination, which own slaughter does not read, so nothing is found. Row 13
    // is the reverse: a received quarter with three own-slaughter destinations filled and none of
    // them used. Row 4 shows that a destination without a code of its own prints MI.
    const Case cases[] = {
        {1, 1, false, kUE, kChina, kHilton, kSemSigla, 0, "UE"},
        {2, 1, false, 0, kChina, kHilton, kSemSigla, 0, "CHI"},
        {3, 1, false, 0, 0, kHilton, kSemSigla, 0, "HL"},
        {4, 1, false, 0, 0, 0, kSemSigla, 0, "MI"},
        {5, 1, false, 0, 0, 0, 0, kUE, nullptr},
        {6, 2, false, kUE, kChina, kHilton, kSemSigla, 0, "CHI"},
        {7, 2, false, kUE, 0, kHilton, kSemSigla, 0, "UE"},
        {8, 2, false, 0, 0, kHilton, kSemSigla, 0, "HL"},
        {9, 2, false, 0, 0, 0, kChina, 0, "CHI"},
        {10, 2, false, 0, 0, 0, 0, kUE, nullptr},
        {11, 1, true, kUE, kUE, kUE, kHilton, kChina, "CHI"},
        {12, 2, true, kUE, kUE, kUE, kHilton, 0, "HL"},
        {13, 1, true, kUE, kUE, kUE, 0, 0, nullptr},
    };
    QStringList expected;
    for (const Case& c : cases) {
        ShippedQuarter q;
        q.sequenciaAbate = c.sequencia;
        q.banda = c.banda;
        q.recebido = c.recebido;
        q.procedenciaFinal = c.procedenciaFinal;
        q.procedenciaFinalB = c.procedenciaFinalB;
        q.loteAbate = 100 + c.sequencia;  // a lot of its own, with its own destination
        q.loteDestino = c.loteDestino;
        q.loteEntradaProcedencia = c.loteEntrada;
        q.recepcaoDestino = c.recepcao;
        plant->add(q);
        // A quarter with no destination disappears from the report instead of showing an empty
        // one, so it adds no expected line. The cases run in ascending sequence, which is also the
        // order the report returns them in.
        if (c.habilitacao) {
            expected.append(QStringLiteral("%1|%2").arg(c.sequencia).arg(c.habilitacao));
        }
    }
    data::DataSet set = relatorio(allFilters());
    EXPECT_EQ(rows(set, {SEQ, HABILITACAO}), expected);
}

// Two weights compete for PESO: the shipped one, 101.25, and the stock lot's, 99.5. The plant's
// GERAR_ESTOQUE_ABATE and the chamber box together decide which is printed, and own slaughter and
// received quarters can differ.
TEST_P(ShippingQuery, WeightFollowsPlantSwitchAndChamberBox) {
    ShippedQuarter q;  // shipped 101.250, stock lot 99.500
    q.registro = 1;
    plant->add(q);
    q.banda = 2;
    plant->add(q);
    // The same object becomes a received quarter on side A with a new sequence; the weights stay
    // as they were, so the expected numbers are the same two for all three rows.
    q.recebido = true;
    q.recepcaoDestino = kUE;
    q.registro = 0;
    q.banda = 1;
    q.sequenciaAbate = 2;
    plant->add(q);

    struct Case {
        const char* gerarEstoque;  // null: the configuration has no row
        bool exibirCamara;
        double ownSlaughter;  // sides A and B
        double received;
    };
    // With the chamber box off the shipped weight is printed whatever the plant's setting. With it
    // on, 'P' keeps the shipped weight for own slaughter and gives received quarters the stock
    // weight, while 'N' gives the stock weight to both. A missing configuration row behaves like
    // 'N'.
    const Case cases[] = {
        {"P", true, 101.25, 99.5},    {"P", false, 101.25, 101.25}, {"N", true, 99.5, 99.5},
        {"N", false, 101.25, 101.25}, {nullptr, true, 99.5, 99.5},
    };
    // The case that deletes the configuration row has to stay last: the updates of the other cases
    // change an existing row and would have nothing to change after it.
    for (const Case& c : cases) {
        plant->exec(c.gerarEstoque
                        ? QStringLiteral("UPDATE VELNA.CONFIG_VELNA SET GERAR_ESTOQUE_ABATE = '%1'")
                              .arg(QLatin1String(c.gerarEstoque))
                        : QStringLiteral("DELETE FROM VELNA.CONFIG_VELNA"));
        ShippingFilters f = allFilters();
        f.exibirCamara = c.exibirCamara;
        data::DataSet set = relatorio(f);
        // `QString::number` drops trailing zeros, so the expected text is "101.25" or "99.5" and
        // not the three decimals the fixture stores.
        const QString own = QString::number(c.ownSlaughter);
        const QString received = QString::number(c.received);
        EXPECT_EQ(rows(set, {SEQ, BANDA, PESO}),
                  QStringList({QStringLiteral("1|A|") + own, QStringLiteral("1|B|") + own,
                               QStringLiteral("2|A|") + received}))
            << (c.gerarEstoque ? c.gerarEstoque : "no row") << " box " << c.exibirCamara;
    }
}

// STATUS lists the destinations a quarter conforms to. The lists differ between the sides of each
// carcass so that the company's switch, which decides whether a side is judged alone, has a
// visible effect.
TEST_P(ShippingQuery, ConformityTextBySideCodeAndChamberBox) {
    ShippedQuarter q;
    q.registro = 1;
    q.conformeA = {kUE, kChina};
    q.conformeB = {kUE};
    plant->add(q);
    q.banda = 2;
    plant->add(q);
    ShippedQuarter r;
    r.registro = 2;
    r.sequenciaAbate = 2;
    r.recebido = true;
    r.recepcaoDestino = kUE;
    r.conformeA = {kHilton};
    r.conformeB = {kHilton, kChina};
    plant->add(r);

    struct Case {
        int utilizaBanda;  // the company's switch for judging each side on its own
        bool exibirCamara;
        QStringList status;  // own A, own B, received A
    };
    // With the switch at 0, own side A prints UE, the one code found in both of its carcass's
    // lists; at 1 it prints its own list as CHI/UE, ordered by code and not in the order seeded.
    // Turning the chamber box off empties the text of own side A only; own side B and the received
    // quarter keep theirs in all four cases.
    const Case cases[] = {
        {0, true, {"UE", "UE", "HL"}},
        {0, false, {"<null>", "UE", "HL"}},
        {1, true, {"CHI/UE", "UE", "HL"}},
        {1, false, {"<null>", "UE", "HL"}},
    };
    for (const Case& c : cases) {
        // The switch is read from the database when the report runs, so the update has to come
        // before `relatorio`.
        plant->exec(
            QStringLiteral("UPDATE VELNA_PEC.PARAMETROS SET UTILIZA_DESCLASSIFICACAO_BANDA = %1")
                .arg(c.utilizaBanda));
        ShippingFilters f = allFilters();
        f.exibirCamara = c.exibirCamara;
        data::DataSet set = relatorio(f);
        EXPECT_EQ(column(set, STATUS), c.status)
            << "switch " << c.utilizaBanda << " box " << c.exibirCamara;
    }
}

// Within a lot the quarters follow their slaughter sequence, or the number
// that reads the movement time day first.
TEST_P(ShippingQuery, OrderWithinALot) {
    // The times are chosen so that sequence order (1, 2, 3, 4), true time order (3, 4, 2, 1) and
    // the order of the day-first number (4, 2, 3, 1) all differ; a test passing by accident is
    // ruled out.
    const struct {
        int sequencia;
        const char* movimentacao;
    } quarters[] = {
        {1, "2024-03-10 08:00:00"},
        {2, "2024-03-02 16:30:05"},
        {3, "2024-01-10 09:00:00"},
        {4, "2024-02-02 07:00:00"},
    };
    for (const auto& m : quarters) {
        ShippedQuarter q;
        q.sequenciaAbate = m.sequencia;
        q.movimentacao = QString::fromLatin1(m.movimentacao);
        plant->add(q);
    }
    ShippingFilters f = allFilters();
    data::DataSet bySequence = relatorio(f);
    EXPECT_EQ(column(bySequence, SEQ), QStringList({QStringLiteral("1"), QStringLiteral("2"),
                                                    QStringLiteral("3"), QStringLiteral("4")}));
    // Switches the ORDEM column from the slaughter sequence to the number built from the movement
    // time.
    f.ordem = 1;
    data::DataSet byTime = relatorio(f);
    // The number is day, month, year and time run together, and a leading zero of the day is lost.
    // 2 February 07:00:00 gives 2022024070000, with 13 digits, and so comes before 10 January
    // 09:00:00, which gives 10012024090000 with 14.
    EXPECT_EQ(rows(byTime, {SEQ, QStringLiteral("ORDEM"), QStringLiteral("HORARIO_EXPEDICAO")}),
              QStringList({QStringLiteral("4|2022024070000|07:00:00"),
                           QStringLiteral("2|2032024163005|16:30:05"),
                           QStringLiteral("3|10012024090000|09:00:00"),
                           QStringLiteral("1|10032024080000|08:00:00")}));
}

// Seeds one quarter for each kind of family, including families without a usable group and a
// quarter without a family, and then checks which of them each filter value lets through and under
// which caption.
TEST_P(ShippingQuery, QuarterGroupFilterAndCaptions) {
    int sequencia = 0;
    for (int familia : {kTraseiro, kPontaAgulha, kDianteiro, kFamiliaSemGrupo, kFamiliaGrupoZero,
                        kFamiliaGrupoSete, kSemFamilia}) {
        ShippedQuarter q;
        q.familia = familia;
        q.sequenciaAbate = ++sequencia;
        plant->add(q);
    }
    const QString semGrupo =
        QStringLiteral("Sem Grupo de Família (Traseiro, Dianteiro e Ponta de Agulha)");
    struct Case {
        int group;
        QStringList rows;  // GRUPO|CODIGO_PRODUTO
    };
    // Filter 0 is not simply everything: of the seven quarters it lists four, those of the three
    // named groups and SB01 under the long "no group" caption. A quarter of group 7 shows up only
    // when 7 is asked for, and then without a caption. Group 9 matches nothing and gives an empty
    // report, not an error.
    const Case cases[] = {
        {0,
         {"Dianteiro|D01", "Ponta de Agulha|PA01", semGrupo + QStringLiteral("|SB01"),
          "Traseiro|T01"}},
        {1, {"Traseiro|T01"}},
        {2, {"Ponta de Agulha|PA01"}},
        {3, {"Dianteiro|D01"}},
        {7, {"<null>|CO01"}},
        {9, {}},
    };
    for (const Case& c : cases) {
        ShippingFilters f = allFilters();
        f.referenciaRastreabilidade = c.group;
        data::DataSet set = relatorio(f);
        EXPECT_EQ(rows(set, {QStringLiteral("GRUPO"), QStringLiteral("CODIGO_PRODUTO")}), c.rows)
            << "group " << c.group;
    }
}

// The last argument is the group held so far, and some families hand it back unchanged. Codes 400
// and 999 return the previous 2 and 3, whereas 500 replaces 1 by 0, so a returned 0 is a real
// answer and not a sign that nothing was found. Code 0 gives 0 whatever the previous group was.
TEST_P(ShippingQuery, QuarterGroupOfAFamily) {
    const struct {
        double codigo;
        int previous;
        int expected;
    } cases[] = {
        {0, 3, 0}, {100, 3, 1}, {200, 0, 2}, {300, 0, 3}, {400, 2, 2}, {999, 3, 3}, {500, 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quarterGroupOf(*library, c.codigo, c.previous), c.expected) << c.codigo;
    }
}

TEST_P(ShippingQuery, SifFilterReadsTheTextAsANumber) {
    ShippedQuarter q;  // the company's SIF, 1234
    q.sequenciaAbate = 1;
    plant->add(q);
    q.sequenciaAbate = 2;
    q.sifLote = QStringLiteral("4321");
    plant->add(q);
    q.sequenciaAbate = 3;
    // sifLote still holds 4321 from the quarter before. The filter on 4321 must list quarter 2
    // alone, which shows that a received quarter is matched by its reception's SIF and not by the
    // lot's.
    q.recebido = true;
    q.recepcaoDestino = kUE;
    q.sifRecepcao = QStringLiteral("77");
    plant->add(q);
    q.sequenciaAbate = 4;
    q.sifRecepcao = QStringLiteral("NULL");  // no SIF at all: listed only for "0"
    plant->add(q);

    struct Case {
        const char* text;
        QStringList sequences;
    };
    // The comparison is by value: "00" and "0.0" equal 0 and switch the filter off, and "+77",
    // "77.0" and "7.7e1" all find the quarter whose SIF is 77. Blanks around the number are
    // ignored. A valid number that no quarter has, such as 12345, gives an empty result without an
    // error.
    const Case listed[] = {
        {"0", {"1", "2", "3", "4"}},
        {"00", {"1", "2", "3", "4"}},
        {"0.0", {"1", "2", "3", "4"}},
        {"1234", {"1"}},
        {" 4321 ", {"2"}},
        {"+77", {"3"}},
        {"77.0", {"3"}},
        {"7.7e1", {"3"}},
        {"12345", {}},
        {"", {}},
    };
    for (const Case& c : listed) {
        ShippingFilters f = allFilters();
        f.codigoSif = QString::fromUtf8(c.text);
        data::DataSet set = relatorio(f);
        EXPECT_EQ(column(set, SEQ), c.sequences) << "'" << c.text << "'";
        // The legend counts the same quarters.
        data::DataSet legend = legenda(f);
        qsizetype pieces = 0;
        // The legend has a row for each destination and classification, so its counts must be
        // added up before they can be compared with the number of detail rows.
        for (const QString& n : column(legend, QStringLiteral("QUANTIDADE_CLASSIFICACAO"))) {
            pieces += n.toLongLong();
        }
        EXPECT_EQ(pieces, c.sequences.size()) << "'" << c.text << "'";
    }
    // These texts must be refused and not read as 0 or cut at the first bad character: "12a" is
    // not 12 and "1,5" is not 1.5. "NaN" and "Infinity" are here because many number parsers
    // accept them.
    for (const char* text :
         {"abc", "12a", "1,5", "1 2", "0) OR (1=1", "-", " ", "NaN", "Infinity"}) {
        ShippingFilters f = allFilters();
        f.codigoSif = QString::fromUtf8(text);
        // Prepares and opens in separate steps, unlike `relatorio`, so that the SQL text can be
        // looked at in between. Preparing accepts the text; the refusal comes from the database
        // when the statement is opened.
        ShippingMapStatements statements(*library);
        statements.prepare(f);
        // The typed text stays a bound value: the statement text is the design text.
        EXPECT_EQ(statements.Q_Relatorio.sqlText(), statements.SQL_QRelatorio);
        // Written out instead of using EXPECT_THROW because the message is checked too: it has to
        // contain the text the user typed.
        try {
            statements.openRelatorio();
            ADD_FAILURE() << "'" << text << "' was taken as a number";
        } catch (const data::DatabaseError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(text))) << e.message().toStdString();
        }
        EXPECT_THROW(statements.openLegenda(f.idLinhaProducao), data::DatabaseError) << text;
    }
}

// A conversion done row by row would never run for a company without quarters, and the bad text
// would pass as an empty report. Both statements must refuse it regardless of the data.
TEST_P(ShippingQuery, SifTextIsRefusedEvenWhenNoQuarterQualifies) {
    ShippingFilters f = allFilters();
    f.idLinhaProducao = 20;  // a company that shipped nothing
    f.codigoSif = QStringLiteral("SIF");
    EXPECT_THROW(relatorio(f), data::DatabaseError);
    EXPECT_THROW(legenda(f), data::DatabaseError);
}

// CODIGO_SIF and the start of the traceability code format the same number differently. Own
// slaughter prints the SIF unchanged, so 12 stays "12", while a received quarter's 5 becomes "
// 0005". The traceability code pads to four digits for both, giving "0012" and "0005".
TEST_P(ShippingQuery, TraceabilityCodeAndSifFormats) {
    const struct {
        const char* sifLote;      // own slaughter: LO.CODIGO_SIF, else the company's
        const char* sifRecepcao;  // received: IRP.SIF
        const char* codigoSif;
        const char* rastreabilidade;
    } cases[] = {
        {"12", nullptr, "12", "0012-05/03/2024-ØØ-Ø-Ø"},
        {"NULL", nullptr, "1234", "1234-05/03/2024-ØØ-Ø-Ø"},
        {"98765", nullptr, "98765", "#####-05/03/2024-ØØ-Ø-Ø"},
        {"7", nullptr, "7", "0007-05/03/2024-ØØ-Ø-Ø"},
        {nullptr, "5", " 0005", "0005-05/03/2024-ØØ-Ø-Ø"},
        {nullptr, "12345", "#####", "#####-05/03/2024-ØØ-Ø-Ø"},
        {nullptr, "9999", " 9999", "9999-05/03/2024-ØØ-Ø-Ø"},
    };
    int sequencia = 0;
    QStringList expected;
    for (const auto& c : cases) {
        ShippedQuarter q;
        q.sequenciaAbate = ++sequencia;
        // In each case one of the two SIF pointers is null, and this decides whether the quarter
        // is built as received or as own slaughter.
        if (c.sifRecepcao) {
            q.recebido = true;
            q.recepcaoDestino = kUE;
            q.sifRecepcao = QString::fromLatin1(c.sifRecepcao);
        } else {
            q.sifLote = QString::fromLatin1(c.sifLote);
        }
        plant->add(q);
        expected.append(
            QStringLiteral("%1|%2|%3")
                .arg(sequencia)
                .arg(QString::fromUtf8(c.codigoSif), QString::fromUtf8(c.rastreabilidade)));
    }
    data::DataSet set = relatorio(allFilters());
    EXPECT_EQ(rows(set, {SEQ, QStringLiteral("CODIGO_SIF"), QStringLiteral("RASTREABILIDADE")}),
              expected);
}

// Every column of one row: name, place, type and value.
TEST_P(ShippingQuery, ColumnsOfARow) {
    // The invoices are added out of order and one has a different third argument, "C". NOTA_SAIDA
    // has to come out as "1001/1002": sorted, joined with a slash and without 1003.
    plant->invoice(1, 1002);
    plant->invoice(1, 1001);
    plant->invoice(1, 1003, QStringLiteral("C"));
    ShippedQuarter q;
    q.dia = 7;
    q.sequenciaAbate = 15;
    q.loteSequencia = 3;
    q.resultado = QStringLiteral("2");
    plant->add(q);
    ShippingFilters f = allFilters();
    // Without the slaughter date filter P_DATA_ABATE is null; switching it on for the single day
    // of the quarter gives the column a value to check.
    f.filtrarDataAbate = true;
    f.dataAbateInicial = QDate(2024, 3, 5);
    f.dataAbateFinal = QDate(2024, 3, 5);
    data::DataSet set = relatorio(f);
    ASSERT_EQ(set.recordCount(), 1);
    using data::FieldType;
    // The entries stand in the order of the result's columns, because the loop compares by
    // position. Size is 0 for types other than strings. An empty value means that the loop checks
    // name, type and size but leaves the value alone; USUARIO and STATUS are looked at separately
    // after it.
    const struct {
        const char* name;
        FieldType type;
        int size;
        QVariant value;
    } columns[] = {
        {"NUMERO_PEDIDO", FieldType::String, 15, "PED-0001"},
        {"SEQUENCIAL_PEDIDO", FieldType::Int64, 0, 1},
        {"NOTA_SAIDA", FieldType::String, 4000, "1001/1002"},
        {"GRUPO", FieldType::String, 60, "Traseiro"},
        {"DATA_SAIDA", FieldType::DateTime, 0, QDateTime(QDate(2024, 3, 6), QTime(0, 0))},
        {"CODIGO_CLIENTE", FieldType::Int32, 0, 501},
        {"CLIENTE", FieldType::String, 103, "501 - Açougue Central"},
        {"CAMARA", FieldType::Int16, 0, 1},
        {"DESCRICAO_CAMARA", FieldType::String, 83, "1 - Câmara Fria 1"},
        {"CODIGO_CAMARA", FieldType::Int32, 0, 11},
        {"CODIGO_PRODUTO", FieldType::String, 10, "T01"},
        {"DESCRICAO_PRODUTO", FieldType::String, 250, "Traseiro resfriado"},
        {"LOTE", FieldType::Int32, 0, 3},
        {"SEQUENCIA_ABATE", FieldType::Int32, 0, 15},
        {"BANDA", FieldType::String, 1, "A"},
        {"NUMERO_DIA", FieldType::String, 20, "DIA-7"},
        {"CLASSE", FieldType::String, 1, "E"},
        {"PESO", FieldType::Double, 0, 101.25},
        {"ID_LOTE_ENTRADA", FieldType::Int64, 0, {}},
        {"HABILITACAO", FieldType::String, 5, "UE"},
        {"ID_LINHA_PRODUCAO", FieldType::Int64, 0, 10},
        {"USUARIO", FieldType::String, 30, {}},
        {"SIF", FieldType::String, 153, "Serviço de Inspeção Federal - 1234 - Barra do Garças-MT"},
        {"LINHA_PRODUCAO", FieldType::String, 73, "(10) Abate Bovinos"},
        {"TOTAL_ABATIDO", FieldType::Double, 0, 0.0},
        {"P_DATA_ABATE", FieldType::DateTime, 0, QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
        {"RASTREABILIDADE", FieldType::String, 23, "1234-05/03/2024-ØØ-Ø-Ø"},
        {"RESULTADO_CLASSIFICACAO", FieldType::String, 2, "2"},
        {"CODIGO_SIF", FieldType::String, 40, "1234"},
        {"STATUS", FieldType::String, 100, {}},
        {"HORARIO_EXPEDICAO", FieldType::String, 8, "10:00:00"},
        {"ORDEM", FieldType::Double, 0, 15.0},
    };
    // Has to be an ASSERT: the loop runs to the field count and would read past the end of
    // `columns` if the report returned more fields.
    ASSERT_EQ(set.fieldCount(), static_cast<int>(std::size(columns)));
    for (int i = 0; i < set.fieldCount(); ++i) {
        const auto& c = columns[i];
        const data::FieldDef& def = set.fieldDef(i);
        EXPECT_EQ(def.name, QString::fromLatin1(c.name));
        EXPECT_EQ(def.type, c.type) << c.name << " is " << data::toString(def.type).toStdString();
        EXPECT_EQ(def.size, c.size) << c.name;
        if (c.value.isValid()) {
            EXPECT_EQ(set.valueAt(0, i), c.value)
                << c.name << ": " << set.valueAt(0, i).toString().toStdString();
        }
    }
    // The session's user, not the role it takes.
    EXPECT_EQ(set.fieldByName(u"USUARIO").asString().toUpper(), loginUser().toUpper());
    EXPECT_TRUE(set.fieldByName(u"STATUS").isNull());  // no verdict on the carcass
}

TEST_P(ShippingQuery, CaptionsWithoutChamberDiaOrLineSif) {
    ShippedQuarter q;
    q.endereco = 3;  // an address outside any chamber
    // With dia at 0 there is no day text, and NUMERO_DIA shows the brinco instead, here BR-7788.
    q.dia = 0;
    q.brinco = QStringLiteral("BR-7788");
    plant->add(q);
    q.registro = 0;
    q.endereco = 0;  // no address at all
    q.sequenciaAbate = 2;
    plant->add(q);
    ShippingFilters f = allFilters();
    f.idLinhaProducao = 11;  // a line with its own SIF and place
    data::DataSet set = relatorio(f);
    EXPECT_EQ(
        rows(set, {QStringLiteral("CAMARA"), QStringLiteral("DESCRICAO_CAMARA"),
                   QStringLiteral("NUMERO_DIA"), QStringLiteral("SIF"),
                   QStringLiteral("LINHA_PRODUCAO")}),
        QStringList(2, QStringLiteral("<null>| - |BR-7788|Serviço de Inspeção Federal - 555 - "
                                      "Unidade Norte|(11) Desossa")));
    // The slaughter date filter is off in this run, so the heading has no date to print.
    EXPECT_EQ(column(set, QStringLiteral("P_DATA_ABATE")),
              QStringList(2, QStringLiteral("<null>")));
}

// Text sorts as text, and a missing value sorts after every present one.
TEST_P(ShippingQuery, SortOrderWithNullsLast) {
    plant->order(2, QStringLiteral("PED-10"));
    plant->order(3, QStringLiteral("PED-9"));
    plant->order(4, QStringLiteral("PED-0001"), 0, QString());  // not invoiced yet
    // The rows are listed out of order and cover the sort keys one by one: group caption, date,
    // order number and chamber. Quarters 3, 4 and 5 differ only in the address, and quarter 3 lies
    // outside any chamber.
    const struct {
        int sequencia;
        int familia;
        int pedido;
        int endereco;
    } quarters[] = {
        {1, kTraseiro, 3, 1},  {2, kTraseiro, 2, 1},         {3, kDianteiro, 1, 3},
        {4, kDianteiro, 1, 2}, {5, kDianteiro, 1, 1},        {6, kPontaAgulha, 1, 1},
        {7, kTraseiro, 4, 1},  {8, kFamiliaGrupoZero, 1, 1},
    };
    for (const auto& m : quarters) {
        ShippedQuarter q;
        q.sequenciaAbate = m.sequencia;
        q.familia = m.familia;
        q.pedido = m.pedido;
        q.endereco = m.endereco;
        plant->add(q);
    }
    data::DataSet set = relatorio(allFilters());
    // Within Dianteiro the chambers come as 1, 2 and then none, giving 5, 4, 3. Within Traseiro
    // PED-10 precedes PED-9 because the comparison is textual. Quarter 7 comes last although
    // PED-0001 is the smallest text there, because its missing date is compared before the order
    // number.
    EXPECT_EQ(column(set, SEQ),
              QStringList({QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3"),
                           QStringLiteral("6"), QStringLiteral("8"), QStringLiteral("2"),
                           QStringLiteral("1"), QStringLiteral("7")}));
}

// Checks the three optional filters alone and together, with quarters placed exactly on the bounds
// and just beyond them, and requires the legend to count the same quarters as the report lists.
TEST_P(ShippingQuery, DateAndLoadingListFilters) {
    plant->loadingList(900, QStringLiteral("2024-03-06 00:00:00"));
    plant->order(2, QStringLiteral("PED-0002"), 900);
    const struct {
        int sequencia;
        const char* abate;
        const char* movimentacao;
        int pedido;
    } quarters[] = {
        {1, "2024-03-04 00:00:00", "2024-03-06 08:00:00", 1},
        {2, "2024-03-05 00:00:00", "2024-03-06 09:30:00", 2},
        {3, "2024-03-05 13:00:00", "2024-03-06 09:30:01", 2},
        {4, "2024-03-06 00:00:00", "2024-03-07 10:00:00", 1},
    };
    for (const auto& m : quarters) {
        ShippedQuarter q;
        q.sequenciaAbate = m.sequencia;
        q.dataAbate = QString::fromLatin1(m.abate);
        q.movimentacao = QString::fromLatin1(m.movimentacao);
        q.pedido = m.pedido;
        // Each quarter gets a lot of its own because the quarters here have different slaughter
        // dates.
        q.loteAbate = m.sequencia;
        plant->add(q);
    }
    struct Case {
        const char* name;
        QDate abateIni, abateFim;
        QDateTime carregaIni, carregaFim;
        double romaneio;
        QStringList sequences;
    };
    // Despite its name this is 09:30, the exact movement time of quarter 2. Quarter 3 moved one
    // second later, so it tells whether the bound is exact to the second.
    const QDateTime noon6(QDate(2024, 3, 6), QTime(9, 30));
    // Both ends of a range are included. Slaughter dates are compared with midnight of the final
    // day: from 5 to 5 March finds quarter 2 at 00:00 but not quarter 3 at 13:00, which needs a
    // range ending on the 6th. Loading times are compared to the second, so 09:30:00 to 09:30:00
    // finds quarter 2 alone. Results are ordered by order number first, which is why 4 precedes 2.
    const Case cases[] = {
        {"nothing", {}, {}, {}, {}, 0, {"1", "4", "2", "3"}},
        {"slaughter, midnight bounds",
         QDate(2024, 3, 5),
         QDate(2024, 3, 6),
         {},
         {},
         0,
         {"4", "2", "3"}},
        {"slaughter, one day", QDate(2024, 3, 5), QDate(2024, 3, 5), {}, {}, 0, {"2"}},
        {"loading, to the second", {}, {}, noon6, noon6, 0, {"2"}},
        {"loading, a day",
         {},
         {},
         QDateTime(QDate(2024, 3, 6), QTime(0, 0)),
         QDateTime(QDate(2024, 3, 6), QTime(23, 59, 59)),
         0,
         {"1", "2", "3"}},
        {"loading list", {}, {}, {}, {}, 900, {"2", "3"}},
        {"a loading list no order has", {}, {}, {}, {}, 901, {}},
        {"all three",
         QDate(2024, 3, 5),
         QDate(2024, 3, 6),
         noon6,
         noon6.addSecs(1),
         900,
         {"2", "3"}},
    };
    for (const Case& c : cases) {
        ShippingFilters f = allFilters();
        // A case leaves its dates empty to switch a filter off; an invalid start date therefore
        // means "not filtered" here and the dates assigned below are not used.
        f.filtrarDataAbate = c.abateIni.isValid();
        f.dataAbateInicial = c.abateIni;
        f.dataAbateFinal = c.abateFim;
        f.filtrarDataCarregamento = c.carregaIni.isValid();
        f.dataCarregamentoInicial = c.carregaIni;
        f.dataCarregamentoFinal = c.carregaFim;
        f.sequencialRomaneio = c.romaneio;
        data::DataSet set = relatorio(f);
        EXPECT_EQ(column(set, SEQ), c.sequences) << c.name;
        data::DataSet legend = legenda(f);
        qint64 pieces = 0;
        for (const QString& n : column(legend, QStringLiteral("QUANTIDADE_CLASSIFICACAO"))) {
            pieces += n.toLongLong();
        }
        EXPECT_EQ(pieces, c.sequences.size()) << c.name;
    }
}

TEST_P(ShippingQuery, DestinationAndOrderFilters) {
    plant->order(2, QStringLiteral("PED-0002"));
    const struct {
        int sequencia;
        int destino;
        int pedido;
    } quarters[] = {{1, kUE, 1}, {2, kChina, 1}, {3, kUE, 2}};
    for (const auto& m : quarters) {
        ShippedQuarter q;
        q.sequenciaAbate = m.sequencia;
        q.procedenciaFinal = m.destino;
        q.pedido = m.pedido;
        plant->add(q);
    }
    // A 0 in either filter means no restriction. When both are set a quarter has to meet both: UE
    // alone finds 1 and 3, UE with order 1 finds only 1. A destination that no quarter has gives
    // an empty list.
    const struct {
        double destino;
        double pedido;
        QStringList sequences;
    } cases[] = {
        {0, 0, {"1", "2", "3"}}, {kUE, 0, {"1", "3"}}, {kChina, 0, {"2"}},
        {0, 2, {"3"}},           {kUE, 1, {"1"}},      {kHilton, 0, {}},
    };
    for (const auto& c : cases) {
        ShippingFilters f = allFilters();
        f.idDestinoAbate = c.destino;
        f.sequencialPedido = c.pedido;
        data::DataSet set = relatorio(f);
        EXPECT_EQ(column(set, SEQ), c.sequences) << c.destino << "/" << c.pedido;
    }
}

TEST_P(ShippingQuery, OnlyTheLinesCompanyIsListed) {
    ShippedQuarter q;
    plant->add(q);
    q.empresa = 2;
    q.sequenciaAbate = 2;
    // The second quarter belongs to another company, so it gets a lot number of its own and does
    // not share the first one's lot.
    q.loteAbate = 2;
    plant->add(q);
    for (double line : {10.0, 11.0}) {
        ShippingFilters f = allFilters();
        f.idLinhaProducao = line;
        data::DataSet set = relatorio(f);
        EXPECT_EQ(column(set, SEQ), QStringList({QStringLiteral("1")})) << line;
    }
    ShippingFilters f = allFilters();
    f.idLinhaProducao = 20;
    data::DataSet other = relatorio(f);
    EXPECT_EQ(column(other, SEQ), QStringList({QStringLiteral("2")}));
}

// The emission date is the switch of the chosen line's company, read from the
// line list's row: a line of company 2 (which has no parameters row) prints
// none, whatever company 1 asks for.
TEST_P(ShippingQuery, EmissionDateFollowsTheChosenLinesCompany) {
    // Only the value 1 switches the date on. 0, 2 and NULL all count as off, so the setting is not
    // treated as "anything but zero".
    const struct {
        const char* dataEmissao;  // company 1's DATA_EMISSAO_RELATORIO
        bool line10;              // company 1
    } cases[] = {{"1", true}, {"0", false}, {"2", false}, {"NULL", false}};
    for (const auto& c : cases) {
        plant->exec(QStringLiteral("UPDATE VELNA_PEC.PARAMETROS SET DATA_EMISSAO_RELATORIO = %1 "
                                   "WHERE CODIGO_EMPRESA = 1")
                        .arg(QLatin1String(c.dataEmissao)));
        // The list is opened again for each value and walked row by row; `linhaProducaoOf` reads
        // the row the data set currently stands on, and its company code is what the switch is
        // looked up with.
        data::DataSet lines = openLinhaProducao(*library);
        std::map<double, bool> printed;
        for (lines.first(); !lines.eof(); lines.next()) {
            const TLinhaProducao linha = linhaProducaoOf(lines);
            printed[linha.ID_LINHA_PRODUCAO] =
                readImprimiDataEmissao(*library, linha.CODIGO_EMPRESA);
        }
        EXPECT_EQ(printed[10], c.line10) << c.dataEmissao;
        EXPECT_EQ(printed[11], c.line10) << c.dataEmissao;
        ASSERT_EQ(printed.count(20), 1U);
        EXPECT_FALSE(printed[20]) << c.dataEmissao;
    }
}

// The legend adds the shipped lots per destination and classification result,
// always with their shipped weight.
TEST_P(ShippingQuery, LegendTotalsPerGroup) {
    // With 'N' the detail rows print the stock weight, 99.5, so any use of that weight in the
    // legend would show up as a wrong total.
    plant->exec(QStringLiteral("UPDATE VELNA.CONFIG_VELNA SET GERAR_ESTOQUE_ABATE = 'N'"));
    const struct {
        int familia;
        int destino;
        const char* resultado;
        const char* peso;
        bool recebido;
    } quarters[] = {
        {kTraseiro, kUE, "1", "101.250", false},      {kTraseiro, kUE, "1", "100.500", false},
        {kDianteiro, kUE, "1", "80.125", true},       {kPontaAgulha, kChina, "2", "30.000", false},
        {kTraseiro, kSemSigla, "1", "90.001", false},
    };
    int sequencia = 0;
    for (const auto& m : quarters) {
        ShippedQuarter q;
        q.sequenciaAbate = ++sequencia;
        q.familia = m.familia;
        q.procedenciaFinal = m.destino;
        q.recebido = m.recebido;
        // Set on every quarter but read only for the received one, which then falls into the same
        // UE group as the own quarters.
        q.recepcaoDestino = m.destino;
        q.resultado = QString::fromLatin1(m.resultado);
        q.pesoExpedido = QString::fromLatin1(m.peso);
        plant->add(q);
    }
    data::DataSet set = legenda(allFilters());
    // The UE row combines two hindquarters, 101.250 + 100.500 = 201.75, with the received
    // forequarter of 80.125: three pieces and 281.875 in total. The destination without a code has
    // a null code and a description starting with the separator, where the detail report prints
    // MI. Its row comes first.
    EXPECT_EQ(
        rows(set, {QStringLiteral("QUANTIDADE_TRASEIRO"), QStringLiteral("QUANTIDADE_DIANTEIRO"),
                   QStringLiteral("QUANTIDADE_PA"), QStringLiteral("PESO_TRASEIRO"),
                   QStringLiteral("PESO_DIANTEIRO"), QStringLiteral("PESO_PA"),
                   QStringLiteral("QUANTIDADE_CLASSIFICACAO"), QStringLiteral("PESO_CLASSIFICACAO"),
                   QStringLiteral("CLASSIFICACAO_RASTREABILIDADE"),
                   QStringLiteral("DESCRICAO_DESTINO"), QStringLiteral("RESULTADO_CLASSIFICACAO")}),
        QStringList({
            QStringLiteral("1|0|0|90.001|0|0|1|90.001|<null>| - Mercado Interno|1"),
            QStringLiteral("0|0|1|0|0|30|1|30|CHI|CHI - China|2"),
            QStringLiteral("2|1|0|201.75|80.125|0|3|281.875|UE|UE - União Europeia|1"),
        }));
    using data::FieldType;
    const FieldType types[] = {FieldType::Int64,  FieldType::Int64,  FieldType::Int64,
                               FieldType::Double, FieldType::Double, FieldType::Double,
                               FieldType::Int64,  FieldType::Double, FieldType::String,
                               FieldType::String, FieldType::String};
    // Asserted before the loop because `types` has exactly 11 entries.
    ASSERT_EQ(set.fieldCount(), 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(set.fieldDef(i).type, types[i]) << set.fieldDef(i).name.toStdString();
    }
    // The detail rows of the same run show the stock lots' weight instead.
    data::DataSet detail = relatorio(allFilters());
    EXPECT_EQ(column(detail, PESO), QStringList(5, QStringLiteral("99.5")));
}

// The list begins with an added row of code 0 that stands for no family filter, and it also shows
// families whose ATIVO is 0.
TEST_P(ShippingQuery, FamilyListStartsWithAll) {
    data::DataSet set = open(kQFamilia);
    ASSERT_EQ(set.fieldCount(), 3);
    EXPECT_EQ(set.fieldDef(0).name, QStringLiteral("Código"));
    EXPECT_EQ(set.fieldDef(1).name, QStringLiteral("Descrição"));
    EXPECT_EQ(set.fieldDef(2).name, QStringLiteral("ATIVO"));
    EXPECT_EQ(
        rows(set, {QStringLiteral("Código"), QStringLiteral("Descrição"), QStringLiteral("ATIVO")}),
        QStringList({QStringLiteral("0|<Todas>|0"), QStringLiteral("100|Traseiro|1"),
                     QStringLiteral("200|Ponta de Agulha|1"), QStringLiteral("300|Dianteiro|0")}));
    // Only families with a group reference are offered. With all references removed the added row
    // must still be there, so the list is never empty.
    plant->exec(QStringLiteral("UPDATE VELNA_PCP.FAMILIA SET REFERENCIA_RASTREABILIDADE = NULL"));
    data::DataSet none = openFamilia(*library);
    EXPECT_EQ(rows(none, {QStringLiteral("Código"), QStringLiteral("Descrição")}),
              QStringList({QStringLiteral("0|<Todas>")}));
}

// The user's current company decides the order of the list and the user's assigned companies
// decide its content; the test changes one after the other.
TEST_P(ShippingQuery, LineListPutsTheCurrentCompanyFirst) {
    const QString text = statementText(library->DBXConnection.backend(), kQLinhaProducao);
    EXPECT_TRUE(text.contains(QStringLiteral("SELECT /*PRG#8434*/ *")));
    const QStringList names = {QStringLiteral("ID_LINHA_PRODUCAO"),
                               QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("DESCRICAO"),
                               QStringLiteral("CAMPO_ORDEM")};
    data::DataSet set = openLinhaProducao(*library);
    EXPECT_EQ(rows(set, names),
              QStringList({QStringLiteral("10|1|Abate Bovinos|1"), QStringLiteral("11|1|Desossa|1"),
                           QStringLiteral("20|2|Abate Filial|2")}));
    host::SetEmpresa(*library, 2);
    data::DataSet other = openLinhaProducao(*library);
    EXPECT_EQ(column(other, QStringLiteral("ID_LINHA_PRODUCAO")),
              QStringList({QStringLiteral("20"), QStringLiteral("10"), QStringLiteral("11")}));
    // Once the user is no longer assigned to company 1, its lines vanish from the list instead of
    // moving to the end.
    plant->exec(QStringLiteral("DELETE FROM VELNA.USUARIO_EMPRESA WHERE CODIGO_EMPRESA = 1"));
    data::DataSet allowed = openLinhaProducao(*library);
    EXPECT_EQ(column(allowed, QStringLiteral("ID_LINHA_PRODUCAO")),
              QStringList({QStringLiteral("20")}));
}

TEST_P(ShippingQuery, DestinationSearchEndsWithAll) {
    data::DataSet set = open(kPesquisaDestino);
    QStringList listed =
        rows(set, {QStringLiteral("Código"), QStringLiteral("Descrição"), QStringLiteral("ATIVO")});
    // The destinations in the order the table gives them, then "< Todos >" last.
    ASSERT_FALSE(listed.isEmpty());
    EXPECT_EQ(listed.takeLast(), QStringLiteral("0|< Todos >|0"));
    // The statement does not promise an order for the destinations themselves, so the remaining
    // rows are sorted here before they are compared.
    listed.sort();
    EXPECT_EQ(listed, QStringList({QStringLiteral("1|UE - União Europeia|1"),
                                   QStringLiteral("2|CHI - China|1"),
                                   QStringLiteral("3| - Mercado Interno|1"),
                                   QStringLiteral("4|HL - Cota Hilton|0")}));
}

// A loading list of 0 lists the orders of every loading list, and any other value only its own.
// Order 4 belongs to company 2 and still appears under 900, so the search is not limited to one
// company. An unknown number gives no rows.
TEST_P(ShippingQuery, OrderSearchByLoadingList) {
    plant->loadingList(900, QStringLiteral("2024-03-06 00:00:00"));
    plant->loadingList(901, QStringLiteral("2024-03-07 00:00:00"));
    plant->order(2, QStringLiteral("PED-0002"), 900);
    plant->order(3, QStringLiteral("PED-0003"), 901);
    plant->order(4, QStringLiteral("PED-0004"), 900, QStringLiteral("2024-03-08 00:00:00"), 2);
    const struct {
        double romaneio;
        QStringList orders;
    } cases[] = {{0, {"2", "3", "4"}}, {900, {"2", "4"}}, {901, {"3"}}, {902, {}}};
    for (const auto& c : cases) {
        data::Query q(library->DBXConnection);
        q.setSql(statementText(library->DBXConnection.backend(), kPesquisaPedido));
        q.paramByName(u"SEQUENCIAL_ROMANEIO").setAsFloat(c.romaneio);
        data::DataSet set = q.open();
        QStringList orders = column(set, QStringLiteral("Pedido"));
        orders.sort();
        EXPECT_EQ(orders, c.orders) << c.romaneio;
        // Loading list 901 has a single order, so the remaining columns can be compared without
        // depending on the row order. The issue date must arrive as a real date and time, not as
        // formatted text.
        if (c.romaneio == 901) {
            EXPECT_EQ(rows(set, {QStringLiteral("Pedido"), QStringLiteral("Data Emissão"),
                                 QStringLiteral("Código Empresa"), QStringLiteral("Romaneio")}),
                      QStringList({QStringLiteral("3|2024-03-06T00:00:00.000|1|901")}));
            EXPECT_EQ(set.fieldDef(1).type, data::FieldType::DateTime);
        }
    }
}

TEST_P(ShippingQuery, LoadingListSearchNewestFirstAcrossCompanies) {
    plant->loadingList(900, QStringLiteral("2024-03-06 00:00:00"));
    plant->loadingList(901, QStringLiteral("2024-02-28 00:00:00"), 2);
    plant->loadingList(902, QStringLiteral("2024-03-10 00:00:00"));
    // It gets an order further down but no quarter, and so must be missing from the result: having
    // an order is not enough to be offered.
    plant->loadingList(903, QStringLiteral("2024-03-11 00:00:00"));  // ships nothing
    plant->order(2, QStringLiteral("PED-0002"), 900);
    plant->order(3, QStringLiteral("PED-0003"), 901, QStringLiteral("2024-02-28 00:00:00"), 2);
    plant->order(4, QStringLiteral("PED-0004"), 902);
    plant->order(5, QStringLiteral("PED-0005"), 903);
    // Orders 2, 3 and 4 get a quarter each; order 5 is left out on purpose. Order 3 belongs to
    // company 2, and so must its quarter.
    for (int pedido : {2, 3, 4}) {
        ShippedQuarter q;
        q.pedido = pedido;
        q.empresa = pedido == 3 ? 2 : 1;
        q.loteAbate = pedido;
        plant->add(q);
    }
    data::DataSet set = open(kPesquisaRomaneio);
    // The date column is text in day-first form, but the sorting must follow the real date. Sorted
    // as text in descending order, 28/02/2024 would come first; here it is last.
    EXPECT_EQ(rows(set, {QStringLiteral("Romaneio"), QStringLiteral("Data")}),
              QStringList({QStringLiteral("902|10/03/2024"), QStringLiteral("900|06/03/2024"),
                           QStringLiteral("901|28/02/2024")}));
    EXPECT_EQ(set.fieldDef(1).type, data::FieldType::String);
    EXPECT_EQ(set.fieldDef(1).size, 10);
}

// Parameter names and types of a prepared statement, sorted.
QStringList paramTypes(const data::Query& q) {
    QStringList out;
    for (const data::Param& p : q.params()) {
        out.append(QStringLiteral("%1 %2%3").arg(p.name(), data::toString(p.dataType()),
                                                 p.isNull() ? QStringLiteral(" null") : QString()));
    }
    // The sort is case-sensitive, which puts `codigo_sif` and `listarConformePara` after the names
    // in capitals.
    out.sort();
    return out;
}

// An active filter replaces a marker in the design text with a condition, and this condition
// brings its own parameters. The test checks the text, the parameters and that the database
// accepts the result, first with all markers in use and then, on the same object, with none.
TEST_P(ShippingQuery, PreparationReplacesTheMarkersOfActiveFiltersOnly) {
    ShippingMapStatements s(*library);
    ShippingFilters on = allFilters();
    on.filtrarDataAbate = true;
    on.dataAbateInicial = QDate(2024, 3, 1);
    on.dataAbateFinal = QDate(2024, 3, 31);
    on.filtrarDataCarregamento = true;
    on.dataCarregamentoInicial = QDateTime(QDate(2024, 3, 1), QTime(0, 0));
    on.dataCarregamentoFinal = QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59));
    on.sequencialRomaneio = 900;
    s.prepare(on);
    const QString relatorio = s.Q_Relatorio.sqlText();
    const QString legenda = s.Q_Legenda.sqlText();
    // each select of a statement has its markers: the map has three, the
    // legend two (both sides of the shipped quarters are read in one)
    for (const auto& [text, selects] : {std::pair{relatorio, 3}, std::pair{legenda, 2}}) {
        EXPECT_EQ(text.count(kFiltroDataCarregamento), selects);
        EXPECT_EQ(text.count(kFiltroRomaneio), selects);
        EXPECT_FALSE(text.contains(kMarcaDataAbate));
        EXPECT_FALSE(text.contains(kMarcaDataCarregamento));
        EXPECT_FALSE(text.contains(kMarcaRomaneio));
    }
    // The line break is part of the search so that only places where the condition ends its line
    // are counted. Report and legend are checked with different condition texts for the slaughter
    // date.
    EXPECT_EQ(relatorio.count(kFiltroDataAbate + u'\n'), 3);
    EXPECT_EQ(legenda.count(kFiltroDataAbateLegenda + u'\n'), 2);
    // every parameter with its value and the type the run binds it with
    EXPECT_EQ(paramTypes(s.Q_Relatorio),
              QStringList({"DATA_ABATE Date", "DATA_ABATE_FINAL Date", "DATA_ABATE_INICIAL Date",
                           "DATA_CARREGA_FIM DateTime", "DATA_CARREGA_INI DateTime",
                           "ID_DESTINO_ABATE Float", "ID_LINHA_PRODUCAO Float", "ORDEM Float",
                           "PESO_FINAL_EXPEDICAO Float", "REFERENCIA_RASTREABILIDADE Integer",
                           "SEQUENCIAL_PEDIDO Float", "SEQUENCIAL_ROMANEIO Float",
                           "codigo_sif Text", "listarConformePara Integer"}));
    EXPECT_EQ(paramTypes(s.Q_Legenda),
              QStringList({"DATA_ABATE_FINAL Date", "DATA_ABATE_INICIAL Date",
                           "DATA_CARREGA_FIM DateTime", "DATA_CARREGA_INI DateTime",
                           "ID_DESTINO_ABATE Float", "ID_LINHA_PRODUCAO Float",
                           "REFERENCIA_RASTREABILIDADE Integer", "SEQUENCIAL_PEDIDO Float",
                           "SEQUENCIAL_ROMANEIO Float", "codigo_sif Text"}));
    // This parameter feeds the date in the report's heading and takes the first day of the range.
    EXPECT_EQ(s.Q_Relatorio.paramByName(u"DATA_ABATE").value(), QVariant(QDate(2024, 3, 1)));
    EXPECT_NO_THROW(s.openRelatorio());
    EXPECT_NO_THROW(s.openLegenda(on.idLinhaProducao));

    // The next run starts again from the design texts.
    s.prepare(allFilters());
    EXPECT_EQ(s.Q_Relatorio.sqlText(), s.SQL_QRelatorio);
    EXPECT_EQ(s.Q_Legenda.sqlText(), s.SQL_QLegenda);
    // The range and loading list parameters are gone together with their conditions. DATA_ABATE
    // belongs to the design text itself and so remains, bound as a null text because there is no
    // date to print. The legend has no such parameter.
    EXPECT_EQ(paramTypes(s.Q_Relatorio),
              QStringList({"DATA_ABATE Text null", "ID_DESTINO_ABATE Float",
                           "ID_LINHA_PRODUCAO Float", "ORDEM Float", "PESO_FINAL_EXPEDICAO Float",
                           "REFERENCIA_RASTREABILIDADE Integer", "SEQUENCIAL_PEDIDO Float",
                           "codigo_sif Text", "listarConformePara Integer"}));
    EXPECT_EQ(paramTypes(s.Q_Legenda),
              QStringList({"ID_DESTINO_ABATE Float", "ID_LINHA_PRODUCAO Float",
                           "REFERENCIA_RASTREABILIDADE Integer", "SEQUENCIAL_PEDIDO Float",
                           "codigo_sif Text"}));
    EXPECT_NO_THROW(s.openRelatorio());
    EXPECT_NO_THROW(s.openLegenda(on.idLinhaProducao));
}

// One set of filters lacks the start of its range and the other lacks the end, so both ends are
// seen to be required. The refusal comes from `prepare`, before any statement is opened, unlike a
// bad SIF text, which is refused only on opening.
TEST_P(ShippingQuery, SwitchedOnFilterWithoutItsDatesIsRefused) {
    ShippingFilters abate = allFilters();
    abate.filtrarDataAbate = true;
    abate.dataAbateFinal = QDate(2024, 3, 1);
    ShippingFilters carregamento = allFilters();
    carregamento.filtrarDataCarregamento = true;
    carregamento.dataCarregamentoInicial = QDateTime(QDate(2024, 3, 1), QTime(0, 0));
    for (const ShippingFilters& f : {abate, carregamento}) {
        ShippingMapStatements s(*library);
        EXPECT_THROW(s.prepare(f), data::DataError);
    }
}

// Runs every test of the suite once for each backend, so an expected value holds for both;
// `backendName` supplies the readable part of the test names.
INSTANTIATE_TEST_SUITE_P(Backends, ShippingQuery,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         velna::test::backendName);

}  // namespace
}  // namespace velna::shipping_map::test
