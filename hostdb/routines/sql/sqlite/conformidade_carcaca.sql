-- A carcass's inspection verdicts with the abbreviation of each destination, in
-- the order the conformity list names the destinations (concatena_destino.sql
-- says which verdicts make a destination). The routine reads them once per
-- carcass and answers each of its quarters from them.
SELECT D.ID_DESTINO_ABATE, D.SIGLA, C.BANDA, C.ID_LOTE_ENTRADA, C.CONFORME
  FROM CONFORMIDADE_CARCACA C
  JOIN DESTINO_ABATE D ON D.ID_DESTINO_ABATE = C.ID_DESTINO_ABATE
 WHERE C.ID_REGISTRO_ABATE = :REGISTRO
   AND D.SIGLA IS NOT NULL
 ORDER BY D.SIGLA, D.ID_DESTINO_ABATE
