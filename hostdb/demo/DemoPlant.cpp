/*
 * Fills a host database with an invented slaughter plant: fixed reference records first, then day
 * by day animals, their quarters, receipts from other plants, orders and invoices.
 * generateDemoPlant checks the options and PlantBuilder does the work in one transaction, handing
 * its rows to a BulkWriter. A quarter is written as an entry lot when it is made, then parked in
 * pending_ under its shipping day until shipDay puts it into an order. Chance comes from a single
 * seeded generator, so adding, dropping or moving a draw changes what is generated after it. Ids
 * are counted in the builder from fixed starting values and not read from the database.
 */
#include "DemoPlant.h"

#include "BulkWriter.h"
#include "hostdb/routines/HostDatabase.h"
#include "platform/data/Errors.h"
#include "platform/data/Query.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace velna::hostdb {

using data::ParamType;

// Answers the message of the first rule that fails, or an empty string when the options can be
// used; generateDemoPlant throws that message as its error.
QString PlantOptions::problem() const {
    if (days < kMinDays || days > kMaxDays) {
        return QStringLiteral("os dias de abate devem ir de %1 a %2, não %3")
            .arg(kMinDays)
            .arg(kMaxDays)
            .arg(days);
    }
    if (headPerDay < kMinHeadPerDay || headPerDay > kMaxHeadPerDay) {
        return QStringLiteral("as cabeças por dia devem ir de %1 a %2, não %3")
            .arg(kMinHeadPerDay)
            .arg(kMaxHeadPerDay)
            .arg(headPerDay);
    }
    if (!firstDay.isValid()) {
        return QStringLiteral("o primeiro dia de abate não é uma data válida (use dd/mm/aaaa)");
    }
    // The blank test looks at the trimmed name, the length test at the name as given, so
    // surrounding spaces count towards the 30.
    if (demoUser.trimmed().isEmpty() || demoUser.size() > 30) {
        return QStringLiteral("o usuário de demonstração deve ter de 1 a 30 caracteres");
    }
    return {};
}

// The name has to carry its schema, as build() writes it, for instance VELNA_PEC.DIA in any case.
// An unknown name answers 0, just like a table without rows.
qint64 PlantSummary::count(const QString& table) const {
    for (const auto& [name, n] : rows) {
        if (name.compare(table, Qt::CaseInsensitive) == 0) {
            return n;
        }
    }
    return 0;
}

