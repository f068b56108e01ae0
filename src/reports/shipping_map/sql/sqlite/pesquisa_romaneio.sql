/*+ COLUMNS(Data VARCHAR2(10)) */
SELECT *
  FROM (SELECT R.SEQUENCIAL_ROMANEIO AS "Romaneio",
               strftime('%d/%m/%Y', R.DATA) AS "Data"
          FROM VELNA_VEN.ROMANEIO R
         WHERE R.SEQUENCIAL_ROMANEIO IN (
                   SELECT DISTINCT PE.SEQUENCIAL_ROMANEIO
                     FROM VELNA_PCP.QUARTEIO Q
                     JOIN VELNA_PEC.REGISTRO_ABATE RA ON RA.ID_REGISTRO_ABATE = Q.ID_REGISTRO_ABATE
                     JOIN VELNA_PCP.LOTE_ENTRADA LEQ ON LEQ.ID_LOTE_ENTRADA = Q.ID_LOTE_ENTRADA
                     JOIN VELNA_PCP.LOTE_ENTRADA LE ON LE.NUMERO_CAIXA = LEQ.NUMERO_CAIXA
                     JOIN VELNA_VEN.ITEM_PEDIDO_LOTE ITL
                       ON ITL.ID_ITEM_PEDIDO_LOTE = LE.ID_ITEM_PEDIDO_LOTE
                     JOIN VELNA_VEN.ITEM_PEDIDO IT
                       ON IT.SEQUENCIAL_ITEM_PEDIDO = ITL.SEQUENCIAL_ITEM_PEDIDO
                     JOIN VELNA_VEN.PEDIDO PE ON PE.SEQUENCIAL_PEDIDO = IT.SEQUENCIAL_PEDIDO)
         ORDER BY R.DATA DESC, R.SEQUENCIAL_ROMANEIO DESC) TMP
 -- newest first: by the date the text stands for, not by its characters
 ORDER BY substr("Data", 7, 4) || substr("Data", 4, 2) || substr("Data", 1, 2) DESC,
          "Romaneio" DESC
