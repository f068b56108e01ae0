SELECT date_trunc('second', LOCALTIMESTAMP) AS "Data"
