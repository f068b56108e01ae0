-- The role VELNA_USER is cluster-wide: several plant databases on one server
-- share it, and two of them may be created at the same moment.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'velna_user') THEN
        BEGIN
            CREATE ROLE velna_user NOLOGIN;
        EXCEPTION WHEN duplicate_object OR unique_violation THEN
            NULL;
        END;
    END IF;
END
$$;

GRANT USAGE ON SCHEMA velna, velna_fis, velna_fin, velna_mat, velna_pcp, velna_pec, velna_ven
    TO velna_user;
GRANT SELECT ON ALL TABLES IN SCHEMA
    velna, velna_fis, velna_fin, velna_mat, velna_pcp, velna_pec, velna_ven TO velna_user;
REVOKE ALL ON velna.papel_senha FROM PUBLIC, velna_user;

-- Only enabling the role is open to every login; the rest comes with the role.
REVOKE EXECUTE ON ALL ROUTINES IN SCHEMA
    velna, velna_fis, velna_fin, velna_mat, velna_pcp, velna_pec, velna_ven FROM PUBLIC;
GRANT EXECUTE ON ALL ROUTINES IN SCHEMA
    velna, velna_fis, velna_fin, velna_mat, velna_pcp, velna_pec, velna_ven TO velna_user;
-- A login reaches set_role before it has the role: the routine's schema must
-- be usable to it (its tables stay closed: PUBLIC has no SELECT on them).
GRANT USAGE ON SCHEMA velna TO PUBLIC;
GRANT EXECUTE ON PROCEDURE velna.set_role(text, text) TO PUBLIC;
GRANT EXECUTE ON FUNCTION velna.confere_senha_papel(text, text) TO PUBLIC;
GRANT EXECUTE ON FUNCTION velna.membro_do_papel(text) TO PUBLIC;
