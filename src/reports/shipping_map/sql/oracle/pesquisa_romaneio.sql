SELECT *
  FROM (SELECT R.SEQUENCIAL_ROMANEIO AS "Romaneio",
               TO_CHAR(R.DATA, 'DD/MM/YYYY') AS "Data"
          FROM VELNA_VEN.ROMANEIO R
         WHERE R.SEQUENCIAL_ROMANEIO IN (
                   SELECT DISTINCT PE.SEQUENCIAL_ROMANEIO
                     FROM VELNA_PCP.QUARTEIO Q,
                          VELNA_PEC.REGISTRO_ABATE RA,
                          VELNA_PCP.LOTE_ENTRADA LEQ,
                          VELNA_PCP.LOTE_ENTRADA LE,
                          VELNA_VEN.ITEM_PEDIDO_LOTE ITL,
                          VELNA_VEN.ITEM_PEDIDO IT,
                          VELNA_VEN.PEDIDO PE
                    WHERE RA.ID_REGISTRO_ABATE = Q.ID_REGISTRO_ABATE
                      AND LEQ.ID_LOTE_ENTRADA = Q.ID_LOTE_ENTRADA
                      AND LEQ.NUMERO_CAIXA = LE.NUMERO_CAIXA
                      AND LE.ID_ITEM_PEDIDO_LOTE = ITL.ID_ITEM_PEDIDO_LOTE
                      AND IT.SEQUENCIAL_ITEM_PEDIDO = ITL.SEQUENCIAL_ITEM_PEDIDO
                      AND IT.SEQUENCIAL_PEDIDO = PE.SEQUENCIAL_PEDIDO)
         ORDER BY R.DATA DESC, R.SEQUENCIAL_ROMANEIO DESC)
 -- newest first: by the date the text stands for, not by its characters
 ORDER BY TO_DATE("Data", 'DD/MM/YYYY') DESC, "Romaneio" DESC
