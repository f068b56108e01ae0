INSERT INTO velna.papel_senha (papel, salt, hash) VALUES (:PAPEL, :SALT, :HASH)
