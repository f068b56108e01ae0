SELECT velna_pkg_velna_set_empresa(:empresa)
