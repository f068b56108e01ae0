SELECT velna_set_nls_parameters()
