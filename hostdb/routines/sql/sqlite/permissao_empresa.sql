SELECT CASE WHEN EXISTS (SELECT 1
                           FROM USUARIO_EMPRESA U
                          WHERE UPPER(U.USUARIO) = UPPER(:USUARIO)
                            AND U.CODIGO_EMPRESA = :EMPRESA)
            THEN 1 ELSE 0 END
