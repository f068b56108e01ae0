UPDATE velna_fis.empresa SET logotipo = :LOGO WHERE codigo_empresa = :EMPRESA
