SELECT COUNT(*) AS N FROM pragma_function_list WHERE name = 'velna_set_role'