namespace {

// splitmix64: the same numbers from the same seed on every platform and
// library, which the standard distributions do not promise.
class Rng {
  public:
    explicit Rng(quint64 seed) : state_(seed) {}
    quint64 next() {
        // Unsigned arithmetic wraps by definition. The step is odd, so the state runs through all
        // 64-bit values before it repeats, and a seed of 0 works like any other.
        quint64 z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Inclusive.
    int range(int lo, int hi) {
        // Needs lo <= hi; with hi = lo - 1 the divisor would be zero. For range(-3000, 3000) the
        // remainder of 6001 lies in 0 to 6000, which gives -3000 to 3000. The bias of the
        // remainder is negligible for ranges this small against 64 bits.
        return lo + static_cast<int>(next() % static_cast<quint64>(hi - lo + 1));
    }
    // Uses up one draw whatever p is, even for 0 or 100.
    bool percent(int p) { return range(0, 99) < p; }
    template <typename T>
    const T& pick(const std::vector<T>& items) {
        // The list must not be empty, as range would then be asked for 0 to -1.
        return items[static_cast<size_t>(range(0, static_cast<int>(items.size()) - 1))];
    }
    // An index drawn with the given weights.
    int weighted(const std::vector<int>& weights) {
        int total = 0;
        for (int w : weights) {
            total += w;
        }
        // Walks the weights, taking each one off r until r falls inside one. With {62, 35, 3} a
        // draw of 70 passes the first, leaves 8 and answers index 1. An entry of weight 0 is never
        // chosen, and the total must be positive.
        int r = range(0, total - 1);
        for (size_t i = 0; i < weights.size(); ++i) {
            if (r < weights[i]) {
                return static_cast<int>(i);
            }
            r -= weights[i];
        }
        // With no negative weights the loop has returned before this point, because r starts below
        // the total.
        return static_cast<int>(weights.size()) - 1;
    }
    template <typename T>
    void shuffle(std::vector<T>& items) {
        // Fisher-Yates from the back: each slot swaps with itself or an earlier one. std::shuffle
        // leaves its use of the generator to the library, so its order could differ between
        // platforms.
        for (size_t i = items.size(); i > 1; --i) {
            std::swap(items[i - 1], items[static_cast<size_t>(range(0, static_cast<int>(i) - 1))]);
        }
    }

  private:
    quint64 state_;
};

// An invalid QVariant, which counts as null, so it is the way to leave a column empty in a row.
const QVariant kNull;
QVariant I(qint64 v) {
    return QVariant(static_cast<qlonglong>(v));
}
QVariant S(const char* text) {
    return QVariant(QString::fromUtf8(text));
}
QVariant S(const QString& text) {
    return QVariant(text);
}
QVariant D(const QDate& d) {
    return QVariant(d);
}
QVariant DT(const QDateTime& d) {
    return QVariant(d);
}
// Weights and money are kept as whole grams and cents, so that every backend
// stores exactly the same decimal.
QVariant kg(qint64 grams) {
    // The division comes last, after the sums were done on whole numbers: kg(147250) binds 147.25.
    return QVariant(static_cast<double>(grams) / 1000.0);
}
QVariant money(qint64 cents) {
    return QVariant(static_cast<double>(cents) / 100.0);
}
// Ids here start at 1, so the builder uses 0 for "none" in its variables, and this turns it into a
// database null.
QVariant idOrNull(qint64 id) {
    return id > 0 ? I(id) : kNull;
}

constexpr ParamType kInt = ParamType::Integer;
constexpr ParamType kNum = ParamType::Float;
constexpr ParamType kText = ParamType::Text;
constexpr ParamType kDate = ParamType::Date;
constexpr ParamType kDateTime = ParamType::DateTime;

// The tables the plant fills, parents first.
enum Table {
    // The enumerators double as BulkWriter handles. The builder's constructor adds layouts() in
    // index order to an empty writer, so the handle addTable answers equals the enumerator,
    // beginning with 0.
    tEmpresa,
    tConfig,
    tUsuarioEmpresa,
    tCliente,
    tMaterial,
    tCamara,
    tEndereco,
    tFamilia,
    tFamiliaMp,
    tLinha,
    tDestino,
    tParametros,
    tProduto,
    tDia,
    tLoteAbate,
    tRegistro,
    tRecepcao,
    tItemRecepcao,
    tRomaneio,
    tPedido,
    tNotaFiscal,
    tItemPedido,
    tItemPedidoLote,
    tLoteEntrada,
    tQuarteio,
    tConformidade,
    // Sizes the array of layouts. A new table needs its enumerator and its layout at the same
    // position, after the tables it refers to. With fewer layouts than enumerators the code would
    // still compile and leave blank layouts at the end.
    kTableCount
};

// Built once, on the first call. The column order is a contract with the w_.row calls below, which
// pass bare values by position. BulkWriter checks their number only, so two swapped columns of the
// same type would go unnoticed.
const std::array<TableLayout, kTableCount>& layouts() {
    static const std::array<TableLayout, kTableCount> l{{
        {"velna_fis",
         "EMPRESA",
         {{"CODIGO_EMPRESA", kInt},
          {"RAZAO_SOCIAL", kText},
          {"NOME_FANTASIA", kText},
          {"CNPJ", kText},
          {"CIDADE", kText},
          {"UF", kText},
          {"SIF", kInt}}},
        {"velna",
         "CONFIG_VELNA",
         {{"ID_CONFIG", kInt},
          {"NOME_PLANTA", kText},
          {"GERAR_ESTOQUE_ABATE", kText},
          {"VERSAO_BANCO", kText}}},
        {"velna", "USUARIO_EMPRESA", {{"USUARIO", kText}, {"CODIGO_EMPRESA", kInt}}},
        {"velna_fin",
         "CLIENTE",
         {{"CODIGO_CLIENTE", kInt},
          {"RAZAO_SOCIAL", kText},
          {"NOME_FANTASIA", kText},
          {"CNPJ", kText},
          {"CIDADE", kText},
          {"UF", kText},
          {"ATIVO", kInt}}},
        {"velna_mat",
         "MATERIAL",
         {{"CODIGO_MATERIAL", kInt}, {"DESCRICAO", kText}, {"UNIDADE", kText}}},
        {"velna_mat",
         "CAMARA",
         {{"ID_CAMARA", kInt},
          {"CODIGO_EMPRESA", kInt},
          {"CODIGO_CAMARA", kInt},
          {"NUMERO_CAMARA", kInt},
          {"DESCRICAO", kText},
          {"TEMPERATURA", kNum}}},
        {"velna_mat",
         "ENDERECO_ALMOXARIFADO",
         {{"ID_ENDERECO_ALMOXARIFADO", kInt},
          {"ID_CAMARA", kInt},
          {"DESCRICAO", kText},
          {"ATIVO", kInt}}},
        {"velna_pcp",
         "FAMILIA",
         {{"ID_FAMILIA", kInt},
          {"CODIGO_FAMILIA", kInt},
          {"DESCRICAO", kText},
          {"REFERENCIA_RASTREABILIDADE", kInt},
          {"ATIVO", kInt}}},
        {"velna_pcp",
         "FAMILIA_MATERIA_PRIMA",
         {{"ID_FAMILIA_MATERIA_PRIMA", kInt}, {"CODIGO_MATERIAL", kInt}, {"ID_FAMILIA", kInt}}},
        {"velna_pcp",
         "LINHA_PRODUCAO",
         {{"ID_LINHA_PRODUCAO", kInt},
          {"CODIGO_EMPRESA", kInt},
          {"DESCRICAO", kText},
          {"ATIVA", kInt},
          {"TIPO_PROCESSO", kText},
          {"SIF", kInt},
          {"LOCAL_PRODUCAO", kText}}},
        {"velna_pec",
         "DESTINO_ABATE",
         {{"ID_DESTINO_ABATE", kInt},
          {"SIGLA", kText},
          {"DESCRICAO", kText},
          {"CLASSIFICACAO_RASTREABILIDADE", kText},
          {"ATIVO", kInt}}},
        {"velna_pec",
         "PARAMETROS",
         {{"CODIGO_EMPRESA", kInt},
          {"UTILIZA_DESCLASSIFICACAO_BANDA", kInt},
          {"DATA_EMISSAO_RELATORIO", kInt},
          {"PESO_MINIMO_CARCACA", kNum}}},
        {"velna_ven",
         "PRODUTO",
         {{"SEQUENCIAL_PRODUTO", kInt},
          {"CODIGO_PRODUTO", kText},
          {"DESCRICAO", kText},
          {"CODIGO_MATERIAL", kInt},
          {"UNIDADE", kText},
          {"ATIVO", kInt}}},
        {"velna_pec",
         "DIA",
         {{"ID_DIA", kInt}, {"NUMERO_DIA", kText}, {"DATA_EMISSAO", kDate}, {"UF_ORIGEM", kText}}},
        {"velna_pec",
         "LOTE_ABATE",
         {{"ID_LOTE_ABATE", kInt},
          {"CODIGO_EMPRESA", kInt},
          {"SEQUENCIA", kInt},
          {"DATA_ABATE", kDate},
          {"ID_DESTINO_ABATE", kInt},
          {"QUANTIDADE_ANIMAIS", kInt},
          {"PECUARISTA", kText},
          {"CIDADE_ORIGEM", kText},
          {"UF_ORIGEM", kText}}},
        {"velna_pec",
         "REGISTRO_ABATE",
         {{"ID_REGISTRO_ABATE", kInt},
          {"CODIGO_EMPRESA", kInt},
          {"ID_LOTE_ABATE", kInt},
          {"SEQUENCIA_ABATE", kInt},
          {"DATA_ABATE", kDate},
          {"NUMERO_BRINCO", kText},
          {"ID_DIA", kInt},
          {"SEXO", kText},
          {"RESULTADO_CLASSIFICACAO", kText},
          {"PESO_BANDA_A", kNum},
          {"PESO_BANDA_B", kNum},
          {"ID_ENDERECO_ALMOXARIFADO", kInt},
          {"ID_ENDERECO_ALMOXARIFADO_B", kInt},
          {"PROCEDENCIA_FINAL", kInt},
          {"PROCEDENCIA_FINAL_B", kInt}}},
        {"velna_ven",
         "RECEPCAO_PRODUTO",
         {{"ID_RECEPCAO_PRODUTO", kInt},
          {"CODIGO_EMPRESA", kInt},
          {"DATA_RECEPCAO", kDate},
          {"FORNECEDOR", kText},
          {"NUMERO_NOTA_ENTRADA", kInt},
          {"ID_DESTINO_ABATE", kInt}}},
        {"velna_ven",
         "ITEM_RECEPCAO_PRODUTO",
         {{"ID_ITEM_RECEPCAO_PRODUTO", kInt},
          {"ID_RECEPCAO_PRODUTO", kInt},
          {"SEQUENCIAL_PRODUTO", kInt},
          {"SIF", kInt},
          {"QUANTIDADE", kInt},
          {"PESO", kNum}}},
        {"velna_ven",
         "ROMANEIO",
         {{"SEQUENCIAL_ROMANEIO", kInt},
          {"CODIGO_EMPRESA", kInt},
          {"DATA", kDate},
          {"PLACA_VEICULO", kText},
          {"MOTORISTA", kText}}},
        {"velna_ven",
         "PEDIDO",
         {{"SEQUENCIAL_PEDIDO", kInt},
          {"NUMERO_PEDIDO", kText},
          {"CODIGO_EMPRESA", kInt},
          {"CODIGO_CLIENTE", kInt},
          {"DATA_PEDIDO", kDate},
          {"DATA_FATURAMENTO", kDate},
          {"SEQUENCIAL_ROMANEIO", kInt},
          {"SITUACAO", kText}}},
        {"velna_fis",
         "NOTA_FISCAL",
         {{"ID_NOTA_FISCAL", kInt},
          {"CODIGO_EMPRESA", kInt},
          {"NUMERO_NOTA", kInt},
          {"SERIE", kText},
          {"TIPO_NOTA", kText},
          {"SITUACAO", kText},
          {"DATA_EMISSAO", kDate},
          {"SEQUENCIAL_PEDIDO", kInt},
          {"VALOR_TOTAL", kNum}}},
        {"velna_ven",
         "ITEM_PEDIDO",
         {{"SEQUENCIAL_ITEM_PEDIDO", kInt},
          {"SEQUENCIAL_PEDIDO", kInt},
          {"SEQUENCIAL_PRODUTO", kInt},
          {"QUANTIDADE", kInt},
          {"PRECO_QUILO", kNum}}},
        {"velna_ven",
         "ITEM_PEDIDO_LOTE",
         {{"ID_ITEM_PEDIDO_LOTE", kInt},
          {"SEQUENCIAL_ITEM_PEDIDO", kInt},
          {"SEQUENCIAL_PRODUTO", kInt},
          {"PESO", kNum},
          {"DATA_MOVIMENTACAO", kDateTime}}},
        {"velna_pcp",
         "LOTE_ENTRADA",
         {{"ID_LOTE_ENTRADA", kInt},
          {"CODIGO_EMPRESA", kInt},
          {"NUMERO_CAIXA", kInt},
          {"TIPO_MOVIMENTO", kText},
          {"SEQUENCIAL_PRODUTO", kInt},
          {"PESO", kNum},
          {"DATA_PRODUCAO", kDate},
          {"CODIGO_SIF", kInt},
          {"PROCEDENCIA", kInt},
          {"ID_ITEM_PEDIDO_LOTE", kInt},
          {"ID_ITEM_RECEPCAO_PRODUTO", kInt}}},
        {"velna_pcp",
         "QUARTEIO",
         {{"ID_QUARTEIO", kInt},
          {"ID_REGISTRO_ABATE", kInt},
          {"ID_LOTE_ENTRADA", kInt},
          {"BANDA", kInt},
          {"TIPO_QUARTEIO", kText},
          {"PESO", kNum}}},
        {"velna_pec",
         "CONFORMIDADE_CARCACA",
         {{"ID_CONFORMIDADE_CARCACA", kInt},
          {"ID_REGISTRO_ABATE", kInt},
          {"BANDA", kInt},
          {"ID_DESTINO_ABATE", kInt},
          {"ID_LOTE_ENTRADA", kInt},
          {"CONFORME", kInt}}},
    }};
    return l;
}

// ---- the plant's fixed records ----------------------------------------------

struct Company {
    // Must run 1, 2 and so on in array order: animal() finds a company's record at
    // kCompanies[company - 1].
    int code;
    const char* name;
    const char* tradeName;
    const char* cnpj;
    const char* city;
    const char* uf;
    int sif;
};
// Inspection numbers of two and four digits; the receipts bring one, three and five.
constexpr Company kCompanies[] = {
    {1, "Frigorífico Boi Dourado Ltda", "Boi Dourado", "04.512.377/0001-08", "Barretos", "SP",
     1234},
    {2, "Frigorífico Vale do Araguaia S.A.", "Vale do Araguaia", "11.230.845/0001-61",
     "Barra do Garças", "MT", 27},
};

struct Line {
    int id;
    int company;
    const char* description;
    int active;
    const char* process;
    int sif;  // 0: none
    const char* place;
};
// Every way the header builds the inspection caption, inactive lines and
// lines of other process types.
constexpr Line kLines[] = {
    {1, 1, "Abate e Desossa de Bovinos", 1, "M", 1234, "Barretos-SP"},
    {2, 1, "Expedição de Quartos Resfriados", 1, "M", 0, "Unidade Barretos"},
    {3, 1, "Abate de Bovinos (linha antiga)", 0, "M", 1234, "Barretos-SP"},
    {4, 1, "Fábrica de Embutidos", 1, "E", 0, nullptr},
    {5, 2, "Abate de Bovinos Araguaia", 1, "M", 0, nullptr},
    {6, 2, "Graxaria", 1, "G", 0, nullptr},
    {7, 2, "Desossa Araguaia (desativada)", 0, "M", 27, "Barra do Garças-MT"},
    {8, 2, "Câmara de Quartos Araguaia", 1, "M", 27, nullptr},
};

struct Destination {
    int id;
    const char* sigla;  // null: printed as "MI"
    const char* description;
    const char* klass;
    int active;
    // Relative weights that happen to add up to 100, so they read as percentages. The 0 keeps the
    // inactive destination from being drawn, though its row is still written.
    int weight;  // how often animals get it
};
constexpr Destination kDestinations[] = {
    {1, "UE", "União Europeia", "A", 1, 20},
    {2, "CHN", "China", "B", 1, 20},
    {3, "HIL", "Cota Hilton", "A", 1, 10},
    {4, "LIS", "Lista Geral de Exportação", "C", 1, 15},
    {5, "MI", "Mercado Interno", "D", 1, 25},
    {6, "EUA", "Estados Unidos", "B", 1, 8},
    {7, "RUS", "Rússia", "C", 0, 0},
    {8, nullptr, "Habilitação Não Informada", nullptr, 1, 2},
};
// Destinations the inspection judges every carcass side for.
constexpr int kJudged[] = {1, 2, 3, 5};
// Has to stay the id of the "MI" row in kDestinations; judge() passes each side it judges for this
// destination.
constexpr int kDestinoMi = 5;

struct Family {
    int id;
    int code;
    const char* description;
    int reference;  // -1: null
    int active;
};
// Quarter groups 1, 2, 3, none, 0 and another value.
constexpr Family kFamilies[] = {
    {1, 101, "Traseiro Bovino", 1, 1},
    {2, 102, "Ponta de Agulha Bovina", 2, 1},
    {3, 103, "Dianteiro Bovino", 3, 1},
    {4, 104, "Quartos para Charque", -1, 1},
    {5, 105, "Quartos sem Rastreabilidade", 0, 1},
    {6, 106, "Meia Carcaça", 9, 1},
    {7, 107, "Traseiro Exportação (descontinuada)", 1, 0},
};

struct Product {
    // Must equal the position in kProducts plus one, because product() indexes with it. The
    // material code is derived from it too, as 5000 + seq.
    int seq;
    const char* code;
    const char* description;
    int family;      // 0: the material has no family
    // A 0 here keeps the product out of the normal choice in productFor, so it turns up only by
    // way of kOddProducts.
    char quarter;    // T, P, D: the quarter it is cut as; 0 for the odd ones
    int pricePerKg;  // cents
};
constexpr Product kProducts[] = {
    {1, "10101", "Traseiro Especial Resfriado", 1, 'T', 2490},
    {2, "10102", "Traseiro Serrote Resfriado", 1, 'T', 2350},
    {3, "10103", "Traseiro Especial Congelado", 1, 'T', 2290},
    {4, "10104", "Traseiro Cota Hilton Resfriado", 1, 'T', 2890},
    {5, "10105", "Traseiro Exportação Resfriado", 7, 'T', 2690},
    {6, "10201", "Ponta de Agulha Resfriada", 2, 'P', 1690},
    {7, "10202", "Ponta de Agulha Congelada", 2, 'P', 1590},
    {8, "10301", "Dianteiro com Costela Resfriado", 3, 'D', 1890},
    {9, "10302", "Dianteiro sem Costela Resfriado", 3, 'D', 1990},
    {10, "10303", "Dianteiro Cinco Costelas Resfriado", 3, 'D', 1850},
    {11, "10304", "Dianteiro Congelado", 3, 'D', 1790},
    {12, "10901", "Quarto Traseiro sem Classificação", 0, 0, 2100},
    {13, "10902", "Quarto Dianteiro para Charque", 4, 0, 1650},
    {14, "10903", "Quarto Casado Resfriado", 5, 0, 2050},
    {15, "10904", "Meia Carcaça Resfriada", 6, 0, 1950},
};
// The odd products, one per way a product falls outside the quarter groups.
constexpr int kOddProducts[] = {12, 13, 14, 15};

// No range check: seq has to be one of the numbers in kProducts, 1 to 15.
const Product& product(int seq) {
    return kProducts[seq - 1];
}

struct Place {
    const char* city;
    const char* uf;
};
// A vector and not a plain array, as are the lists below, because Rng::pick takes a vector.
const std::vector<Place> kClientCities{
    {"São Paulo", "SP"},      {"Campinas", "SP"},       {"Ribeirão Preto", "SP"},
    {"Santos", "SP"},         {"Belo Horizonte", "MG"}, {"Uberlândia", "MG"},
    {"Rio de Janeiro", "RJ"}, {"Niterói", "RJ"},        {"Curitiba", "PR"},
    {"Londrina", "PR"},       {"Goiânia", "GO"},        {"Campo Grande", "MS"},
    {"Cuiabá", "MT"},         {"Brasília", "DF"},       {"Salvador", "BA"},
    {"Recife", "PE"},         {"Porto Alegre", "RS"},   {"Florianópolis", "SC"},
    {"Vitória", "ES"},        {"Fortaleza", "CE"},
};
const std::vector<Place> kFarmCities{
    {"Barretos", "SP"}, {"Araçatuba", "SP"},       {"Presidente Prudente", "SP"},
    {"Uberaba", "MG"},  {"Rio Verde", "GO"},       {"Campo Grande", "MS"},
    {"Água Boa", "MT"}, {"Barra do Garças", "MT"}, {"Cáceres", "MT"},
};
const std::vector<const char*> kClientKinds{
    "Supermercados", "Frigorífico", "Açougue", "Distribuidora de Carnes", "Casa de Carnes",
    "Churrascaria",  "Atacadão",    "Mercado", "Empório das Carnes",      "Comercial de Alimentos",
};
const std::vector<const char*> kClientNames{
    "Boa Vista",   "São Jorge", "Pantanal",    "Serra Azul", "Três Irmãos",
    "Bom Preço",   "Gaúcho",    "Santa Clara", "Real",       "Aparecida",
    "Nova Era",    "Paulistão", "Rio Verde",   "Campeão",    "Estrela do Sul",
    "Bandeirante", "Ipiranga",  "Central",     "Vitória",    "Primavera",
};
const std::vector<const char*> kCompanySuffixes{"Ltda", "S.A.", "Eireli", "Ltda ME"};
const std::vector<const char*> kFarms{
    "Fazenda Santa Rita", "Fazenda Boa Esperança", "Fazenda São João",   "Fazenda Três Marias",
    "Fazenda Rio Claro",  "Fazenda Sertãozinho",   "Fazenda Água Limpa", "Fazenda Ouro Verde",
};
const std::vector<const char*> kPeople{
    "José Carlos Pereira",   "Antônio Ribeiro da Silva", "Maria Aparecida Souza",
    "João Batista Oliveira", "Luiz Fernando Almeida",    "Sebastião Rodrigues",
    "Ana Paula Martins",     "Paulo Henrique Costa",
};
const std::vector<const char*> kDrivers{
    "Carlos Eduardo Santos", "Marcos Vinícius Lima", "Rogério Alves",
    "Edson Ferreira",        "Claudinei Moraes",     "Valdir Gonçalves",
};
struct Supplier {
    const char* name;
    int sif;
};
// The order of the first three matters: the receipts of day 0 take them by index for inspection
// numbers of three, five and one digits. Later days pick from the whole list.
const std::vector<Supplier> kSuppliers{
    {"Frigorífico Estrela do Oeste Ltda", 385}, {"Cooperativa de Carnes do Vale", 12345},
    {"Frigorífico Pantaneiro S.A.", 5},         {"Frigorífico Serra Dourada Ltda", 4507},
    {"Matadouro Municipal de Cáceres", 76},     {"Frigorífico Rio Vermelho Ltda", 2091},
};
const std::vector<const char*> kResults{"AA", "A", "B", "C", "D"};

// Answers text, so leading zeros survive.
QString digits(Rng& rng, int n) {
    QString s;
    for (int i = 0; i < n; ++i) {
        s += QChar(u'0' + rng.range(0, 9));
    }
    return s;
}

// Gives the number its usual punctuation around random digits. The last two are random as well and
// not worked out from the others as check digits.
QString cnpj(Rng& rng) {
    return QStringLiteral("%1.%2.%3/0001-%4")
        .arg(digits(rng, 2), digits(rng, 3), digits(rng, 3), digits(rng, 2));
}

// Three letters, a digit, a letter and two digits, in the pattern of ABC1D23.
QString plate(Rng& rng) {
    QString s;
    for (int i = 0; i < 3; ++i) {
        s += QChar(u'A' + rng.range(0, 25));
    }
    s += QChar(u'0' + rng.range(0, 9));
    s += QChar(u'A' + rng.range(0, 25));
    s += digits(rng, 2);
    return s;
}

// A small Windows bitmap (24 bits, bottom-up rows padded to four bytes): the
// company logo the report header loads.
QByteArray logoBitmap() {
    constexpr int w = 120, h = 40;
    // Rounds a row up to a multiple of four bytes. A width of 120 gives 360 and needs no padding;
    // 121 would give 363, rounded up to 364.
    constexpr int stride = (w * 3 + 3) & ~3;
    // The 54 bytes are the file header of 14 and the info header of 40. The pixels follow
    // directly, since a 24-bit bitmap needs no palette.
    constexpr int size = 54 + stride * h;
    QByteArray bmp(size, '\0');
    // Bitmap fields are little-endian. Writing them byte by byte gives the same file on any
    // machine and avoids unaligned access.
    auto put16 = [&](int at, quint16 v) {
        bmp[at] = static_cast<char>(v & 0xff);
        bmp[at + 1] = static_cast<char>(v >> 8);
    };
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i) {
            bmp[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
        }
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, size);
    // Where the pixels start; the pixel loop below relies on the same 54. Header fields not set
    // here keep the zero fill, which for the compression field means uncompressed.
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    // A positive height is what declares the rows bottom-up, so y = 0 below is the lowest row of
    // the picture.
    put32(22, h);
    put16(26, 1);
    put16(28, 24);
    put32(34, stride * h);
    // Pixels per metre, about 72 to the inch, across and then down.
    put32(38, 2835);
    put32(42, 2835);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // a gold disc on burgundy, and a gold band under it
            const int dx = x - 24, dy = y - 22;
            // Centre (24, 22) and radius 14, so the disc covers rows 8 to 36 and its lowest point
            // touches the band of rows 4 to 8.
            const bool disc = dx * dx + dy * dy <= 14 * 14;
            const bool band = y >= 4 && y <= 8 && x >= 8 && x <= 112;
            const bool gold = disc || band;
            char* px = bmp.data() + 54 + y * stride + x * 3;
            px[0] = static_cast<char>(gold ? 0x37 : 0x2a);  // blue
            px[1] = static_cast<char>(gold ? 0xaf : 0x14);  // green
            px[2] = static_cast<char>(gold ? 0xd4 : 0x80);  // red
        }
    }
    return bmp;
}

