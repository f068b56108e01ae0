SELECT *
  FROM (SELECT CODIGO_FAMILIA AS "Código", DESCRICAO AS "Descrição", ATIVO AS "ATIVO"
          FROM VELNA_PCP.FAMILIA
         WHERE REFERENCIA_RASTREABILIDADE IN (1, 2, 3)
         UNION ALL
        SELECT CAST(0 AS numeric(8)), CAST('<Todas>' AS varchar(60)), CAST(0 AS numeric(1))) TMP
 ORDER BY "Código", "Descrição" COLLATE "C"
