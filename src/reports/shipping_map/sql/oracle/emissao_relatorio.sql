select data_emissao_relatorio
  from velna_pec.parametros
  where codigo_empresa = :codigo_empresa
