INSERT INTO velna.papel_senha (papel, hash) VALUES (:PAPEL, :HASH)
