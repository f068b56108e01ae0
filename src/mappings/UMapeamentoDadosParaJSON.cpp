/*
 * Pairs the columns of eight queries with the JSON fields they feed, first as compile-time row
 * arrays and then as heap lists reached through eight global pointers. Tabelas ties each pointer
 * to its rows, and the build and free functions both walk it. Building goes through local lists
 * that are published only when all of them exist. The flag and the pointers are plain variables
 * without a lock, so building and freeing must not overlap with each other or with a reader.
 */
#include "mappings/UMapeamentoDadosParaJSON.h"

#include <array>
#include <cstddef>
#include <span>
#include <utility>

// A further table needs a definition here, its extern in the header, a row array and an entry in
// Tabelas, whose size is written out. Without the Tabelas entry the pointer would stay null.
std::unique_ptr<const TListaMapeamento> MapeamentoEscalaAbate;
std::unique_ptr<const TListaMapeamento> MapeamentoNotaFiscalProdutor;
std::unique_ptr<const TListaMapeamento> MapeamentoDadosAbate;
std::unique_ptr<const TListaMapeamento> MapeamentoCarcacaLote;
std::unique_ptr<const TListaMapeamento> MapeamentoCarcacaPeso;
std::unique_ptr<const TListaMapeamento> MapeamentoCarcacaSemPeso;
std::unique_ptr<const TListaMapeamento> MapeamentoNotasFornecedor;
std::unique_ptr<const TListaMapeamento> MapeamentoLadoCarcaca;

