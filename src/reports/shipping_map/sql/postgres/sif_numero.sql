SELECT CAST(NULLIF(CAST(:codigo_sif AS varchar), '') AS numeric) AS SIF