// Goes straight to the connection and not through the BulkWriter, so rows still waiting there are
// not yet in the database when it runs. The statement has to name its parameters LOGO and EMPRESA.
void storeLogo(data::Connection& c, int company, const QByteArray& bitmap) {
    data::Query q(c);
    q.setSql(hostSql(c.backend(), QStringLiteral("set_logo")));
    q.paramByName(u"LOGO").setAsBlob(bitmap);
    q.paramByName(u"EMPRESA").setAsInteger(company);
    q.execSql();
}

// ---- the plant's life -------------------------------------------------------

// How an animal's sides find their destination and storage. The first animals
// of the plant follow fixed plans, so that every case exists at any size.
struct AnimalPlan {
    // Which sides get a final destination of their own in REGISTRO_ABATE; the other side's column
    // stays null. The showcase lists below fill this struct by position, so a member added
    // anywhere but at the end would shift their values.
    enum Destination { Both, OnlyA, OnlyB, Neither } destination = Both;
    // Whether the animal gets a DIA row to refer to; without one its ID_DIA is null.
    bool dia = true;
    // Own gives each side an address, SideAOnly leaves side B null, and None leaves both null.
    enum Storage { Own, SideAOnly, None } storage = Own;
    // Decides whether the animal's quarters carry a PROCEDENCIA in their stock lots.
    int shippedLotDestination = -1;  // 1 set, 0 null, -1 by chance
    // Makes the first four quarters take kOddProducts in turn, so a single animal shows all four.
    bool oddProducts = false;
    // When false, judge() writes no verdict and the sides conform to nothing.
    bool judged = true;
    // Replaces chance in judge(): side 2 fails destination 2 and every other verdict is a pass.
    bool sideBRejectsChina = false;
};

