SELECT velna_set_role('VELNA_USER', :password)
