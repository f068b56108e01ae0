BEGIN
  -- Oracle binds no value into SET ROLE: the password goes in as a quoted
  -- identifier, and only one that cannot leave its quotes (no double quote, no
  -- control character, at most 30 characters) gets that far.
  IF :password IS NULL OR NOT REGEXP_LIKE(:password, '^[^"[:cntrl:]]{1,30}$') THEN
    RAISE_APPLICATION_ERROR(-20001, 'Senha do papel VELNA_USER fora do formato aceito');
  END IF;
  DBMS_SESSION.SET_ROLE('VELNA_USER IDENTIFIED BY "' || :password || '"');
END;
