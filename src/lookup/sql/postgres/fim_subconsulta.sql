) T
