-- The order's valid outgoing invoice numbers, ascending; the routine joins them with "/".
SELECT DISTINCT NF.NUMERO_NOTA
  FROM NOTA_FISCAL NF
 WHERE NF.SEQUENCIAL_PEDIDO = :PEDIDO
   AND NF.TIPO_NOTA = 'S'
   AND NF.SITUACAO <> 'C'
 ORDER BY NF.NUMERO_NOTA
