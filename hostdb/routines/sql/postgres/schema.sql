-- The plant's host database on PostgreSQL: one schema per host schema.
-- Oracle DATE columns carry a time of day, so they are timestamp(0) here.

CREATE SCHEMA velna;
CREATE SCHEMA velna_fis;
CREATE SCHEMA velna_fin;
CREATE SCHEMA velna_mat;
CREATE SCHEMA velna_pcp;
CREATE SCHEMA velna_pec;
CREATE SCHEMA velna_ven;

CREATE TABLE velna.config_velna (
    ID_CONFIG numeric(2) NOT NULL PRIMARY KEY,
    NOME_PLANTA varchar(60),
    GERAR_ESTOQUE_ABATE varchar(1),
    VERSAO_BANCO varchar(20)
);

-- The passwords of the roles that are enabled by password, each as a bcrypt
-- hash ("$2a$<cost>$<salt><hash>", pgcrypto's crypt() checks it): slow to test
-- a guess against.
CREATE TABLE velna.papel_senha (
    PAPEL varchar(30) NOT NULL PRIMARY KEY,
    HASH varchar(64) NOT NULL
);

CREATE TABLE velna_fis.empresa (
    CODIGO_EMPRESA numeric(4) NOT NULL PRIMARY KEY,
    RAZAO_SOCIAL varchar(100) NOT NULL,
    NOME_FANTASIA varchar(60),
    CNPJ varchar(18),
    CIDADE varchar(60),
    UF varchar(2),
    SIF numeric(6),
    LOGOTIPO bytea
);

CREATE TABLE velna_fin.cliente (
    CODIGO_CLIENTE numeric(8) NOT NULL PRIMARY KEY,
    RAZAO_SOCIAL varchar(100) NOT NULL,
    NOME_FANTASIA varchar(60),
    CNPJ varchar(18),
    CIDADE varchar(60),
    UF varchar(2),
    ATIVO numeric(1) NOT NULL
);

CREATE TABLE velna_mat.material (
    CODIGO_MATERIAL numeric(8) NOT NULL PRIMARY KEY,
    DESCRICAO varchar(100) NOT NULL,
    UNIDADE varchar(3) NOT NULL
);

CREATE TABLE velna_mat.camara (
    ID_CAMARA numeric(10) NOT NULL PRIMARY KEY,
    CODIGO_EMPRESA numeric(4) NOT NULL REFERENCES velna_fis.empresa (CODIGO_EMPRESA),
    CODIGO_CAMARA numeric(6) NOT NULL,
    NUMERO_CAMARA numeric(4) NOT NULL,
    DESCRICAO varchar(80) NOT NULL,
    TEMPERATURA numeric(5,1)
);

CREATE INDEX CAMARA_EMPRESA_IX ON velna_mat.camara (CODIGO_EMPRESA);

CREATE TABLE velna_mat.endereco_almoxarifado (
    ID_ENDERECO_ALMOXARIFADO numeric(10) NOT NULL PRIMARY KEY,
    ID_CAMARA numeric(10) REFERENCES velna_mat.camara (ID_CAMARA),
    DESCRICAO varchar(60) NOT NULL,
    ATIVO numeric(1) NOT NULL
);

CREATE INDEX ENDERECO_ALMOXARIFADO_CAMARA_IX ON velna_mat.endereco_almoxarifado (ID_CAMARA);

CREATE TABLE velna_pcp.familia (
    ID_FAMILIA numeric(10) NOT NULL PRIMARY KEY,
    CODIGO_FAMILIA numeric(8) NOT NULL,
    DESCRICAO varchar(60) NOT NULL,
    REFERENCIA_RASTREABILIDADE numeric(2),
    ATIVO numeric(1) NOT NULL
);

CREATE UNIQUE INDEX FAMILIA_CODIGO_UK ON velna_pcp.familia (CODIGO_FAMILIA);

CREATE TABLE velna_pcp.familia_materia_prima (
    ID_FAMILIA_MATERIA_PRIMA numeric(10) NOT NULL PRIMARY KEY,
    CODIGO_MATERIAL numeric(8) NOT NULL REFERENCES velna_mat.material (CODIGO_MATERIAL),
    ID_FAMILIA numeric(10) NOT NULL REFERENCES velna_pcp.familia (ID_FAMILIA)
);

CREATE UNIQUE INDEX FAMILIA_MATERIA_PRIMA_MATERIAL_UK ON velna_pcp.familia_materia_prima (CODIGO_MATERIAL);

CREATE INDEX FAMILIA_MATERIA_PRIMA_FAMILIA_IX ON velna_pcp.familia_materia_prima (ID_FAMILIA);

CREATE TABLE velna_pcp.linha_producao (
    ID_LINHA_PRODUCAO numeric(10) NOT NULL PRIMARY KEY,
    CODIGO_EMPRESA numeric(4) NOT NULL REFERENCES velna_fis.empresa (CODIGO_EMPRESA),
    DESCRICAO varchar(60) NOT NULL,
    ATIVA numeric(1) NOT NULL,
    TIPO_PROCESSO varchar(1) NOT NULL,
    SIF numeric(6),
    LOCAL_PRODUCAO varchar(60)
);

CREATE INDEX LINHA_PRODUCAO_EMPRESA_IX ON velna_pcp.linha_producao (CODIGO_EMPRESA);

CREATE TABLE velna_pec.destino_abate (
    ID_DESTINO_ABATE numeric(10) NOT NULL PRIMARY KEY,
    SIGLA varchar(5),
    DESCRICAO varchar(60) NOT NULL,
    CLASSIFICACAO_RASTREABILIDADE varchar(1),
    ATIVO numeric(1) NOT NULL
);

CREATE TABLE velna_pec.dia (
    ID_DIA numeric(10) NOT NULL PRIMARY KEY,
    NUMERO_DIA varchar(20) NOT NULL,
    DATA_EMISSAO timestamp(0) NOT NULL,
    UF_ORIGEM varchar(2)
);

CREATE TABLE velna_pec.lote_abate (
    ID_LOTE_ABATE numeric(10) NOT NULL PRIMARY KEY,
    CODIGO_EMPRESA numeric(4) NOT NULL REFERENCES velna_fis.empresa (CODIGO_EMPRESA),
    SEQUENCIA numeric(6) NOT NULL,
    DATA_ABATE timestamp(0) NOT NULL,
    ID_DESTINO_ABATE numeric(10) REFERENCES velna_pec.destino_abate (ID_DESTINO_ABATE),
    QUANTIDADE_ANIMAIS numeric(5) NOT NULL,
    PECUARISTA varchar(100) NOT NULL,
    CIDADE_ORIGEM varchar(60),
    UF_ORIGEM varchar(2)
);

CREATE INDEX LOTE_ABATE_EMPRESA_DATA_IX ON velna_pec.lote_abate (CODIGO_EMPRESA, DATA_ABATE);

CREATE TABLE velna_pec.registro_abate (
    ID_REGISTRO_ABATE numeric(10) NOT NULL PRIMARY KEY,
    CODIGO_EMPRESA numeric(4) NOT NULL REFERENCES velna_fis.empresa (CODIGO_EMPRESA),
    ID_LOTE_ABATE numeric(10) REFERENCES velna_pec.lote_abate (ID_LOTE_ABATE),
    SEQUENCIA_ABATE numeric(6) NOT NULL,
    DATA_ABATE timestamp(0) NOT NULL,
    NUMERO_BRINCO varchar(20),
    ID_DIA numeric(10) REFERENCES velna_pec.dia (ID_DIA),
    SEXO varchar(1),
    RESULTADO_CLASSIFICACAO varchar(2),
    PESO_BANDA_A numeric(12,3),
    PESO_BANDA_B numeric(12,3),
    ID_ENDERECO_ALMOXARIFADO numeric(10)
        REFERENCES velna_mat.endereco_almoxarifado (ID_ENDERECO_ALMOXARIFADO),
    ID_ENDERECO_ALMOXARIFADO_B numeric(10)
        REFERENCES velna_mat.endereco_almoxarifado (ID_ENDERECO_ALMOXARIFADO),
    PROCEDENCIA_FINAL numeric(10) REFERENCES velna_pec.destino_abate (ID_DESTINO_ABATE),
    PROCEDENCIA_FINAL_B numeric(10) REFERENCES velna_pec.destino_abate (ID_DESTINO_ABATE)
);

CREATE INDEX REGISTRO_ABATE_LOTE_IX ON velna_pec.registro_abate (ID_LOTE_ABATE);

CREATE INDEX REGISTRO_ABATE_EMPRESA_DATA_IX ON velna_pec.registro_abate (CODIGO_EMPRESA, DATA_ABATE);

CREATE INDEX REGISTRO_ABATE_DIA_IX ON velna_pec.registro_abate (ID_DIA);

CREATE TABLE velna_pec.parametros (
    CODIGO_EMPRESA numeric(4) NOT NULL PRIMARY KEY REFERENCES velna_fis.empresa (CODIGO_EMPRESA),
    UTILIZA_DESCLASSIFICACAO_BANDA numeric(1),
    DATA_EMISSAO_RELATORIO numeric(1),
    PESO_MINIMO_CARCACA numeric(12,3)
);

CREATE TABLE velna_ven.produto (
    SEQUENCIAL_PRODUTO numeric(8) NOT NULL PRIMARY KEY,
    CODIGO_PRODUTO varchar(10) NOT NULL,
    DESCRICAO varchar(250) NOT NULL,
    CODIGO_MATERIAL numeric(8) NOT NULL REFERENCES velna_mat.material (CODIGO_MATERIAL),
    UNIDADE varchar(3) NOT NULL,
    ATIVO numeric(1) NOT NULL
);

CREATE UNIQUE INDEX PRODUTO_CODIGO_UK ON velna_ven.produto (CODIGO_PRODUTO);

CREATE INDEX PRODUTO_MATERIAL_IX ON velna_ven.produto (CODIGO_MATERIAL);

CREATE TABLE velna_ven.romaneio (
    SEQUENCIAL_ROMANEIO numeric(10) NOT NULL PRIMARY KEY,
    CODIGO_EMPRESA numeric(4) NOT NULL REFERENCES velna_fis.empresa (CODIGO_EMPRESA),
    DATA timestamp(0) NOT NULL,
    PLACA_VEICULO varchar(8),
    MOTORISTA varchar(60)
);

CREATE TABLE velna_ven.pedido (
    SEQUENCIAL_PEDIDO numeric(10) NOT NULL PRIMARY KEY,
    NUMERO_PEDIDO varchar(15) NOT NULL,
    CODIGO_EMPRESA numeric(4) NOT NULL REFERENCES velna_fis.empresa (CODIGO_EMPRESA),
    CODIGO_CLIENTE numeric(8) NOT NULL REFERENCES velna_fin.cliente (CODIGO_CLIENTE),
    DATA_PEDIDO timestamp(0) NOT NULL,
    DATA_FATURAMENTO timestamp(0),
    SEQUENCIAL_ROMANEIO numeric(10) REFERENCES velna_ven.romaneio (SEQUENCIAL_ROMANEIO),
    SITUACAO varchar(1) NOT NULL
);

CREATE INDEX PEDIDO_CLIENTE_IX ON velna_ven.pedido (CODIGO_CLIENTE);

CREATE INDEX PEDIDO_ROMANEIO_IX ON velna_ven.pedido (SEQUENCIAL_ROMANEIO);

CREATE INDEX PEDIDO_FATURAMENTO_IX ON velna_ven.pedido (DATA_FATURAMENTO);

CREATE TABLE velna_ven.item_pedido (
    SEQUENCIAL_ITEM_PEDIDO numeric(10) NOT NULL PRIMARY KEY,
    SEQUENCIAL_PEDIDO numeric(10) NOT NULL REFERENCES velna_ven.pedido (SEQUENCIAL_PEDIDO),
    SEQUENCIAL_PRODUTO numeric(8) NOT NULL REFERENCES velna_ven.produto (SEQUENCIAL_PRODUTO),
    QUANTIDADE numeric(8) NOT NULL,
    PRECO_QUILO numeric(12,2) NOT NULL
);

CREATE INDEX ITEM_PEDIDO_PEDIDO_IX ON velna_ven.item_pedido (SEQUENCIAL_PEDIDO);

CREATE TABLE velna_ven.item_pedido_lote (
    ID_ITEM_PEDIDO_LOTE numeric(12) NOT NULL PRIMARY KEY,
    SEQUENCIAL_ITEM_PEDIDO numeric(10) NOT NULL
        REFERENCES velna_ven.item_pedido (SEQUENCIAL_ITEM_PEDIDO),
    SEQUENCIAL_PRODUTO numeric(8) NOT NULL REFERENCES velna_ven.produto (SEQUENCIAL_PRODUTO),
    PESO numeric(12,3) NOT NULL,
    DATA_MOVIMENTACAO timestamp(0) NOT NULL
);

CREATE INDEX ITEM_PEDIDO_LOTE_ITEM_IX ON velna_ven.item_pedido_lote (SEQUENCIAL_ITEM_PEDIDO);

CREATE INDEX ITEM_PEDIDO_LOTE_PRODUTO_IX ON velna_ven.item_pedido_lote (SEQUENCIAL_PRODUTO);

CREATE INDEX ITEM_PEDIDO_LOTE_MOVIMENTACAO_IX ON velna_ven.item_pedido_lote (DATA_MOVIMENTACAO);

CREATE TABLE velna_ven.recepcao_produto (
    ID_RECEPCAO_PRODUTO numeric(10) NOT NULL PRIMARY KEY,
    CODIGO_EMPRESA numeric(4) NOT NULL REFERENCES velna_fis.empresa (CODIGO_EMPRESA),
    DATA_RECEPCAO timestamp(0) NOT NULL,
    FORNECEDOR varchar(100) NOT NULL,
    NUMERO_NOTA_ENTRADA numeric(9),
    ID_DESTINO_ABATE numeric(10) REFERENCES velna_pec.destino_abate (ID_DESTINO_ABATE)
);

CREATE TABLE velna_ven.item_recepcao_produto (
    ID_ITEM_RECEPCAO_PRODUTO numeric(10) NOT NULL PRIMARY KEY,
    ID_RECEPCAO_PRODUTO numeric(10) NOT NULL REFERENCES velna_ven.recepcao_produto (ID_RECEPCAO_PRODUTO),
    SEQUENCIAL_PRODUTO numeric(8) NOT NULL REFERENCES velna_ven.produto (SEQUENCIAL_PRODUTO),
    SIF numeric(6),
    QUANTIDADE numeric(8) NOT NULL,
    PESO numeric(12,3) NOT NULL
);

CREATE INDEX ITEM_RECEPCAO_PRODUTO_RECEPCAO_IX ON velna_ven.item_recepcao_produto (ID_RECEPCAO_PRODUTO);

-- Which companies a database user may see.
CREATE TABLE velna.usuario_empresa (
    USUARIO varchar(30) NOT NULL,
    CODIGO_EMPRESA numeric(4) NOT NULL REFERENCES velna_fis.empresa (CODIGO_EMPRESA),
    PRIMARY KEY (USUARIO, CODIGO_EMPRESA)
);

CREATE TABLE velna_fis.nota_fiscal (
    ID_NOTA_FISCAL numeric(10) NOT NULL PRIMARY KEY,
    CODIGO_EMPRESA numeric(4) NOT NULL REFERENCES velna_fis.empresa (CODIGO_EMPRESA),
    NUMERO_NOTA numeric(9) NOT NULL,
    SERIE varchar(3) NOT NULL,
    TIPO_NOTA varchar(1) NOT NULL,
    SITUACAO varchar(1) NOT NULL,
    DATA_EMISSAO timestamp(0) NOT NULL,
    SEQUENCIAL_PEDIDO numeric(10) REFERENCES velna_ven.pedido (SEQUENCIAL_PEDIDO),
    VALOR_TOTAL numeric(14,2)
);

CREATE INDEX NOTA_FISCAL_PEDIDO_IX ON velna_fis.nota_fiscal (SEQUENCIAL_PEDIDO, TIPO_NOTA, NUMERO_NOTA);

CREATE UNIQUE INDEX NOTA_FISCAL_NUMERO_UK ON velna_fis.nota_fiscal (CODIGO_EMPRESA, SERIE, TIPO_NOTA, NUMERO_NOTA);

-- A stock lot: one box in stock. A carcass quarter enters stock as a lot of its
-- own; shipping binds a second lot of the same box number to the order item.
CREATE TABLE velna_pcp.lote_entrada (
    ID_LOTE_ENTRADA numeric(12) NOT NULL PRIMARY KEY,
    CODIGO_EMPRESA numeric(4) NOT NULL REFERENCES velna_fis.empresa (CODIGO_EMPRESA),
    NUMERO_CAIXA numeric(12) NOT NULL,
    TIPO_MOVIMENTO varchar(1) NOT NULL,
    SEQUENCIAL_PRODUTO numeric(8) NOT NULL REFERENCES velna_ven.produto (SEQUENCIAL_PRODUTO),
    PESO numeric(12,3) NOT NULL,
    DATA_PRODUCAO timestamp(0) NOT NULL,
    CODIGO_SIF numeric(6),
    PROCEDENCIA numeric(10) REFERENCES velna_pec.destino_abate (ID_DESTINO_ABATE),
    ID_ITEM_PEDIDO_LOTE numeric(12) REFERENCES velna_ven.item_pedido_lote (ID_ITEM_PEDIDO_LOTE),
    ID_ITEM_RECEPCAO_PRODUTO numeric(10) REFERENCES velna_ven.item_recepcao_produto (ID_ITEM_RECEPCAO_PRODUTO)
);

CREATE INDEX LOTE_ENTRADA_CAIXA_IX ON velna_pcp.lote_entrada (NUMERO_CAIXA);

CREATE INDEX LOTE_ENTRADA_ITEM_PEDIDO_LOTE_IX ON velna_pcp.lote_entrada (ID_ITEM_PEDIDO_LOTE);

CREATE INDEX LOTE_ENTRADA_ITEM_RECEPCAO_IX ON velna_pcp.lote_entrada (ID_ITEM_RECEPCAO_PRODUTO);

CREATE TABLE velna_pcp.quarteio (
    ID_QUARTEIO numeric(12) NOT NULL PRIMARY KEY,
    ID_REGISTRO_ABATE numeric(10) NOT NULL REFERENCES velna_pec.registro_abate (ID_REGISTRO_ABATE),
    ID_LOTE_ENTRADA numeric(12) NOT NULL REFERENCES velna_pcp.lote_entrada (ID_LOTE_ENTRADA),
    BANDA numeric(1) NOT NULL,
    TIPO_QUARTEIO varchar(1) NOT NULL,
    PESO numeric(12,3) NOT NULL
);

CREATE INDEX QUARTEIO_LOTE_ENTRADA_IX ON velna_pcp.quarteio (ID_LOTE_ENTRADA);

CREATE INDEX QUARTEIO_REGISTRO_ABATE_IX ON velna_pcp.quarteio (ID_REGISTRO_ABATE);

-- The inspection's verdict on a carcass side for a destination. A row without a
-- stock lot judges the side; a row naming a stock lot withdraws (CONFORME = 0)
-- that destination from that shipped lot only.
CREATE TABLE velna_pec.conformidade_carcaca (
    ID_CONFORMIDADE_CARCACA numeric(12) NOT NULL PRIMARY KEY,
    ID_REGISTRO_ABATE numeric(10) NOT NULL REFERENCES velna_pec.registro_abate (ID_REGISTRO_ABATE),
    BANDA numeric(1) NOT NULL,
    ID_DESTINO_ABATE numeric(10) NOT NULL REFERENCES velna_pec.destino_abate (ID_DESTINO_ABATE),
    ID_LOTE_ENTRADA numeric(12) REFERENCES velna_pcp.lote_entrada (ID_LOTE_ENTRADA),
    CONFORME numeric(1) NOT NULL
);

CREATE INDEX CONFORMIDADE_CARCACA_REGISTRO_IX ON velna_pec.conformidade_carcaca (ID_REGISTRO_ABATE, BANDA);