// The showcase of the first slaughter lot (whose lot has a destination) and of
// the second (whose lot has none).
const std::vector<AnimalPlan> kShowcaseLot1{
    {AnimalPlan::Both, true, AnimalPlan::Own, -1, false, true, false},
    {AnimalPlan::OnlyB, false, AnimalPlan::Own, -1, false, true, true},
    {AnimalPlan::OnlyA, true, AnimalPlan::None, -1, false, true, false},
    {AnimalPlan::Neither, true, AnimalPlan::SideAOnly, -1, false, true, false},
    {AnimalPlan::Both, false, AnimalPlan::SideAOnly, -1, false, true, false},
    {AnimalPlan::Both, true, AnimalPlan::Own, -1, true, true, false},
};
// Neither animal has a destination of its own and their lot has none, so the stock lot is the one
// place left that can name one. It does for the first animal and does not for the second, which
// has no verdicts either.
const std::vector<AnimalPlan> kShowcaseLot2{
    {AnimalPlan::Neither, true, AnimalPlan::Own, 1, false, true, false},
    {AnimalPlan::Neither, false, AnimalPlan::Own, 0, false, false, false},
};

// What has to be remembered about a quarter between its making and its shipping. The entry lot is
// already written by then, and order() repeats these values in the lot that leaves.
struct Quarter {
    qint64 registro = 0;
    int company = 0;
    int banda = 0;
    int product = 0;
    qint64 grams = 0;
    qint64 box = 0;
    QDate produced;
    // Left as a null QVariant when the lot has no inspection number; the same goes for the origin
    // below.
    QVariant sif;          // CODIGO_SIF of the shipped lot
    QVariant procedencia;  // PROCEDENCIA of the shipped lot
    bool received = false;
    // Copied from judge() and the same for the quarters of one side; order() may pick one of them
    // to revoke for a single box.
    QList<int> conforming;  // destinations the side conforms to
};

struct Truck {
    qint64 romaneio = 0;
    // No shipping day is -1, so a company's first loaded order opens a new loading list.
    int day = -1;
    int orders = 0;
    int capacity = 0;
};

class PlantBuilder {
  public:
    // Only references to the connection and the options are kept, so both must outlive the
    // builder.
    PlantBuilder(data::Connection& c, const PlantOptions& o) : c_(c), o_(o), rng_(o.seed), w_(c) {
        for (const TableLayout& l : layouts()) {
            w_.addTable(l);
        }
    }

    PlantSummary build();

