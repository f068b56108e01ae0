SELECT *
  FROM (SELECT P.SEQUENCIAL_PEDIDO AS "Pedido",
               P.DATA_FATURAMENTO AS "Data Emissão",
               P.CODIGO_EMPRESA AS "Código Empresa",
               P.SEQUENCIAL_ROMANEIO AS "Romaneio"
          FROM VELNA_VEN.PEDIDO P
         WHERE P.SEQUENCIAL_ROMANEIO = DECODE(:SEQUENCIAL_ROMANEIO, 0, P.SEQUENCIAL_ROMANEIO,
                                              :SEQUENCIAL_ROMANEIO))
