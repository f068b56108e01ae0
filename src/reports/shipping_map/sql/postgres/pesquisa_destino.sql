SELECT ID_DESTINO_ABATE AS "Código",
       CAST(COALESCE(SIGLA, '') || ' - ' || DESCRICAO AS varchar(68)) AS "Descrição",
       ATIVO AS "ATIVO"
  FROM VELNA_PEC.DESTINO_ABATE
 UNION ALL
SELECT CAST(0 AS numeric(10)), CAST('< Todos >' AS varchar(68)), CAST(0 AS numeric(1))