  private:
    void referenceData();
    void slaughterDay(int day);
    void slaughterCompany(int day, int company, int head, bool showcase);
    AnimalPlan randomPlan();
    void animal(int day, int company, qint64 lot, int lotDestination, const AnimalPlan& plan,
                bool showcase);
    QList<int> judge(qint64 registro, int banda, const AnimalPlan& plan);
    void receipts(int day);
    void receipt(int day, int company, const Supplier& supplier, int destination,
                 bool firstWithoutOrigin);
    void ship(const Quarter& q, int day, bool always);
    void shipDay(int day);
    void order(int day, int company, const std::vector<Quarter>& quarters, size_t from,
               size_t count);

    int randomDestination();
    int productFor(char cut);
    // In 2 of 100 cases the address without a chamber, otherwise a rail of the company's own
    // chambers. It relies on referenceData having filled addresses_, since pick cannot take an
    // empty list.
    qint64 addressFor(int company) {
        return rng_.percent(2) ? noChamberAddress_ : rng_.pick(addresses_[company]);
    }
    QDate date(int day) const { return o_.firstDay.addDays(day); }

    data::Connection& c_;
    const PlantOptions& o_;
    Rng rng_;
    BulkWriter w_;

    std::map<int, std::vector<qint64>> addresses_;
    qint64 noChamberAddress_ = 0;
    std::vector<int> clients_;
    // Company to the lots of the current day only. slaughterDay clears it, and receipt() draws
    // from it to tie a bought animal to a lot.
    std::map<int, std::vector<qint64>> lotsOfDay_;
    // Starts again every day, unlike lotSequence_, which runs through the whole period.
    std::map<int, int> slaughterSequence_;
    // Ordered maps, so the companies of a day are handled in the same order each time, which the
    // sequence of random draws depends on.
    std::map<int, std::map<int, std::vector<Quarter>>> pending_;  // ship day -> company -> quarters
    std::map<int, int> lotSequence_;
    std::map<int, int> orderSequence_;
    // The last number used, raised before use: the first invoices are 1201 for company 1 and 5401
    // for company 2.
    std::map<int, int> invoiceNumber_{{1, 1200}, {2, 5400}};
    std::map<int, Truck> trucks_;

    // nextLote_ numbers entering and leaving stock lots alike. The box number is given once per
    // quarter and repeated in both of its lots, which is what ties them together.
    qint64 nextDia_ = 1, nextLot_ = 1, nextRegistro_ = 1, nextBox_ = 100000001, nextLote_ = 1;
    qint64 nextQuarteio_ = 1, nextConformidade_ = 1, nextRecepcao_ = 1, nextItemRecepcao_ = 1;
    qint64 nextRomaneio_ = 1, nextPedido_ = 1, nextNota_ = 1, nextItem_ = 1, nextItemLote_ = 1;
    // Counts from 0 over both companies together; order() gives its fixed cases to the values 0, 1
    // and 2.
    qint64 ordersMade_ = 0;
};

// Answers the id of the destination, not its index. The weights keep the order of kDestinations,
// so the index drawn fits the table.
int PlantBuilder::randomDestination() {
    std::vector<int> weights;
    for (const Destination& d : kDestinations) {
        weights.push_back(d.weight);
    }
    return kDestinations[rng_.weighted(weights)].id;
}

// One quarter in a hundred gets an odd product whatever its cut. Otherwise the cut must be T, D or
// P, or there would be nothing to pick from. Product 5 is drawn like the others, so its inactive
// family also turns up in the data.
int PlantBuilder::productFor(char cut) {
    if (rng_.percent(1)) {
        return kOddProducts[rng_.range(0, 3)];
    }
    std::vector<int> options;
    for (const Product& p : kProducts) {
        if (p.quarter == cut) {
            options.push_back(p.seq);
        }
    }
    return rng_.pick(options);
}

// Writes parents before children. PostgreSQL gets them in that order from the flush anyway, but on
// SQLite a row is executed at once, so there the order of these calls is what counts. It also
// fills clients_ and addresses_, which the daily work draws from.
void PlantBuilder::referenceData() {
    for (const Company& e : kCompanies) {
        w_.row(tEmpresa,
               {I(e.code), S(e.name), S(e.tradeName), S(e.cnpj), S(e.city), S(e.uf), I(e.sif)});
    }
    w_.row(tConfig, {I(1), S("Frigorífico Boi Dourado - Unidade Barretos"),
                     S(o_.stockFromSlaughter ? "P" : "N"), S("7.42.0")});
    // The demo user sees the first company only; the supervisor sees both.
    w_.row(tUsuarioEmpresa, {S(o_.demoUser.trimmed().toUpper()), I(1)});
    w_.row(tUsuarioEmpresa, {S("SUPERVISOR"), I(1)});
    w_.row(tUsuarioEmpresa, {S("SUPERVISOR"), I(2)});

    for (int i = 0; i < 60; ++i) {
        const int code = 1001 + i;
        // kind and name never repeat together: (i / 10 + 3i) mod 20 differs within a kind
        const QString kind = QString::fromUtf8(kClientKinds[static_cast<size_t>(i % 10)]);
        // For the first kind, i = 0, 10, 20, 30, 40 and 50 give the names 0, 11, 2, 13, 4 and 15.
        const QString name =
            QString::fromUtf8(kClientNames[static_cast<size_t>((i / 10 + i * 3) % 20)]);
        const QString suffix = QString::fromUtf8(rng_.pick(kCompanySuffixes));
        const Place& city = rng_.pick(kClientCities);
        // The rows with i = 28 and 57, codes 1029 and 1058, are inactive. They stay in clients_,
        // so orders may still go to them. The trade name is cut to 60 characters.
        w_.row(tCliente, {I(code), S(QStringLiteral("%1 %2 %3").arg(kind, name, suffix)),
                          S(QStringLiteral("%1 %2").arg(kind, name).left(60)), S(cnpj(rng_)),
                          S(city.city), S(city.uf), I(i % 29 == 28 ? 0 : 1)});
        clients_.push_back(code);
    }

    for (const Product& p : kProducts) {
        // The code 5000 + seq is worked out again for the family links and the products below; the
        // three must agree.
        w_.row(tMaterial, {I(5000 + p.seq), S(p.description), S("KG")});
    }

    qint64 camara = 1, endereco = 1;
    const std::vector<std::pair<const char*, double>> chambers1{
        {"Câmara de Resfriamento 01", 0.0},         {"Câmara de Resfriamento 02", 0.0},
        {"Câmara de Resfriamento 03", 0.0},         {"Câmara de Resfriamento 04", 0.0},
        {"Câmara de Resfriamento 05", 0.0},         {"Câmara de Resfriamento 06", 0.0},
        {"Câmara de Estocagem de Quartos 01", 1.0}, {"Câmara de Estocagem de Quartos 02", 1.0},
        {"Túnel de Congelamento 01", -18.0},        {"Câmara de Expedição", 2.0},
    };
    const std::vector<std::pair<const char*, double>> chambers2{
        {"Câmara Fria 01", 0.0}, {"Câmara Fria 02", 0.0},          {"Câmara Fria 03", 0.0},
        {"Câmara Fria 04", 0.5}, {"Túnel de Congelamento", -18.0},
    };
    for (int company : {1, 2}) {
        const auto& list = company == 1 ? chambers1 : chambers2;
        for (size_t n = 0; n < list.size(); ++n) {
            const qint64 id = camara++;
            const int number = static_cast<int>(n) + 1;
            // Ids run on across the companies while the number starts again at 1. The code joins
            // company and number, so the third chamber of company 2 is 203.
            w_.row(tCamara, {I(id), I(company), I(company * 100 + number), I(number),
                             S(list[n].first), QVariant(list[n].second)});
            for (int rail = 1; rail <= 4; ++rail) {
                const qint64 address = endereco++;
                w_.row(tEndereco, {I(address), I(id),
                                   S(QStringLiteral("Câmara %1 - Trilho %2")
                                         .arg(number)
                                         .arg(rail, 2, 10, QChar(u'0'))),
                                   I(1)});
                // Kept per company, so an animal is never stored on a rail of the other company.
                addresses_[company].push_back(address);
            }
        }
    }
    // Takes the id after the last rail and stays out of addresses_, which leaves addressFor as the
    // one way to reach it.
    noChamberAddress_ = endereco++;
    w_.row(tEndereco, {I(noChamberAddress_), kNull, S("Doca de Expedição (sem câmara)"), I(1)});

    for (const Family& f : kFamilies) {
        w_.row(tFamilia, {I(f.id), I(f.code), S(f.description),
                          f.reference < 0 ? kNull : I(f.reference), I(f.active)});
    }
    qint64 link = 1;
    for (const Product& p : kProducts) {
        // Product 12 has no family and gets no link, one of the cases the odd products stand for.
        if (p.family > 0) {
            w_.row(tFamiliaMp, {I(link++), I(5000 + p.seq), I(p.family)});
        }
    }
    for (const Line& l : kLines) {
        w_.row(tLinha, {I(l.id), I(l.company), S(l.description), I(l.active), S(l.process),
                        l.sif > 0 ? I(l.sif) : kNull, l.place ? S(l.place) : kNull});
    }
    for (const Destination& d : kDestinations) {
        w_.row(tDestino, {I(d.id), d.sigla ? S(d.sigla) : kNull, S(d.description),
                          d.klass ? S(d.klass) : kNull, I(d.active)});
    }
    // One company judges each side on its own and prints the emission date; the other not.
    w_.row(tParametros, {I(1), I(1), I(1), kg(180000)});
    w_.row(tParametros, {I(2), I(0), I(0), kg(170000)});
    for (const Product& p : kProducts) {
        w_.row(tProduto, {I(p.seq), S(p.code), S(p.description), I(5000 + p.seq), S("KG"), I(1)});
    }
}

