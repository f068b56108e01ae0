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
    const Variavel* variavel;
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

class MapeamentoDadosParaJSON : public ::testing::Test {
  protected:
    void SetUp() override { InicializaMapeamentoDadosParaJSON(); }
    void TearDown() override { FinalizaMapeamentoDadosParaJSON(); }
};

TEST_F(MapeamentoDadosParaJSON, EachTableHoldsAllItsEntries) {
    int soma = 0;
    for (const Tabela& tabela : Tabelas) {
        SCOPED_TRACE(tabela.nome);
        ASSERT_NE(*tabela.variavel, nullptr);
        EXPECT_EQ((*tabela.variavel)->size(), static_cast<std::size_t>(tabela.total));
        soma += static_cast<int>((*tabela.variavel)->size());
    }
    EXPECT_EQ(soma, 87);
}

// First and last rows, the blank keys, rows whose names or types break the pattern of
// their neighbours, and the same column mapped differently in different tables.
TEST_F(MapeamentoDadosParaJSON, EntriesKeepColumnFieldAndTypeInTableOrder) {
    struct Caso {
        const Variavel* variavel;
        int linha;  // counted from 1
        const char* coluna;
        const char* campo;
        TJSONTipoCampo tipo;
    };
    const Caso casos[] = {
        {&MapeamentoEscalaAbate, 1, "NUMERO_ORDEM_PRODUCAO", "nr_op", tpString},
        {&MapeamentoEscalaAbate, 2, "DATA_ABATE", "dt_abate", tpDate},
        {&MapeamentoEscalaAbate, 7, " ", "faz_num_lar_lau", tpString},
        {&MapeamentoEscalaAbate, 11, " ", "faz_num_sisbov", tpString},
        {&MapeamentoEscalaAbate, 17, "SEQUENCIA", "nr_escala_abate", tpString},
        {&MapeamentoEscalaAbate, 21, "QUANTIDADE", "qtde", tpInteger},
        {&MapeamentoEscalaAbate, 29, "DATA_NASCIMENTO_FORNECEDOR", "prod_dt_nascimento", tpDate},
        {&MapeamentoEscalaAbate, 35, " ", "dt_alteracao_escala", tpDate},
        {&MapeamentoEscalaAbate, 36, "NUMERO_MONITORAMENTO_TAC", "id_monitoramento", tpString},
        {&MapeamentoNotaFiscalProdutor, 1, "CHAVE_ACESSO", "chave", tpString},
        {&MapeamentoNotaFiscalProdutor, 3, "SERIE", "serie", tpString},
        {&MapeamentoDadosAbate, 1, "id_acabamento", "in_id_acabamento", tpInteger},
        {&MapeamentoDadosAbate, 3, "id_contusao", "in_flag_contusao", tpInteger},
        {&MapeamentoDadosAbate, 4, "data_abate", "in_dt_abate", tpDate},
        {&MapeamentoDadosAbate, 6, "id_destino_mercado", "in_id_destino_mercado", tpNumeric},
        {&MapeamentoDadosAbate, 10, "id_empresa_abate", "in_id_empresa_abate", tpString},
        {&MapeamentoDadosAbate, 22, "in_dif", "in_dif", tpString},
        {&MapeamentoDadosAbate, 23, "cod_barra_ind", "in_cod_barra_ind", tpString},
        {&MapeamentoCarcacaLote, 1, "DATA_ABATE", "in_dt_abate", tpDate},
        {&MapeamentoCarcacaLote, 2, "SEQUENCIA", "in_nr_sequencial", tpInteger},
        {&MapeamentoCarcacaLote, 3, "CARCACA", "in_nr_banda", tpInteger},
        {&MapeamentoCarcacaLote, 5, "ID_LOTE_ECOTRACE", "in_nr_lote_abate", tpString},
        {&MapeamentoCarcacaPeso, 4, "PESO", "in_peso", tpNumeric},
        {&MapeamentoCarcacaSemPeso, 4, "ID_LOTE_ECOTRACE", "in_nr_lote_abate", tpString},
        {&MapeamentoNotasFornecedor, 1, "data_abate", "v_dt_abate", tpDate},
        {&MapeamentoNotasFornecedor, 4, "forn_nfs", "v_forn_nfes", tpString},
        {&MapeamentoNotasFornecedor, 8, "id_escala_abate", "v_nr_escala_abate", tpInteger},
        {&MapeamentoLadoCarcaca, 1, "dt_abate", "in_dt_abate", tpDate},
        {&MapeamentoLadoCarcaca, 4, "nr_lado", "in_nr_lado", tpInteger},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(testing::Message() << caso.campo << " at row " << caso.linha);
        const TListaMapeamento& lista = **caso.variavel;
        ASSERT_LE(static_cast<std::size_t>(caso.linha), lista.size());
        const TDeDadosParaJSON& entrada = lista[static_cast<std::size_t>(caso.linha - 1)];
        EXPECT_EQ(entrada.NomeColunaDataSet(), QLatin1String(caso.coluna));
        EXPECT_EQ(entrada.NomeColunaAPI(), QLatin1String(caso.campo));
        EXPECT_EQ(entrada.TipoDoCampoJSON(), caso.tipo);
    }
}

