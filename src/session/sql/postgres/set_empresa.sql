CALL velna.pkg_velna_set_empresa(:empresa)
