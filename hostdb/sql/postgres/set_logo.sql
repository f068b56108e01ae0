UPDATE velna_fis.empresa SET logotipo = decode(:LOGO, 'hex') WHERE codigo_empresa = :EMPRESA
