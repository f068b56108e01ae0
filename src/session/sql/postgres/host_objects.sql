SELECT CASE WHEN to_regprocedure('velna.set_role(text,text)') IS NULL THEN 0 ELSE 1 END AS N