namespace {

using enum TJSONTipoCampo;

// Plain pointers to string literals keep the row arrays constexpr, so they are ready before any
// code runs; the QString copies are made only in CriaLista.
struct Linha {
    const char* coluna;
    const char* campo;
    TJSONTipoCampo tipo;
};

// Column names are kept exactly as the queries deliver them: some tables in capitals,
// others in small letters. " " stands for a JSON field that no column feeds.
constexpr Linha EscalaAbate[] = {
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
};

constexpr Linha NotaFiscalProdutor[] = {
    {"CHAVE_ACESSO", "chave", tpString},
    {"NUMERO_NOTA_FISCAL_PRODUTOR", "numero", tpString},
    {"SERIE", "serie", tpString},
};

// The type cannot be told from the column's prefix: id_destino_mercado goes out as tpNumeric and
// id_empresa_abate as tpString, while the other id_ columns here are tpInteger.
constexpr Linha DadosAbate[] = {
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
};

// CarcacaPeso is this table without the lot, CarcacaSemPeso this table without the weight. The
// shared rows are repeated in each, so a renamed column or field has to be changed in all three.
constexpr Linha CarcacaLote[] = {
    {"DATA_ABATE", "in_dt_abate", tpDate},
    {"SEQUENCIA", "in_nr_sequencial", tpInteger},
    {"CARCACA", "in_nr_banda", tpInteger},
    {"PESO", "in_peso", tpNumeric},
    {"ID_LOTE_ECOTRACE", "in_nr_lote_abate", tpString},
};

constexpr Linha CarcacaPeso[] = {
    {"DATA_ABATE", "in_dt_abate", tpDate},
    {"SEQUENCIA", "in_nr_sequencial", tpInteger},
    {"CARCACA", "in_nr_banda", tpInteger},
    {"PESO", "in_peso", tpNumeric},
};

constexpr Linha CarcacaSemPeso[] = {
    {"DATA_ABATE", "in_dt_abate", tpDate},
    {"SEQUENCIA", "in_nr_sequencial", tpInteger},
    {"CARCACA", "in_nr_banda", tpInteger},
    {"ID_LOTE_ECOTRACE", "in_nr_lote_abate", tpString},
};

// Some columns also occur in DadosAbate but feed other names here: st_forn_cpf_cnpj goes to
// v_forn_cpf_cnpj, there to in_st_forn_cpf_cnpj. The rows therefore cannot be shared.
constexpr Linha NotasFornecedor[] = {
    {"data_abate", "v_dt_abate", tpDate},
    {"st_forn_cpf_cnpj", "v_forn_cpf_cnpj", tpString},
    {"st_forn_ie", "v_forn_ie", tpString},
    {"forn_nfs", "v_forn_nfes", tpString},
    {"nr_lote_abate", "v_nr_lote_abate", tpString},
    {"nr_sequencial", "v_nr_sequencial", tpInteger},
    {"nr_sequencial_final", "v_nr_sequencial_final", tpInteger},
    {"id_escala_abate", "v_nr_escala_abate", tpInteger},
};

// The date column is dt_abate here, not data_abate as in DadosAbate, though both feed in_dt_abate.
constexpr Linha LadoCarcaca[] = {
    {"dt_abate", "in_dt_abate", tpDate},
    {"nr_sequencial", "in_nr_sequencial", tpInteger},
    {"nr_lote_abate", "in_nr_lote_abate", tpString},
    {"nr_lado", "in_nr_lado", tpInteger},
};

// Holds the address of the global pointer, not of a list: that address is a constant, so Tabelas
// can be constexpr while the pointers are still null.
struct Tabela {
    std::unique_ptr<const TListaMapeamento>* variavel;
    std::span<const Linha> linhas;
};

// The order in which the tables are built and freed.
constexpr std::array<Tabela, 8> Tabelas{{
    {&MapeamentoEscalaAbate, EscalaAbate},
    {&MapeamentoNotaFiscalProdutor, NotaFiscalProdutor},
    {&MapeamentoDadosAbate, DadosAbate},
    {&MapeamentoCarcacaLote, CarcacaLote},
    {&MapeamentoCarcacaPeso, CarcacaPeso},
    {&MapeamentoCarcacaSemPeso, CarcacaSemPeso},
    {&MapeamentoNotasFornecedor, NotasFornecedor},
    {&MapeamentoLadoCarcaca, LadoCarcaca},
}};

// Built once: a repeated start must not replace lists a reader may already hold.
bool construidas = false;

// Copies the rows in their order, blank column names included. fromLatin1 turns each byte into one
// character, so the row texts should stay ASCII: an accented letter saved as UTF-8 would become
// two characters.
std::unique_ptr<const TListaMapeamento> CriaLista(std::span<const Linha> linhas) {
    auto lista = std::make_unique<TListaMapeamento>();
    lista->reserve(linhas.size());
    for (const Linha& linha : linhas) {
        lista->emplace_back(QString::fromLatin1(linha.coluna), QString::fromLatin1(linha.campo),
                            linha.tipo);
    }
    // The list becomes const on return; from here on nobody can change it through the pointer.
    return lista;
}

void LiberaLista(std::unique_ptr<const TListaMapeamento>& variavel) {
    // reset() empties the variable before it frees the list, so no reader can reach a
    // list while it is being freed.
    variavel.reset();
}

}  // namespace

void InicializaMapeamentoDadosParaJSON() {
    if (construidas) {
        return;
    }
    // All or nothing: a failure while building leaves every variable empty.
    std::array<std::unique_ptr<const TListaMapeamento>, Tabelas.size()> listas;
    // Everything that can throw, the allocations, happens in this loop. If it fails at the fourth
    // table, the three finished lists are freed with the local array.
    for (std::size_t i = 0; i < Tabelas.size(); ++i) {
        listas[i] = CriaLista(Tabelas[i].linhas);
    }
    // Moving a unique_ptr cannot throw, so once the first variable is filled the others follow.
    for (std::size_t i = 0; i < Tabelas.size(); ++i) {
        *Tabelas[i].variavel = std::move(listas[i]);
    }
    // Set last, so that a build that failed can be tried again.
    construidas = true;
}

void FinalizaMapeamentoDadosParaJSON() {
    if (!construidas) {
        return;
    }
    // Each list is freed through its variable, which is null afterwards; a reader must not keep a
    // reference to a list or an entry beyond this point.
    for (const Tabela& tabela : Tabelas) {
        LiberaLista(*tabela.variavel);
    }
    // Lets a later InicializaMapeamentoDadosParaJSON() build the tables anew.
    construidas = false;
}
