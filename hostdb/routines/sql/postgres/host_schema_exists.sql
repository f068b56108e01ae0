SELECT count(*) AS N FROM pg_catalog.pg_namespace WHERE nspname = 'velna'
