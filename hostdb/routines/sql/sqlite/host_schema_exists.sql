SELECT count(*) AS N FROM sqlite_master WHERE type = 'table' AND name = 'CONFIG_VELNA'