// Slaughters for both companies, then books the day's receipts. The receipts come last because
// receipt() may tie a bought animal to one of the lots just made.
void PlantBuilder::slaughterDay(int day) {
    slaughterSequence_.clear();
    lotsOfDay_.clear();
    // Three tenths go to company 2, rounded down but at least one head: of 25, company 2 gets 7
    // and company 1 gets 18.
    const int second = std::max(1, o_.headPerDay * 3 / 10);
    slaughterCompany(day, 1, o_.headPerDay - second, day == 0);
    slaughterCompany(day, 2, second, false);
    receipts(day);
}

// The weights follow the order of the enumerators, since the drawn index is cast to the enum: 55
// for Both, 10 for each single side, 25 for Neither. Members not set here keep their defaults, so
// odd products and the side B rejection come only from the showcase plans.
AnimalPlan PlantBuilder::randomPlan() {
    AnimalPlan p;
    p.destination = static_cast<AnimalPlan::Destination>(rng_.weighted({55, 10, 10, 25}));
    p.dia = rng_.percent(70);
    p.storage = static_cast<AnimalPlan::Storage>(rng_.weighted({62, 35, 3}));
    p.judged = rng_.percent(95);
    return p;
}

void PlantBuilder::slaughterCompany(int day, int company, int head, bool showcase) {
    int left = head;
    // Each round takes at least one animal from what is left, so the loop ends; with no head at
    // all no lot is written.
    for (int lotIndex = 0; left > 0; ++lotIndex) {
        const std::vector<AnimalPlan>* plans = nullptr;
        int size = std::min(left, rng_.range(10, 40));
        // 0 stands for a lot without destination. Size and destination are drawn even when a
        // showcase lot replaces them below.
        int destination = rng_.percent(75) ? randomDestination() : 0;
        if (showcase && lotIndex == 0) {
            plans = &kShowcaseLot1;
            size = std::min(left, static_cast<int>(kShowcaseLot1.size()));
            destination = 1;
        } else if (showcase && lotIndex == 1) {
            plans = &kShowcaseLot2;
            // Makes room for the whole list of plans as far as animals are left. With two plans
            // the size drawn, ten or more unless fewer are left, already suffices; a longer list
            // would need this.
            size = std::max(size, static_cast<int>(std::min<size_t>(left, kShowcaseLot2.size())));
            destination = 0;
        }
        // no lot of a handful left over; but the first showcase lot stays as it is
        if (left - size < 5 && !(showcase && lotIndex == 0)) {
            // With 43 left and a size of 40, the 3 left over join the lot. This is how a lot can
            // reach 44 animals.
            size = left;
        }
        const qint64 lot = nextLot_++;
        const Place& farm = rng_.pick(kFarmCities);
        // Written before its animals, whose rows refer to it.
        w_.row(tLoteAbate, {I(lot), I(company), I(++lotSequence_[company]), D(date(day)),
                            idOrNull(destination), I(size),
                            S(QStringLiteral("%1 - %2").arg(QString::fromUtf8(rng_.pick(kFarms)),
                                                            QString::fromUtf8(rng_.pick(kPeople)))),
                            S(farm.city), S(farm.uf)});
        lotsOfDay_[company].push_back(lot);
        for (int i = 0; i < size; ++i) {
            // Animals beyond the end of the list get a random plan. The same flag goes to animal()
            // as showcase, which makes sure the quarters of planned animals ship.
            const bool planned = plans && i < static_cast<int>(plans->size());
            animal(day, company, lot, destination,
                   planned ? (*plans)[static_cast<size_t>(i)] : randomPlan(), planned);
        }
        left -= size;
    }
}

// The inspection's verdict on one side for each judged destination; MI takes
// every carcass. Answers the destinations the side conforms to.
QList<int> PlantBuilder::judge(qint64 registro, int banda, const AnimalPlan& plan) {
    QList<int> conforming;
    if (!plan.judged) {
        return conforming;
    }
    for (int destino : kJudged) {
        // With sideBRejectsChina, side 1 passes for 1, 2, 3 and 5, and side 2 for 1, 3 and 5.
        // Otherwise MI passes without using a draw and the other destinations pass 85 times in
        // 100.
        const bool ok = plan.sideBRejectsChina ? !(banda == 2 && destino == 2)
                                               : destino == kDestinoMi || rng_.percent(85);
        // The stock lot is null here because the verdict concerns the whole side; order() writes
        // rows of the same table that name one shipped lot.
        w_.row(tConformidade,
               {I(nextConformidade_++), I(registro), I(banda), I(destino), kNull, I(ok ? 1 : 0)});
        if (ok) {
            conforming.append(destino);
        }
    }
    return conforming;
}

// Writes one animal from its record to its stock: an optional DIA row, the slaughter record, then
// for each side the verdicts and three quarters. Each of the six quarters gets an entry lot and a
// QUARTEIO row joining it to the animal, and then goes to ship().
void PlantBuilder::animal(int day, int company, qint64 lot, int lotDestination,
                          const AnimalPlan& plan, bool showcase) {
    const QDate when = date(day);
    const qint64 registro = nextRegistro_++;
    qint64 dia = 0;
    if (plan.dia) {
        dia = nextDia_++;
        w_.row(tDia, {I(dia), S(QStringLiteral("105%1").arg(digits(rng_, 12))),
                      D(when.addDays(-rng_.range(3, 20))), S(rng_.pick(kFarmCities).uf)});
    }
    int pf = 0, pfb = 0;
    switch (plan.destination) {
        case AnimalPlan::Both:
            pf = randomDestination();
            // In 15 of 100 cases side B draws for itself, which may still land on the destination
            // of side A.
            pfb = rng_.percent(85) ? pf : randomDestination();
            break;
        case AnimalPlan::OnlyA:
            pf = randomDestination();
            break;
        case AnimalPlan::OnlyB:
            pfb = randomDestination();
            break;
        case AnimalPlan::Neither:
            break;
    }
    // 0 becomes null in the record, so a side without storage needs no case of its own.
    qint64 addressA = 0, addressB = 0;
    if (plan.storage != AnimalPlan::None) {
        addressA = addressFor(company);
        if (plan.storage == AnimalPlan::Own) {
            addressB = addressFor(company);
        }
    }
    const qint64 sideA = rng_.range(112000, 148000);
    // Both sides are in grams, and they differ by 3 kg at most.
    const qint64 sideB = sideA + rng_.range(-3000, 3000);
    // The sequence is raised before use, so a company's first animal of the day is number 1. The
    // ear tag is 700000000 plus the record's id and therefore as unique as the id.
    w_.row(tRegistro,
           {I(registro), I(company), idOrNull(lot), I(++slaughterSequence_[company]), D(when),
            S(QString::number(700000000 + registro)), idOrNull(dia),
            S(rng_.percent(70) ? "M" : "F"), S(rng_.pick(kResults)), kg(sideA), kg(sideB),
            idOrNull(addressA), idOrNull(addressB), idOrNull(pf), idOrNull(pfb)});

    // Counts over both sides. For an animal with odd products, the cuts T, D and P of side 1 take
    // products 12, 13 and 14, the T of side 2 takes 15, and the last two quarters are normal.
    int odd = 0;
    for (int banda : {1, 2}) {
        const QList<int> conforming = judge(registro, banda, plan);
        const qint64 sideGrams = banda == 1 ? sideA : sideB;
        // Percentages of the side's weight, adding up to 100.
        const std::array<std::pair<char, int>, 3> cuts{{{'T', 47}, {'D', 41}, {'P', 12}}};
        for (const auto& [cut, share] : cuts) {
            Quarter q;
            q.registro = registro;
            q.company = company;
            q.banda = banda;
            // A side of 130000 grams gives a T of 61100, moved by up to 800 either way, so the
            // quarters need not add up to the side exactly. Even the lightest P stays above 12 kg.
            q.grams = sideGrams * share / 100 + rng_.range(-800, 800);
            q.produced = when;
            q.box = nextBox_++;
            q.product = plan.oddProducts && odd < 4 ? kOddProducts[odd++] : productFor(cut);
            // A plan value of 1 forces an origin, 0 forces none, and -1 leaves it to a chance of
            // 90 in 100.
            const bool lotHasOrigin =
                plan.shippedLotDestination < 0 ? rng_.percent(90) : plan.shippedLotDestination == 1;
            if (lotHasOrigin) {
                // Mostly the lot's own destination when it has one; otherwise a fresh draw, so box
                // and lot can disagree.
                q.procedencia = I(lotDestination > 0 && rng_.percent(70) ? lotDestination
                                                                         : randomDestination());
            }
            if (rng_.percent(30)) {
                q.sif = I(kCompanies[company - 1].sif);
            }
            q.conforming = conforming;
            const qint64 loq = nextLote_++;
            // The entering side of the box, marked E. order() later writes its counterpart marked
            // S under the same box number.
            w_.row(tLoteEntrada, {I(loq), I(company), I(q.box), S("E"), I(q.product), kg(q.grams),
                                  D(when), q.sif, q.procedencia, kNull, kNull});
            w_.row(tQuarteio, {I(nextQuarteio_++), I(registro), I(loq), I(banda),
                               S(QString(QChar::fromLatin1(cut))), kg(q.grams)});
            ship(q, day, showcase);
        }
    }
}

