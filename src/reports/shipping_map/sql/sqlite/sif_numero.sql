SELECT to_number(:codigo_sif) AS SIF