// A blank key is a JSON field without a source column; all five must survive as
// separate entries, neither trimmed to an empty key nor merged as duplicates.
TEST_F(MapeamentoDadosParaJSON, BlankKeysAreKeptAsSeparateEntries) {
    for (const Tabela& tabela : Tabelas) {
        SCOPED_TRACE(tabela.nome);
        std::vector<int> linhasEmBranco;
        int linha = 0;
        for (const TDeDadosParaJSON& entrada : **tabela.variavel) {
            ++linha;
            EXPECT_FALSE(entrada.NomeColunaDataSet().isEmpty());
            if (entrada.NomeColunaDataSet() == QLatin1String(" ")) {
                linhasEmBranco.push_back(linha);
            }
        }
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
    std::map<TJSONTipoCampo, int> porTipo;
    for (const Tabela& tabela : Tabelas) {
        SCOPED_TRACE(tabela.nome);
        QSet<QString> campos;
        for (const TDeDadosParaJSON& entrada : **tabela.variavel) {
            EXPECT_FALSE(campos.contains(entrada.NomeColunaAPI()))
                << entrada.NomeColunaAPI().toStdString();
            campos.insert(entrada.NomeColunaAPI());
            ++porTipo[entrada.TipoDoCampoJSON()];
        }
    }
    const std::map<TJSONTipoCampo, int> esperado{
        {tpString, 51}, {tpNumeric, 4}, {tpInteger, 23}, {tpDate, 9}};
    EXPECT_EQ(porTipo, esperado);
}

TEST(MapeamentoDadosParaJSONCiclo, BuiltOnceFreedOnceAndBuiltAgainAfterAnEnd) {
    for (const Tabela& tabela : Tabelas) {
        EXPECT_EQ(*tabela.variavel, nullptr) << tabela.nome;
    }

    InicializaMapeamentoDadosParaJSON();
    std::array<const TListaMapeamento*, Tabelas.size()> primeiras{};
    for (std::size_t i = 0; i < Tabelas.size(); ++i) {
        primeiras[i] = Tabelas[i].variavel->get();
        ASSERT_NE(primeiras[i], nullptr) << Tabelas[i].nome;
    }

    // A repeated start must leave the lists that readers already hold untouched.
    InicializaMapeamentoDadosParaJSON();
    for (std::size_t i = 0; i < Tabelas.size(); ++i) {
        EXPECT_EQ(Tabelas[i].variavel->get(), primeiras[i]) << Tabelas[i].nome;
        EXPECT_EQ((*Tabelas[i].variavel)->size(), static_cast<std::size_t>(Tabelas[i].total));
    }

    // What the end frees the leak check of this suite confirms gone.
    FinalizaMapeamentoDadosParaJSON();
    for (const Tabela& tabela : Tabelas) {
        EXPECT_EQ(*tabela.variavel, nullptr) << tabela.nome;
    }
    FinalizaMapeamentoDadosParaJSON();

    InicializaMapeamentoDadosParaJSON();
    for (const Tabela& tabela : Tabelas) {
        ASSERT_NE(*tabela.variavel, nullptr) << tabela.nome;
        EXPECT_EQ((*tabela.variavel)->size(), static_cast<std::size_t>(tabela.total));
    }
    FinalizaMapeamentoDadosParaJSON();
}

}  // namespace
