-- The destinations a carcass conforms to, in alphabetical order of their
-- abbreviations; the routine joins them with "/". Side "A" or "B" asks about one
-- side; "AB" about the whole carcass, which conforms to a destination only when
-- both sides do. A verdict against the shipped stock lot withdraws that
-- destination from the lot.
-- The routine answers a carcass named by a number from its verdicts read once
-- (conformidade_carcaca.sql) by this rule, and runs this statement for any
-- other. Run per quarter, as a plain client runs it in the shipping query,
-- each condition is a probe of the carcass's verdicts by their index (carcass,
-- side): asked as a grouped list of destinations with a count of distinct
-- sides, the same answer cost a sort and two temporary trees per quarter, four
-- times as much.
SELECT D.SIGLA
  FROM DESTINO_ABATE D
 WHERE D.SIGLA IS NOT NULL
   AND UPPER(:BANDA) IN ('A', 'B', 'AB')
   AND (UPPER(:BANDA) = 'B' OR EXISTS (
        SELECT 1
          FROM CONFORMIDADE_CARCACA C
         WHERE C.ID_REGISTRO_ABATE = :REGISTRO
           AND C.BANDA = 1
           AND C.ID_DESTINO_ABATE = D.ID_DESTINO_ABATE
           AND C.ID_LOTE_ENTRADA IS NULL
           AND C.CONFORME = 1))
   AND (UPPER(:BANDA) = 'A' OR EXISTS (
        SELECT 1
          FROM CONFORMIDADE_CARCACA C
         WHERE C.ID_REGISTRO_ABATE = :REGISTRO
           AND C.BANDA = 2
           AND C.ID_DESTINO_ABATE = D.ID_DESTINO_ABATE
           AND C.ID_LOTE_ENTRADA IS NULL
           AND C.CONFORME = 1))
   AND NOT EXISTS (
        SELECT 1
          FROM CONFORMIDADE_CARCACA X
         WHERE X.ID_REGISTRO_ABATE = :REGISTRO
           AND X.ID_DESTINO_ABATE = D.ID_DESTINO_ABATE
           AND X.ID_LOTE_ENTRADA = :LOTE
           AND X.CONFORME = 0)
 ORDER BY D.SIGLA, D.ID_DESTINO_ABATE