// After a day in the chilling chambers a quarter leaves within three days;
// a few stay in stock.
void PlantBuilder::ship(const Quarter& q, int day, bool always) {
    if (always || rng_.percent(97)) {
        // Slaughtered on day 4, a quarter leaves on day 5, 6 or 7. The loop in build() runs three
        // days past the last slaughter to match, so a longer wait here needs a longer loop there,
        // or quarters would stay behind in pending_.
        pending_[day + 1 + rng_.range(0, 2)][q.company].push_back(q);
    }
}

void PlantBuilder::receipts(int day) {
    if (day == 0) {
        // origins of one, three and five digits; a receipt without destination,
        // whose first quarter has no origin at all
        receipt(day, 1, kSuppliers[0], 1, false);
        receipt(day, 1, kSuppliers[1], 0, true);
        receipt(day, 2, kSuppliers[2], kDestinoMi, false);
        return;
    }
    // After day 0, company 1 gets a receipt every day and company 2 on odd days only.
    receipt(day, 1, rng_.pick(kSuppliers), rng_.percent(70) ? randomDestination() : 0, false);
    if (day % 2 == 1) {
        receipt(day, 2, rng_.pick(kSuppliers), rng_.percent(70) ? randomDestination() : 0, false);
    }
}

// Quarters bought from another plant: slaughtered there the day before, they
// enter stock through a receipt item of their own product.
void PlantBuilder::receipt(int day, int company, const Supplier& supplier, int destination,
                           bool firstWithoutOrigin) {
    const qint64 rp = nextRecepcao_++;
    w_.row(tRecepcao, {I(rp), I(company), D(date(day)), S(supplier.name),
                       I(rng_.range(100000, 999999)), idOrNull(destination)});
    std::vector<Quarter> quarters;
    // One bought animal for every 40 slaughtered in a day, at least one: 100 head give 2.
    const int animals = std::max(1, o_.headPerDay / 40);
    // On day 0 this is the day before the plant's first day, which no slaughter lot covers.
    const QDate slaughtered = date(day - 1);
    for (int a = 0; a < animals; ++a) {
        // Only judge() reads this plan. The final destinations of a bought animal stay null
        // whatever was drawn.
        AnimalPlan plan = randomPlan();
        const qint64 registro = nextRegistro_++;
        qint64 dia = 0;
        if (rng_.percent(50)) {
            dia = nextDia_++;
            w_.row(tDia,
                   {I(dia), S(QStringLiteral("105%1").arg(digits(rng_, 12))),
                    D(slaughtered.addDays(-rng_.range(3, 20))), S(rng_.pick(kFarmCities).uf)});
        }
        const auto& lots = lotsOfDay_[company];
        // The empty test has to come first, since pick needs at least one lot.
        const qint64 lot = !lots.empty() && rng_.percent(50) ? rng_.pick(lots) : 0;
        const qint64 sideA = rng_.range(110000, 145000);
        const qint64 sideB = sideA + rng_.range(-3000, 3000);
        const qint64 addressA = addressFor(company);
        const qint64 addressB = rng_.percent(50) ? addressFor(company) : 0;
        // Numbers from 9000 keep bought animals apart from the plant's own sequence, which starts
        // at 1 each day.
        w_.row(tRegistro, {I(registro), I(company), idOrNull(lot), I(9000 + a), D(slaughtered),
                           S(QString::number(700000000 + registro)), idOrNull(dia),
                           S(rng_.percent(70) ? "M" : "F"), S(rng_.pick(kResults)), kg(sideA),
                           kg(sideB), I(addressA), idOrNull(addressB), kNull, kNull});
        for (int banda : {1, 2}) {
            const QList<int> conforming = judge(registro, banda, plan);
            for (char cut : {'T', 'D', 'P'}) {
                // T is always taken, D half the time and P in 30 of 100 cases. Each side thus
                // gives at least one quarter, and a receipt is never without items.
                if ((cut == 'D' && !rng_.percent(50)) || (cut == 'P' && !rng_.percent(30))) {
                    continue;
                }
                Quarter q;
                q.registro = registro;
                q.company = company;
                q.banda = banda;
                q.received = true;
                // Multiplied before dividing, so the whole-number division loses less than a gram.
                q.grams = (banda == 1 ? sideA : sideB) *
                          (cut == 'T'   ? 47
                           : cut == 'D' ? 41
                                        : 12) /
                          100;
                q.produced = slaughtered;
                q.box = nextBox_++;
                q.product = productFor(cut);
                q.sif = I(supplier.sif);
                // True for the very first quarter of the receipt only, as the list has entries
                // from then on.
                const bool noOrigin = firstWithoutOrigin && quarters.empty();
                // Where the receipt has no destination, the quarters carry their own origin; where
                // it has one, about half do and the rest stay null.
                if (!noOrigin && (destination == 0 || rng_.percent(50))) {
                    q.procedencia = I(randomDestination());
                }
                q.conforming = conforming;
                quarters.push_back(q);
            }
        }
    }
    // Item rows hold the totals of a product, so the quarters are gathered first and written
    // afterwards. The ids kept here let each stock lot name its item.
    std::map<int, qint64> items;
    std::map<int, std::pair<int, qint64>> totals;  // product -> pieces, grams
    for (const Quarter& q : quarters) {
        auto& t = totals[q.product];
        ++t.first;
        t.second += q.grams;
    }
    for (const auto& [productSeq, total] : totals) {
        const qint64 id = nextItemRecepcao_++;
        items[productSeq] = id;
        w_.row(tItemRecepcao,
               {I(id), I(rp), I(productSeq), I(supplier.sif), I(total.first), kg(total.second)});
    }
    for (const Quarter& q : quarters) {
        const qint64 loq = nextLote_++;
        w_.row(tLoteEntrada, {I(loq), I(company), I(q.box), S("E"), I(q.product), kg(q.grams),
                              D(date(day)), q.sif, q.procedencia, kNull, I(items[q.product])});
        // An odd product has no quarter letter and is recorded as T, since the cut it was drawn
        // for is not kept in Quarter.
        w_.row(tQuarteio, {I(nextQuarteio_++), I(q.registro), I(loq), I(q.banda),
                           S(QString(QChar::fromLatin1(
                               product(q.product).quarter ? product(q.product).quarter : 'T'))),
                           kg(q.grams)});
        // The receipts of day 0 hold fixed cases, so their quarters are sure to ship.
        ship(q, day, day == 0);
    }
}

