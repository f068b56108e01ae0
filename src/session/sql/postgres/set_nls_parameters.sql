CALL velna.set_nls_parameters()
