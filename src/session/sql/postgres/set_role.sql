CALL velna.set_role('VELNA_USER', :password)
