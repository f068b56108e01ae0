/*
 * Checks eight tables that map data set columns to JSON fields: how many rows each holds, what the
 * rows say and in which order, and how the tables are built and freed. The tables hang off shared
 * smart pointers that InicializaMapeamentoDadosParaJSON fills and FinalizaMapeamentoDadosParaJSON
 * empties, so the two calls bracket every use. One array of pointers to those variables drives the
 * loops of the tests. The fixture builds the tables before each of its tests and frees them
 * afterwards; the last test stays outside the fixture because it has to see the variables while
 * they are still null.
 */
#include "mappings/UDeDadosParaJSON.h"
#include "mappings/UMapeamentoDadosParaJSON.h"

#include <gtest/gtest.h>

#include <QSet>

#include <array>
#include <map>
#include <memory>
#include <vector>

namespace {

using enum TJSONTipoCampo;
using Variavel = std::unique_ptr<const TListaMapeamento>;

// The integration with the traceability service relies on these ordinals.
static_assert(static_cast<int>(tpString) == 0 && static_cast<int>(tpNumeric) == 1 &&
              static_cast<int>(tpInteger) == 2 && static_cast<int>(tpBoolean) == 3 &&
              static_cast<int>(tpDate) == 4 && static_cast<int>(tpDateTime) == 5 &&
              static_cast<int>(tpMoney) == 6);

struct Tabela {
    const char* nome;
    // Points at the smart pointer, not at the list it owns. The lists come and go during the run,
    // so a stored list address would be null or stale; going through the variable always reaches
    // the current list.
    const Variavel* variavel;
    // Expected row count. Adding or removing a mapping row means changing this figure together
    // with the sum, the expected rows and the counts per type in the tests below.
    int total;
};

// In the order the tables are built.
const std::array<Tabela, 8> Tabelas{{
    {"MapeamentoEscalaAbate", &MapeamentoEscalaAbate, 36},
    {"MapeamentoNotaFiscalProdutor", &MapeamentoNotaFiscalProdutor, 3},
    {"MapeamentoDadosAbate", &MapeamentoDadosAbate, 23},
    {"MapeamentoCarcacaLote", &MapeamentoCarcacaLote, 5},
    {"MapeamentoCarcacaPeso", &MapeamentoCarcacaPeso, 4},
    {"MapeamentoCarcacaSemPeso", &MapeamentoCarcacaSemPeso, 4},
    {"MapeamentoNotasFornecedor", &MapeamentoNotasFornecedor, 8},
    {"MapeamentoLadoCarcaca", &MapeamentoLadoCarcaca, 4},
}};

// gtest creates a new fixture object for each test, so each TEST_F works on freshly built lists
// and none depends on what another test left.
class MapeamentoDadosParaJSON : public ::testing::Test {
  protected:
    // The tests dereference the variables on the strength of this call; before it they hold null.
    void SetUp() override { InicializaMapeamentoDadosParaJSON(); }
    // Runs after a failed assertion too, so the variables are emptied in any case and the
    // lifecycle test, which begins by expecting nulls, does not depend on the order of the tests.
    void TearDown() override { FinalizaMapeamentoDadosParaJSON(); }
};

TEST_F(MapeamentoDadosParaJSON, EachTableHoldsAllItsEntries) {
    int soma = 0;
    for (const Tabela& tabela : Tabelas) {
        SCOPED_TRACE(tabela.nome);
        // Fatal on purpose: the next line reads the size through this pointer.
        ASSERT_NE(*tabela.variavel, nullptr);
        EXPECT_EQ((*tabela.variavel)->size(), static_cast<std::size_t>(tabela.total));
        soma += static_cast<int>((*tabela.variavel)->size());
    }
    // 36 + 3 + 23 + 5 + 4 + 4 + 8 + 4 = 87. The sum ties the totals in the array to one figure
    // that has to be changed knowingly.
    EXPECT_EQ(soma, 87);
}

// Every row of every table, in order: a swapped pair, a mistyped name or a
// wrong type on any row shows here.
TEST_F(MapeamentoDadosParaJSON, EveryTableHoldsItsRowsInOrder) {
    struct Linha {
        // Column name in the data set; a single space stands for a field that has no source
        // column.
        const char* coluna;
        const char* campo;
        TJSONTipoCampo tipo;
    };
    // Pairs a table's variable with its full expected content, so that the comparison below can
    // check that it is looking at the right table.
    struct Esperada {
        const Variavel* variavel;
        std::vector<Linha> linhas;
    };
    // Must list the tables in the same order as the array at the top, since both are walked with
    // one index. Column names differ in letter case from table to table, DATA_ABATE in one and
    // data_abate in another, and the comparison is case-sensitive, so the case has to be copied
    // exactly.
    const Esperada tabelas[] = {
        {&MapeamentoEscalaAbate,
         {
             {"NUMERO_ORDEM_PRODUCAO", "nr_op", tpString},
             {"DATA_ABATE", "dt_abate", tpDate},
             {"CNPJ_FRIGORIFICO", "cnpj_emp_destino", tpString},
             {"PROPRIEDADE_RURAL", "faz_nome", tpString},
             {"NUMERO_CAR", "faz_num_car", tpString},
             {"INCRA", "faz_num_incra", tpString},
             {" ", "faz_num_lar_lau", tpString},
             {" ", "faz_num_licenca_ambiental", tpString},
             {" ", "faz_num_licenca_operacao", tpString},
             {"NIRF", "faz_num_nirf", tpString},
             {" ", "faz_num_sisbov", tpString},
             {"PROPRIEDADE_ENDERECO", "faz_endereco", tpString},
             {"PROPRIEDADE_CIDADE", "faz_cidade", tpString},
             {"PROPRIEDADE_ESTADO", "faz_estado", tpString},
             {"PROPRIEDADE_CEP", "faz_cep", tpString},
             {"ID_LOTE_ECOTRACE", "nr_lote_abate", tpString},
             {"SEQUENCIA", "nr_escala_abate", tpString},
             {"SEQUENCIA_INICIAL_LOTE", "nr_seq_abate", tpString},
             {"CURRAIS", "nr_currais", tpString},
             {"SIGLA", "mercado", tpString},
             {"QUANTIDADE", "qtde", tpInteger},
             {"ESPECIE", "tipo_animal", tpString},
             {"GTAS", "gtas", tpString},
             {"NOME_PRODUTOR", "prod_nome_razaosocial", tpString},
             {"CNPJ_PROPRIEDADE", "prod_cpf_cnpj", tpString},
             {"INSCRICAO_PRODUTOR", "prod_num_ie", tpString},
             {"NUMERO_RG", "prod_rg", tpString},
             {"RG_ORGAO_EMISSOR", "prod_rg_orgaoemissor", tpString},
             {"DATA_NASCIMENTO_FORNECEDOR", "prod_dt_nascimento", tpDate},
             {"ENDERECO", "prod_endereco", tpString},
             {"CIDADE", "prod_cidade", tpString},
             {"UF", "prod_estado", tpString},
             {"CEP", "prod_cep", tpString},
             {"E_MAIL", "prod_email", tpString},
             {" ", "dt_alteracao_escala", tpDate},
             {"NUMERO_MONITORAMENTO_TAC", "id_monitoramento", tpString},
         }},
        {&MapeamentoNotaFiscalProdutor,
         {
             {"CHAVE_ACESSO", "chave", tpString},
             {"NUMERO_NOTA_FISCAL_PRODUTOR", "numero", tpString},
             {"SERIE", "serie", tpString},
         }},
        {&MapeamentoDadosAbate,
         {
             {"id_acabamento", "in_id_acabamento", tpInteger},
             {"id_conformacao", "in_id_conformacao", tpInteger},
             {"id_contusao", "in_flag_contusao", tpInteger},
             {"data_abate", "in_dt_abate", tpDate},
             {"id_destino_abate", "in_id_destino_abate", tpInteger},
             {"id_destino_mercado", "in_id_destino_mercado", tpNumeric},
             {"st_genero_animal", "in_st_genero_animal", tpString},
             {"st_forn_cpf_cnpj", "in_st_forn_cpf_cnpj", tpString},
             {"id_escala_abate", "in_nr_escala_abate", tpInteger},
             {"id_empresa_abate", "in_id_empresa_abate", tpString},
             {"st_forn_ie", "in_st_forn_ie", tpString},
             {"id_status_integracao", "in_id_status_integracao", tpInteger},
             {"nr_banda", "in_nr_banda", tpInteger},
             {"id_maturidade", "in_id_maturidade", tpInteger},
             {"nr_lote_abate", "in_nr_lote_abate", tpString},
             {"id_raca", "in_id_raca", tpInteger},
             {"nr_sequencial", "in_nr_sequencial", tpInteger},
             {"nr_sequencial_final", "in_nr_sequencial_final", tpInteger},
             {"st_sisbov", "in_st_sisbov", tpString},
             {"st_chip", "in_st_chip", tpString},
             {"peso", "in_peso", tpNumeric},
             {"in_dif", "in_dif", tpString},
             {"cod_barra_ind", "in_cod_barra_ind", tpString},
         }},
        {&MapeamentoCarcacaLote,
         {
             {"DATA_ABATE", "in_dt_abate", tpDate},
             {"SEQUENCIA", "in_nr_sequencial", tpInteger},
             {"CARCACA", "in_nr_banda", tpInteger},
             {"PESO", "in_peso", tpNumeric},
             {"ID_LOTE_ECOTRACE", "in_nr_lote_abate", tpString},
         }},
        {&MapeamentoCarcacaPeso,
         {
             {"DATA_ABATE", "in_dt_abate", tpDate},
             {"SEQUENCIA", "in_nr_sequencial", tpInteger},
             {"CARCACA", "in_nr_banda", tpInteger},
             {"PESO", "in_peso", tpNumeric},
         }},
        {&MapeamentoCarcacaSemPeso,
         {
             {"DATA_ABATE", "in_dt_abate", tpDate},
             {"SEQUENCIA", "in_nr_sequencial", tpInteger},
             {"CARCACA", "in_nr_banda", tpInteger},
             {"ID_LOTE_ECOTRACE", "in_nr_lote_abate", tpString},
         }},
        {&MapeamentoNotasFornecedor,
         {
             {"data_abate", "v_dt_abate", tpDate},
             {"st_forn_cpf_cnpj", "v_forn_cpf_cnpj", tpString},
             {"st_forn_ie", "v_forn_ie", tpString},
             {"forn_nfs", "v_forn_nfes", tpString},
             {"nr_lote_abate", "v_nr_lote_abate", tpString},
             {"nr_sequencial", "v_nr_sequencial", tpInteger},
             {"nr_sequencial_final", "v_nr_sequencial_final", tpInteger},
             {"id_escala_abate", "v_nr_escala_abate", tpInteger},
         }},
        {&MapeamentoLadoCarcaca,
         {
             {"dt_abate", "in_dt_abate", tpDate},
             {"nr_sequencial", "in_nr_sequencial", tpInteger},
             {"nr_lote_abate", "in_nr_lote_abate", tpString},
             {"nr_lado", "in_nr_lado", tpInteger},
         }},
    };
    // The loop takes its bound from the array at the top and indexes this one with it, so a
    // missing table would mean reading past the end.
    ASSERT_EQ(std::size(tabelas), Tabelas.size());
    for (std::size_t t = 0; t < Tabelas.size(); ++t) {
        SCOPED_TRACE(Tabelas[t].nome);
        // Compares the addresses of the variables, not the contents. It stops the test when the
        // two arrays are in a different order, instead of reporting every row as wrong.
        ASSERT_EQ(tabelas[t].variavel, Tabelas[t].variavel);
        // The first dereference gives the smart pointer, the second the list; the fixture must
        // have built it by now.
        const TListaMapeamento& lista = **tabelas[t].variavel;
        // Fatal because the row loop runs to the size of the real list and uses the same index on
        // the expected rows.
        ASSERT_EQ(lista.size(), tabelas[t].linhas.size());
        for (std::size_t i = 0; i < lista.size(); ++i) {
            const Linha& linha = tabelas[t].linhas[i];
            // Rows are reported from 1, so index 6 of the first table shows as row 7, the
            // numbering the blank-key test uses as well.
            SCOPED_TRACE(testing::Message() << "row " << i + 1 << " " << linha.campo);
            EXPECT_EQ(lista[i].NomeColunaDataSet(), QLatin1String(linha.coluna));
            EXPECT_EQ(lista[i].NomeColunaAPI(), QLatin1String(linha.campo));
            EXPECT_EQ(lista[i].TipoDoCampoJSON(), linha.tipo);
        }
    }
}

// A blank key is a JSON field without a source column; all five must survive as
// separate entries, neither trimmed to an empty key nor merged as duplicates.
TEST_F(MapeamentoDadosParaJSON, BlankKeysAreKeptAsSeparateEntries) {
    for (const Tabela& tabela : Tabelas) {
        SCOPED_TRACE(tabela.nome);
        std::vector<int> linhasEmBranco;
        // Raised before each row is looked at, so the collected numbers start at 1.
        int linha = 0;
        for (const TDeDadosParaJSON& entrada : **tabela.variavel) {
            ++linha;
            // A key trimmed from one space to nothing would fail here, before the search for
            // blanks could merely miss it.
            EXPECT_FALSE(entrada.NomeColunaDataSet().isEmpty());
            if (entrada.NomeColunaDataSet() == QLatin1String(" ")) {
                linhasEmBranco.push_back(linha);
            }
        }
        // The table is recognised by the address of its variable. Only the first one has blank
        // keys: rows 7, 8 and 9 for the three licence fields, 11 for faz_num_sisbov and 35 for
        // dt_alteracao_escala.
        const std::vector<int> esperadas = tabela.variavel == &MapeamentoEscalaAbate
                                               ? std::vector<int>{7, 8, 9, 11, 35}
                                               : std::vector<int>{};
        EXPECT_EQ(linhasEmBranco, esperadas);
    }
}

// A JSON object names each field once, so no table may map two columns to one field;
// across all tables only the four types the service's fields use appear, each as
// often as the tables list it (a wrong type on any row shows here).
TEST_F(MapeamentoDadosParaJSON, FieldsAreUniquePerTableAndTypesAddUp) {
    // Counts over all tables, so it lives outside the loop.
    std::map<TJSONTipoCampo, int> porTipo;
    for (const Tabela& tabela : Tabelas) {
        SCOPED_TRACE(tabela.nome);
        // Starts empty for each table: the same field may occur in several tables, as in_dt_abate
        // does, but not twice in one.
        QSet<QString> campos;
        for (const TDeDadosParaJSON& entrada : **tabela.variavel) {
            EXPECT_FALSE(campos.contains(entrada.NomeColunaAPI()))
                << entrada.NomeColunaAPI().toStdString();
            campos.insert(entrada.NomeColunaAPI());
            // A type met for the first time starts at zero, so types that no table uses get no
            // entry at all.
            ++porTipo[entrada.TipoDoCampoJSON()];
        }
    }
    // 51 + 4 + 23 + 9 = 87, the number of rows in all tables. Comparing whole maps also fails on a
    // type that is not listed here, such as tpBoolean, even if it occurs once.
    const std::map<TJSONTipoCampo, int> esperado{
        {tpString, 51}, {tpNumeric, 4}, {tpInteger, 23}, {tpDate, 9}};
    EXPECT_EQ(porTipo, esperado);
}

// A plain TEST under its own suite name: the fixture would already have built the lists, and gtest
// does not accept TEST and TEST_F in one suite. The sequence is start, start again, end, end
// again, start, end.
TEST(MapeamentoDadosParaJSONCiclo, BuiltOnceFreedOnceAndBuiltAgainAfterAnEnd) {
    for (const Tabela& tabela : Tabelas) {
        EXPECT_EQ(*tabela.variavel, nullptr) << tabela.nome;
    }

    InicializaMapeamentoDadosParaJSON();
    // Plain addresses kept only for comparison; the lists still belong to the variables.
    std::array<const TListaMapeamento*, Tabelas.size()> primeiras{};
    for (std::size_t i = 0; i < Tabelas.size(); ++i) {
        primeiras[i] = Tabelas[i].variavel->get();
        ASSERT_NE(primeiras[i], nullptr) << Tabelas[i].nome;
    }

    // A repeated start must leave the lists that readers already hold untouched.
    InicializaMapeamentoDadosParaJSON();
    for (std::size_t i = 0; i < Tabelas.size(); ++i) {
        // The same address shows that the list was not rebuilt. The size check that follows shows
        // that the second start did not append the rows again, which would leave 72 instead of 36
        // in the first table.
        EXPECT_EQ(Tabelas[i].variavel->get(), primeiras[i]) << Tabelas[i].nome;
        EXPECT_EQ((*Tabelas[i].variavel)->size(), static_cast<std::size_t>(Tabelas[i].total));
    }

    // What the end frees the leak check of this suite confirms gone.
    FinalizaMapeamentoDadosParaJSON();
    for (const Tabela& tabela : Tabelas) {
        EXPECT_EQ(*tabela.variavel, nullptr) << tabela.nome;
    }
    // An end with nothing left to free has to be harmless, and the start after it has to work as
    // if it were the first.
    FinalizaMapeamentoDadosParaJSON();

    InicializaMapeamentoDadosParaJSON();
    for (const Tabela& tabela : Tabelas) {
        ASSERT_NE(*tabela.variavel, nullptr) << tabela.nome;
        EXPECT_EQ((*tabela.variavel)->size(), static_cast<std::size_t>(tabela.total));
    }
    // Leaves the variables null, the state in which the other tests and a repeated run of this one
    // begin.
    FinalizaMapeamentoDadosParaJSON();
}

}  // namespace