void PlantBuilder::shipDay(int day) {
    // Looked up with find because operator[] would add an empty entry for a day without quarters.
    auto it = pending_.find(day);
    if (it == pending_.end()) {
        return;
    }
    for (auto& [company, quarters] : it->second) {
        // Mixes animals and lots, so that the slices cut below do not simply follow the slaughter
        // order.
        rng_.shuffle(quarters);
        size_t from = 0;
        while (from < quarters.size()) {
            size_t count = std::min<size_t>(quarters.size() - from, rng_.range(10, 80));
            // With 85 quarters waiting and 80 drawn, the 5 left over join this order, so an order
            // holds 89 at most. A day with fewer than ten quarters still ships them as one order.
            if (quarters.size() - from - count < 10) {
                count = quarters.size() - from;
            }
            order(day, company, quarters, from, count);
            from += count;
        }
    }
    // ship() only adds to later days, so this entry is finished with and its memory can go.
    pending_.erase(it);
}

// One order: its loading list (a truck takes up to three orders of a day), its
// items per product, a shipped item lot and stock lot per quarter, loaded one
// after another from a time of the working day, and its invoices.
void PlantBuilder::order(int day, int company, const std::vector<Quarter>& quarters, size_t from,
                         size_t count) {
    const QDate when = date(day);
    const qint64 pedido = nextPedido_++;
    const qint64 ordinal = ordersMade_++;
    // the first orders: one with three invoices, one without a loading list,
    // one whose first invoice was cancelled
    const bool loaded = ordinal == 1 ? false : ordinal < 3 || rng_.percent(85);
    qint64 romaneio = 0;
    if (loaded) {
        Truck& truck = trucks_[company];
        // A new loading list starts on a new day or once the truck has its one to three orders.
        // The row is written before the order that refers to it.
        if (truck.day != day || truck.orders >= truck.capacity) {
            truck = Truck{nextRomaneio_++, day, 0, rng_.range(1, 3)};
            w_.row(tRomaneio, {I(truck.romaneio), I(company), D(when), S(plate(rng_)),
                               S(rng_.pick(kDrivers))});
        }
        ++truck.orders;
        romaneio = truck.romaneio;
    }
    // The order number joins a running number per company with the year of shipping; the running
    // number does not start again with a new year.
    w_.row(tPedido,
           {I(pedido), S(QStringLiteral("%1/%2").arg(++orderSequence_[company]).arg(when.year())),
            I(company), I(rng_.pick(clients_)), D(when.addDays(-rng_.range(1, 6))), D(when),
            idOrNull(romaneio), S("F")});

    // A vector searched in order keeps the products as they first appear, where a map would sort
    // them. It holds positions in quarters, so nothing is copied.
    std::vector<std::pair<int, std::vector<size_t>>> byProduct;
    for (size_t i = from; i < from + count; ++i) {
        const int p = quarters[i].product;
        auto found = std::find_if(byProduct.begin(), byProduct.end(),
                                  [p](const auto& entry) { return entry.first == p; });
        if (found == byProduct.end()) {
            byProduct.push_back({p, {i}});
        } else {
            found->second.push_back(i);
        }
    }
    QDateTime moment(when, QTime(6, 0));
    // Loading starts between 06:00 and 20:00. Even 89 quarters at 45 seconds each take about 67
    // minutes, so the times stay within the day.
    moment = moment.addSecs(rng_.range(0, 14 * 3600));
    qint64 cents = 0;
    for (const auto& [productSeq, indexes] : byProduct) {
        const qint64 item = nextItem_++;
        // One price for the whole item, up to 60 cents off the list price either way.
        const int price = product(productSeq).pricePerKg + rng_.range(-60, 60);
        w_.row(tItemPedido, {I(item), I(pedido), I(productSeq),
                             I(static_cast<qint64>(indexes.size())), money(price)});
        for (size_t i : indexes) {
            const Quarter& q = quarters[i];
            moment = moment.addSecs(rng_.range(8, 45));
            // Up to 0.6 percent is lost in storage: 60000 grams can leave as 59640. The item lot
            // gets this weight, while the stock lot keeps the weight at entry.
            const qint64 shipped = q.grams * (1000 - rng_.range(0, 6)) / 1000;
            const qint64 ipl = nextItemLote_++;
            // Comes before the stock lot, which refers to it by id.
            w_.row(tItemPedidoLote, {I(ipl), I(item), I(productSeq), kg(shipped), DT(moment)});
            const qint64 lo = nextLote_++;
            w_.row(tLoteEntrada, {I(lo), I(company), I(q.box), S("S"), I(productSeq), kg(q.grams),
                                  D(q.produced), q.sif, q.procedencia, I(ipl), kNull});
            // now and then a shipped box loses one of its carcass's destinations
            if (!q.conforming.isEmpty() && rng_.percent(1)) {
                // Revokes a destination the side was passed for. The new row names the stock lot,
                // so it concerns this one box and leaves the side's own verdict as it is.
                const int lost =
                    q.conforming[rng_.range(0, static_cast<int>(q.conforming.size()) - 1)];
                w_.row(tConformidade,
                       {I(nextConformidade_++), I(q.registro), I(q.banda), I(lost), I(lo), I(0)});
            }
            // Grams times cents per kilo, with the fraction of a cent dropped for each quarter:
            // 59640 grams at 2490 make 148503 cents.
            cents += shipped * price / 1000;
        }
    }
    // The first order gets three invoices; others get one, two or three at 80, 15 and 5 in 100.
    const int invoices = ordinal == 0 ? 3 : rng_.weighted({80, 15, 5}) + 1;
    // A cancelled invoice, marked C, is written ahead of the valid ones for the full amount and
    // uses up a number of its own.
    if (ordinal == 2 || rng_.percent(3)) {
        w_.row(tNotaFiscal, {I(nextNota_++), I(company), I(++invoiceNumber_[company]), S("1"),
                             S("S"), S("C"), D(when), I(pedido), money(cents)});
    }
    for (int k = 0; k < invoices; ++k) {
        // The last invoice takes what the division leaves over, so the parts add up to the total:
        // 1000 cents in three are 333, 333 and 334.
        const qint64 part =
            k + 1 < invoices ? cents / invoices : cents - cents / invoices * (invoices - 1);
        w_.row(tNotaFiscal, {I(nextNota_++), I(company), I(++invoiceNumber_[company]), S("1"),
                             S("S"), S("N"), D(when), I(pedido), money(part)});
    }
}

// Runs the whole generation in one transaction, so an error on the way leaves no half-filled
// plant, and then reports what was written.
PlantSummary PlantBuilder::build() {
    c_.executeScript(QStringLiteral("BEGIN"));
    try {
        referenceData();
        // Sends the waiting company rows first, because storeLogo does not go through the writer
        // and would otherwise run ahead of them.
        w_.flush();
        storeLogo(c_, 1, logoBitmap());
        // shipping goes on for the three days after the last slaughter
        for (int day = 0; day < o_.days + 3; ++day) {
            if (day < o_.days) {
                slaughterDay(day);
            }
            // On a day of slaughter this ships only quarters of earlier days, since ship() plans
            // for the next day at the earliest.
            shipDay(day);
        }
        // The last rows may still wait in memory and have to go out before the COMMIT.
        w_.flush();
        c_.executeScript(QStringLiteral("COMMIT"));
        // statistics for the planner, as a plant's database keeps them
        c_.executeScript(hostSql(c_.backend(), QStringLiteral("analyze")));
        checkpoint(c_);
    } catch (...) {
        // An error from the ROLLBACK itself is dropped, so the caller gets the one that caused it.
        try {
            c_.executeScript(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
    PlantSummary summary;
    // The numbers come from the writer's own counts, not from queries. Handles run from 0, so the
    // tables appear in the order of the enum.
    for (int t = 0; t < w_.tableCount(); ++t) {
        const TableLayout& l = w_.layout(t);
        summary.rows.append(
            {QString::fromLatin1(l.schema).toUpper() + u'.' + QString::fromLatin1(l.name),
             w_.count(t)});
    }
    // order() writes one item lot for each quarter it ships, which makes this count the number of
    // quarters shipped.
    summary.shippedQuarters = w_.count(tItemPedidoLote);
    return summary;
}

}  // namespace

// Throws DataError for unusable options before the database is touched. Errors during generation
// reach the caller too, after the rollback has been tried.
PlantSummary generateDemoPlant(data::Connection& c, const PlantOptions& o) {
    if (const QString problem = o.problem(); !problem.isEmpty()) {
        throw data::DataError(problem);
    }
    PlantBuilder builder(c, o);
    return builder.build();
}

}  // namespace velna::hostdb
