/*
 * Builds a small plant row by row and opens the shipping map's statements on it, so that a test
 * knows every record behind a result. SetUp creates the database, writes the base records and
 * order 1, and then connects the library as the user those records name. A test adds quarters
 * through the PlantBuilder, reads the map or the legend through ShippingTest, and compares the
 * answer as lists of text. Base records come first, because orders and quarters refer to their
 * fixed numbers.
 */
#include "ShippingFixture.h"

#include "session/ConnectionText.h"

namespace velna::shipping_map::test {

namespace {

// In the builder's arguments 0 stands for no reference: 0 gives NULL and 12 gives 12. The result
// goes into the SQL without quotes.
QString orNull(int id) {
    return id == 0 ? QStringLiteral("NULL") : QString::number(id);
}

// Makes an SQL text literal, doubling the quotes inside: d'Oeste becomes 'd''Oeste'. An empty text
// gives '', not NULL, so callers that want NULL decide it themselves. The copy is needed because
// replace changes the string it is called on.
QString quoted(const QString& text) {
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

}  // namespace

// The name has to be the same in two places: in USUARIO_EMPRESA, where base grants the companies,
// and in the connection. The server's configured user is taken if there is one; with no server, or
// no user set, a fixed name serves.
QString loginUser() {
    const auto pg = velna::test::pgServer();
    return pg && !pg->user.isEmpty() ? pg->user : QStringLiteral("velna_test");
}

// The builder's inserts all pass through here as scripts, which may hold several statements
// separated by semicolons.
void PlantBuilder::exec(const QString& sql) {
    c_.executeScript(sql);
}

// Must run once, before the other methods, whose rows point to these numbers: order uses client
// 501, and add uses products 1 to 7.
void PlantBuilder::base(const QString& user) {
    exec(QStringLiteral(
        "INSERT INTO VELNA.CONFIG_VELNA (ID_CONFIG, NOME_PLANTA, GERAR_ESTOQUE_ABATE, "
        "VERSAO_BANCO) VALUES (1, 'Planta de teste', 'P', '1');"
        "INSERT INTO VELNA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, CIDADE, UF, SIF) VALUES "
        "(1, 'Frigorífico Boa Vista', 'Barra do Garças', 'MT', 1234),"
        "(2, 'Frigorífico Serra Azul', 'Rio Verde', 'GO', 2345);"
        "INSERT INTO VELNA_FIN.CLIENTE (CODIGO_CLIENTE, RAZAO_SOCIAL, ATIVO) VALUES "
        "(501, 'Açougue Central', 1), (502, 'Mercado Estrela', 1);"
        "INSERT INTO VELNA_MAT.MATERIAL (CODIGO_MATERIAL, DESCRICAO, UNIDADE) VALUES "
        "(1, 'Traseiro', 'KG'), (2, 'Ponta de agulha', 'KG'), (3, 'Dianteiro', 'KG'),"
        "(4, 'Miúdos', 'KG'), (5, 'Sebo', 'KG'), (6, 'Couro', 'KG'), (7, 'Sem família', 'KG');"
        "INSERT INTO VELNA_MAT.CAMARA (ID_CAMARA, CODIGO_EMPRESA, CODIGO_CAMARA, NUMERO_CAMARA, "
        "DESCRICAO) VALUES (1, 1, 11, 1, 'Câmara Fria 1'), (2, 1, 12, 2, 'Câmara Fria 2');"
        "INSERT INTO VELNA_MAT.ENDERECO_ALMOXARIFADO (ID_ENDERECO_ALMOXARIFADO, ID_CAMARA, "
        "DESCRICAO, ATIVO) VALUES (1, 1, 'Trilho 1', 1), (2, 2, 'Trilho 2', 1), "
        "(3, NULL, 'Expedição', 1);"
        "INSERT INTO VELNA_PCP.FAMILIA (ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO, "
        "REFERENCIA_RASTREABILIDADE, ATIVO) VALUES "
        "(1, 100, 'Traseiro', 1, 1), (2, 200, 'Ponta de Agulha', 2, 1), "
        "(3, 300, 'Dianteiro', 3, 0), (4, 400, 'Miúdos', NULL, 1), (5, 500, 'Sebo', 0, 1), "
        "(6, 600, 'Couro', 7, 1);"
        "INSERT INTO VELNA_PCP.FAMILIA_MATERIA_PRIMA (ID_FAMILIA_MATERIA_PRIMA, CODIGO_MATERIAL, "
        "ID_FAMILIA) VALUES (1, 1, 1), (2, 2, 2), (3, 3, 3), (4, 4, 4), (5, 5, 5), (6, 6, 6);"
        "INSERT INTO VELNA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, "
        "ATIVA, TIPO_PROCESSO, SIF, LOCAL_PRODUCAO) VALUES "
        "(10, 1, 'Abate Bovinos', 1, 'M', NULL, NULL),"
        "(11, 1, 'Desossa', 1, 'M', 555, 'Unidade Norte'),"
        "(12, 1, 'Abate Antigo', 0, 'M', NULL, NULL),"
        "(13, 1, 'Embutidos', 1, 'D', NULL, NULL),"
        "(20, 2, 'Abate Filial', 1, 'M', NULL, 'Unidade Sul');"
        "INSERT INTO VELNA_PEC.DESTINO_ABATE (ID_DESTINO_ABATE, SIGLA, DESCRICAO, "
        "CLASSIFICACAO_RASTREABILIDADE, ATIVO) VALUES "
        "(1, 'UE', 'União Europeia', 'E', 1), (2, 'CHI', 'China', 'C', 1),"
        "(3, NULL, 'Mercado Interno', 'M', 1), (4, 'HL', 'Cota Hilton', 'H', 0);"
        "INSERT INTO VELNA_PEC.PARAMETROS (CODIGO_EMPRESA, UTILIZA_DESCLASSIFICACAO_BANDA, "
        "DATA_EMISSAO_RELATORIO) VALUES (1, 0, 1);"
        "INSERT INTO VELNA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, "
        "CODIGO_MATERIAL, UNIDADE, ATIVO) VALUES "
        "(1, 'T01', 'Traseiro resfriado', 1, 'KG', 1), (2, 'PA01', 'Ponta de agulha', 2, 'KG', 1),"
        "(3, 'D01', 'Dianteiro resfriado', 3, 'KG', 1), (4, 'MI01', 'Miúdos', 4, 'KG', 1),"
        "(5, 'SB01', 'Sebo', 5, 'KG', 1), (6, 'CO01', 'Couro', 6, 'KG', 1),"
        "(7, 'SF01', 'Produto sem família', 7, 'KG', 1);"));
    // Gives the user both companies. The marker %1 stands twice, and a single arg replaces both.
    exec(QStringLiteral("INSERT INTO VELNA.USUARIO_EMPRESA (USUARIO, CODIGO_EMPRESA) VALUES "
                        "(%1, 1), (%1, 2)")
             .arg(quoted(user)));
}

// Has to come before an order that names this list in its romaneio argument.
void PlantBuilder::loadingList(int id, const QString& data, int empresa) {
    exec(
        QStringLiteral("INSERT INTO VELNA_VEN.ROMANEIO (SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA, DATA) "
                       "VALUES (%1, %2, %3)")
            .arg(id)
            .arg(empresa)
            .arg(quoted(data)));
}

// The client is fixed at 501. An empty invoicing date and a loading list of 0 are both written as
// NULL, which gives an order not yet invoiced or not on a list.
void PlantBuilder::order(int id, const QString& numero, int romaneio, const QString& faturamento,
                         int empresa) {
    exec(QStringLiteral(
             "INSERT INTO VELNA_VEN.PEDIDO (SEQUENCIAL_PEDIDO, NUMERO_PEDIDO, CODIGO_EMPRESA, "
             "CODIGO_CLIENTE, DATA_PEDIDO, DATA_FATURAMENTO, SEQUENCIAL_ROMANEIO, SITUACAO) "
             "VALUES (%1, %2, %3, 501, '2024-03-01 00:00:00', %4, %5, 'F')")
             .arg(id)
             .arg(quoted(numero))
             .arg(empresa)
             .arg(faturamento.isEmpty() ? QStringLiteral("NULL") : quoted(faturamento))
             .arg(orNull(romaneio)));
}

// Written for company 1 whatever the order's company is. The key comes from the counter shared
// with add, so repeated calls do not collide: with the counter at 4, the note gets 90005.
void PlantBuilder::invoice(int pedido, int numero, const QString& situacao) {
    exec(QStringLiteral("INSERT INTO VELNA_FIS.NOTA_FISCAL (ID_NOTA_FISCAL, CODIGO_EMPRESA, "
                        "NUMERO_NOTA, SERIE, TIPO_NOTA, SITUACAO, DATA_EMISSAO, SEQUENCIAL_PEDIDO) "
                        "VALUES (%1, 1, %2, '1', 'S', %3, '2024-03-06 00:00:00', %4)")
             .arg(++next_ + 90000)
             .arg(numero)
             .arg(quoted(situacao))
             .arg(pedido));
}

// Writes the whole chain behind one shipped quarter: the day, slaughter lot and animal if they are
// new, a receipt if asked for, then the order's item, the two stock movements and the cut. The
// order must exist already. Rows several quarters share are written by the first of them, and what
// later quarters say about those rows is ignored.
int PlantBuilder::add(const ShippedQuarter& q) {
    // The base of this quarter's keys, kept in a constant because the verdicts below move the
    // counter on. With n at 7 the animal is 5007, the cut 10007, the item 20007, the stock lot
    // 60007, the shipped lot 80007 and the box 100007.
    const int n = ++next_;
    // Naming an animal lets several quarters come from it; 0 makes a new one for this quarter.
    const int registro = q.registro != 0 ? q.registro : 5000 + n;
    // The family is reached through the product, so the choice here picks the product whose
    // material belongs to it. A value outside the list gives product 7, whose material has no
    // family.
    const int produto = [&] {
        switch (q.familia) {
            case kTraseiro:
                return 1;
            case kPontaAgulha:
                return 2;
            case kDianteiro:
                return 3;
            case kFamiliaSemGrupo:
                return 4;
            case kFamiliaGrupoZero:
                return 5;
            case kFamiliaGrupoSete:
                return 6;
            default:
                return 7;
        }
    }();
    // A day of 0 means none, and the animal then gets NULL. A known number is not inserted again,
    // as its key would be there twice.
    if (q.dia != 0 && !dias_.contains(q.dia)) {
        dias_.insert(q.dia);
        exec(QStringLiteral("INSERT INTO VELNA_PEC.DIA (ID_DIA, NUMERO_DIA, DATA_EMISSAO) "
                            "VALUES (%1, 'DIA-%1', '2024-03-01 00:00:00')")
                 .arg(q.dia));
    }
    // The slaughter lot takes its date, sequence and destination from the first quarter that names
    // it. A second quarter with the same lot and another date leaves the lot as it is.
    if (q.loteAbate != 0 && !lots_.contains(q.loteAbate)) {
        lots_.insert(q.loteAbate);
        exec(QStringLiteral("INSERT INTO VELNA_PEC.LOTE_ABATE (ID_LOTE_ABATE, CODIGO_EMPRESA, "
                            "SEQUENCIA, DATA_ABATE, ID_DESTINO_ABATE, QUANTIDADE_ANIMAIS, "
                            "PECUARISTA) VALUES (%1, %2, %3, %4, %5, 20, 'Fazenda Santa Fé')")
                 .arg(q.loteAbate)
                 .arg(q.empresa)
                 .arg(q.loteSequencia)
                 .arg(quoted(q.dataAbate))
                 .arg(orNull(q.loteDestino)));
    }
    if (!animals_.contains(registro)) {
        animals_.insert(registro);
        // Each arg fills the lowest marker still open, so the calls must stay in the order of the
        // columns. Ear tag and result tell null from empty: a null string gives NULL, an empty one
        // ''.
        exec(QStringLiteral(
                 "INSERT INTO VELNA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, CODIGO_EMPRESA, "
                 "ID_LOTE_ABATE, SEQUENCIA_ABATE, DATA_ABATE, NUMERO_BRINCO, ID_DIA, "
                 "RESULTADO_CLASSIFICACAO, ID_ENDERECO_ALMOXARIFADO, ID_ENDERECO_ALMOXARIFADO_B, "
                 "PROCEDENCIA_FINAL, PROCEDENCIA_FINAL_B) VALUES "
                 "(%1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12)")
                 .arg(registro)
                 .arg(q.empresa)
                 .arg(orNull(q.loteAbate))
                 .arg(q.sequenciaAbate)
                 .arg(quoted(q.dataAbate))
                 .arg(q.brinco.isNull() ? QStringLiteral("NULL") : quoted(q.brinco))
                 .arg(orNull(q.dia))
                 .arg(q.resultado.isNull() ? QStringLiteral("NULL") : quoted(q.resultado))
                 .arg(orNull(q.endereco))
                 .arg(orNull(q.enderecoB))
                 .arg(orNull(q.procedenciaFinal))
                 .arg(orNull(q.procedenciaFinalB)));
        // The inspection's verdicts come with the animal.
        for (int side : {1, 2}) {
            // Side 1 takes its destinations from conformeA and side 2 from conformeB. An empty
            // list writes no verdict for that side, which differs from a verdict against it. For a
            // second quarter of the same animal these lists are not read.
            for (int destino : side == 1 ? q.conformeA : q.conformeB) {
                exec(QStringLiteral("INSERT INTO VELNA_PEC.CONFORMIDADE_CARCACA "
                                    "(ID_CONFORMIDADE_CARCACA, ID_REGISTRO_ABATE, BANDA, "
                                    "ID_DESTINO_ABATE, CONFORME) VALUES (%1, %2, %3, %4, 1)")
                         .arg(++next_ + 70000)
                         .arg(registro)
                         .arg(side)
                         .arg(destino));
            }
        }
    }
    const int caixa = 100000 + n;
    const int item = 20000 + n;
    QString receiptItem = QStringLiteral("NULL");
    // Without a receipt the word NULL stays and goes into the stock lot unquoted. With one, the
    // receipt and its item are written first, because the stock lot refers to the item.
    if (q.recebido) {
        receiptItem = QString::number(30000 + n);
        exec(QStringLiteral("INSERT INTO VELNA_VEN.RECEPCAO_PRODUTO (ID_RECEPCAO_PRODUTO, "
                            "CODIGO_EMPRESA, DATA_RECEPCAO, FORNECEDOR, ID_DESTINO_ABATE) VALUES "
                            "(%1, %2, '2024-03-04 00:00:00', 'Frigorífico Parceiro', %3);"
                            "INSERT INTO VELNA_VEN.ITEM_RECEPCAO_PRODUTO (ID_ITEM_RECEPCAO_PRODUTO,"
                            " ID_RECEPCAO_PRODUTO, SEQUENCIAL_PRODUTO, SIF, QUANTIDADE, PESO) "
                            "VALUES (%4, %1, %5, %6, 1, %7)")
                 .arg(40000 + n)
                 .arg(q.empresa)
                 .arg(orNull(q.recepcaoDestino))
                 .arg(receiptItem)
                 .arg(produto)
                 .arg(q.sifRecepcao)
                 .arg(q.pesoLote));
    }
    // Two movements of one box: the entry, marked E, and the exit, marked S.
    const int stockLot = 60000 + n;
    const int shippedLot = 80000 + n;
    // The cut ties the animal to the entry, and the order's lot is tied to the exit; the shared
    // box number joins the two, so both must keep it. Order item and order lot use the same key.
    // Their weights can differ: the order's lot gets pesoExpedido, while both movements and the
    // cut get pesoLote. The weights and sifLote are texts put in unquoted, so they must be valid
    // SQL, such as 90.5 or NULL.
    exec(QStringLiteral(
             "INSERT INTO VELNA_VEN.ITEM_PEDIDO (SEQUENCIAL_ITEM_PEDIDO, SEQUENCIAL_PEDIDO, "
             "SEQUENCIAL_PRODUTO, QUANTIDADE, PRECO_QUILO) VALUES (%1, %2, %3, 1, 21.5);"
             "INSERT INTO VELNA_VEN.ITEM_PEDIDO_LOTE (ID_ITEM_PEDIDO_LOTE, SEQUENCIAL_ITEM_PEDIDO, "
             "SEQUENCIAL_PRODUTO, PESO, DATA_MOVIMENTACAO) VALUES (%1, %1, %3, %4, %5);"
             "INSERT INTO VELNA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, CODIGO_EMPRESA, NUMERO_CAIXA, "
             "TIPO_MOVIMENTO, SEQUENCIAL_PRODUTO, PESO, DATA_PRODUCAO, CODIGO_SIF, PROCEDENCIA, "
             "ID_ITEM_RECEPCAO_PRODUTO) VALUES (%6, %7, %8, 'E', %3, %9, %10, NULL, NULL, %11);"
             "INSERT INTO VELNA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, CODIGO_EMPRESA, NUMERO_CAIXA, "
             "TIPO_MOVIMENTO, SEQUENCIAL_PRODUTO, PESO, DATA_PRODUCAO, CODIGO_SIF, PROCEDENCIA, "
             "ID_ITEM_PEDIDO_LOTE) VALUES (%12, %7, %8, 'S', %3, %13, %10, %14, %15, %1);"
             "INSERT INTO VELNA_PCP.QUARTEIO (ID_QUARTEIO, ID_REGISTRO_ABATE, ID_LOTE_ENTRADA, "
             "BANDA, TIPO_QUARTEIO, PESO) VALUES (%16, %17, %6, %18, 'T', %9)")
             .arg(item)
             .arg(q.pedido)
             .arg(produto)
             .arg(q.pesoExpedido, quoted(q.movimentacao))
             .arg(stockLot)
             .arg(q.empresa)
             .arg(caixa)
             .arg(q.pesoLote, quoted(q.dataAbate), receiptItem)
             .arg(shippedLot)
             .arg(q.pesoLote, q.sifLote, orNull(q.loteEntradaProcedencia))
             .arg(10000 + n)
             .arg(registro)
             .arg(q.banda));
    // The key of the exit movement, by which a test can find this quarter in a result.
    return shippedLot;
}

void ShippingTest::SetUp() {
    if (GetParam() == TestBackend::Postgres) {
        VELNA_REQUIRE_PG();
    }
    // A database for each test, as tests add rows of their own.
    db = std::make_unique<velna::test::HostDatabase>(GetParam());
    plant = std::make_unique<PlantBuilder>(db->admin());
    // The base comes before the order, which refers to its client. Order 1 is there for quarters
    // that need no particular order.
    plant->base(loginUser());
    plant->order(1, QStringLiteral("PED-0001"));
    // Set before DBSyncXE, as in the run's tests, and cleared by TearDown.
    qputenv("VELNA_ROLE_PASSWORD", db->rolePassword().toUtf8());
    library = std::make_unique<TGlobal_Library>(u',');
    QString text = db->parameterText(QStringLiteral("1"));
    if (GetParam() == TestBackend::Sqlite) {
        // The SQLite text is given the user's name here, so that the session is the user to whom
        // base granted the companies. The PostgreSQL text is used as it comes.
        text += QStringLiteral("USER NAME=%1\r\n").arg(loginUser());
    }
    host::DBSyncXE(*library, text);
}

void ShippingTest::TearDown() {
    // The library is connected to the database and the builder writes through its admin
    // connection, so the database goes last.
    library.reset();
    plant.reset();
    db.reset();
    qunsetenv("VELNA_ROLE_PASSWORD");
}

ShippingFilters ShippingTest::allFilters() {
    ShippingFilters f;
    f.idLinhaProducao = 10;
    f.filtrarDataAbate = false;
    f.filtrarDataCarregamento = false;
    return f;
}

// Makes new statements for each call, so no filter text is left from an earlier one. The text must
// be prepared before it is opened.
data::DataSet ShippingTest::relatorio(const ShippingFilters& f) {
    ShippingMapStatements statements(*library);
    statements.prepare(f);
    return statements.openRelatorio();
}

// The filters are prepared as for the map, so both can be compared on the same quarters; the line
// is also handed to the opening itself.
data::DataSet ShippingTest::legenda(const ShippingFilters& f) {
    ShippingMapStatements statements(*library);
    statements.prepare(f);
    return statements.openLegenda(f.idLinhaProducao);
}

// Passes the text through statementText for the connection's backend, so a test can write a
// statement once and run it on both.
data::DataSet ShippingTest::open(const QString& statement) {
    data::Query q(library->DBXConnection);
    q.setSql(statementText(library->DBXConnection.backend(), statement));
    return q.open();
}

// Reads a column from top to bottom as text. A null shows as <null>, so it cannot be taken for an
// empty string. The rows are read by index, without moving the set's cursor.
QStringList column(data::DataSet& set, const QString& name) {
    QStringList values;
    const int c = set.fieldIndex(name);
    EXPECT_GE(c, 0) << "no column " << name.toStdString();
    // EXPECT_GE records the failure but goes on, so the missing column has to be turned away here
    // before the index is used.
    if (c < 0) {
        return values;
    }
    for (int r = 0; r < set.recordCount(); ++r) {
        values.append(set.isNullAt(r, c) ? QStringLiteral("<null>") : set.valueAt(r, c).toString());
    }
    return values;
}

// One text per row with the cells in the order of the names, as in PED-0001|<null>, which makes a
// whole result comparable in a single check. A missing column does not fail here: its cells read
// <no column>, and the comparison shows them.
QStringList rows(data::DataSet& set, const QStringList& names) {
    QStringList out;
    for (int r = 0; r < set.recordCount(); ++r) {
        QStringList cells;
        for (const QString& name : names) {
            const int c = set.fieldIndex(name);
            cells.append(c < 0                ? QStringLiteral("<no column>")
                         : set.isNullAt(r, c) ? QStringLiteral("<null>")
                                              : set.valueAt(r, c).toString());
        }
        out.append(cells.join(u'|'));
    }
    return out;
}

}  // namespace velna::shipping_map::test
