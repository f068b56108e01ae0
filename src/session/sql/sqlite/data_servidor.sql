SELECT datetime('now', 'localtime') AS "Data"
