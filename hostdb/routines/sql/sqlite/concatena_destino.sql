-- The destinations a carcass conforms to, in alphabetical order of their
-- abbreviations; the routine joins them with "/". Side "A" or "B" asks about one
-- side; "AB" about the whole carcass, which conforms to a destination only when
-- both sides do. A verdict against the shipped stock lot withdraws that
-- destination from the lot.
SELECT D.SIGLA
  FROM DESTINO_ABATE D
 WHERE D.SIGLA IS NOT NULL
   AND D.ID_DESTINO_ABATE IN (
        SELECT C.ID_DESTINO_ABATE
          FROM CONFORMIDADE_CARCACA C
         WHERE C.ID_REGISTRO_ABATE = :REGISTRO
           AND C.ID_LOTE_ENTRADA IS NULL
           AND C.CONFORME = 1
           AND ((C.BANDA = 1 AND UPPER(:BANDA) IN ('A', 'AB'))
             OR (C.BANDA = 2 AND UPPER(:BANDA) IN ('B', 'AB')))
         GROUP BY C.ID_DESTINO_ABATE
        HAVING COUNT(DISTINCT C.BANDA) = CASE UPPER(:BANDA) WHEN 'AB' THEN 2 ELSE 1 END)
   AND NOT EXISTS (
        SELECT 1
          FROM CONFORMIDADE_CARCACA X
         WHERE X.ID_REGISTRO_ABATE = :REGISTRO
           AND X.ID_DESTINO_ABATE = D.ID_DESTINO_ABATE
           AND X.ID_LOTE_ENTRADA = :LOTE
           AND X.CONFORME = 0)
 ORDER BY D.SIGLA, D.ID_DESTINO_ABATE
