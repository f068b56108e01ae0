-- The host routines. Package routines are flattened to <package>_<routine>.
-- Session state lives in custom settings of the session (velna.*), which a
-- rolled-back transaction restores like any other setting.

-- bcrypt for the role passwords: pgcrypto (part of Debian's postgresql
-- package, trusted: the database's owner may create it), in the plant's own
-- schema so that no other schema's functions stand in for it.
CREATE EXTENSION pgcrypto WITH SCHEMA velna;

CREATE PROCEDURE velna.pkg_velna_set_empresa(p_empresa numeric)
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_catalog.set_config('velna.empresa', COALESCE(p_empresa::text, ''), false);
END
$$;

-- Null until SET_EMPRESA has run in this session.
CREATE FUNCTION velna.pkg_velna_get_empresa() RETURNS numeric
LANGUAGE sql STABLE AS $$
    SELECT NULLIF(pg_catalog.current_setting('velna.empresa', true), '')::numeric
$$;

-- The national-language settings Oracle sessions of the plant run with, as far
-- as this server has them: numbers with a full stop. Dates keep the ISO style
-- that clients read back.
CREATE PROCEDURE velna.set_nls_parameters()
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_catalog.set_config('lc_numeric', 'C', false);
    PERFORM pg_catalog.set_config('velna.nls_parameters', '1', false);
END
$$;

CREATE FUNCTION velna.nls_parameters_set() RETURNS integer
LANGUAGE sql STABLE AS $$
    SELECT CASE WHEN pg_catalog.current_setting('velna.nls_parameters', true) = '1'
                THEN 1 ELSE 0 END
$$;

-- 1 when the login user (whatever role is enabled) may see the company.
CREATE FUNCTION velna.permissao_empresa(p_empresa numeric) RETURNS integer
LANGUAGE sql STABLE AS $$
    SELECT CASE WHEN EXISTS (SELECT 1
                               FROM velna.usuario_empresa u
                              WHERE upper(u.usuario) = upper(session_user::text)
                                AND u.codigo_empresa = p_empresa)
                THEN 1 ELSE 0 END
$$;

-- The order's valid outgoing invoice numbers, ascending, joined by "/"; null
-- when it has none.
CREATE FUNCTION velna_ven.notas_pedido(p_pedido numeric) RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT string_agg(n.numero_nota::text, '/' ORDER BY n.numero_nota)
      FROM (SELECT DISTINCT nf.numero_nota
              FROM velna_fis.nota_fiscal nf
             WHERE nf.sequencial_pedido = p_pedido
               AND nf.tipo_nota = 'S'
               AND nf.situacao <> 'C') n
$$;

-- The destinations a carcass conforms to, as their abbreviations in
-- alphabetical order joined by "/"; null when none. Side "A" or "B" asks about
-- one side; "AB" about the whole carcass, which conforms to a destination only
-- when both sides do. A verdict against the shipped stock lot withdraws that
-- destination from the lot.
CREATE FUNCTION velna_pec.pkg_destino_abate_concatena_destino(
    p_registro numeric, p_banda text, p_lote numeric) RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT string_agg(d.sigla, '/' ORDER BY d.sigla COLLATE "C", d.id_destino_abate)
      FROM velna_pec.destino_abate d
     WHERE d.sigla IS NOT NULL
       AND d.id_destino_abate IN (
            SELECT c.id_destino_abate
              FROM velna_pec.conformidade_carcaca c
             WHERE c.id_registro_abate = p_registro
               AND c.id_lote_entrada IS NULL
               AND c.conforme = 1
               AND ((c.banda = 1 AND upper(p_banda) IN ('A', 'AB'))
                 OR (c.banda = 2 AND upper(p_banda) IN ('B', 'AB')))
             GROUP BY c.id_destino_abate
            HAVING count(DISTINCT c.banda) = CASE upper(p_banda) WHEN 'AB' THEN 2 ELSE 1 END)
       AND NOT EXISTS (
            SELECT 1
              FROM velna_pec.conformidade_carcaca x
             WHERE x.id_registro_abate = p_registro
               AND x.id_destino_abate = d.id_destino_abate
               AND x.id_lote_entrada = p_lote
               AND x.conforme = 0)
$$;

-- Reads the hashes no other role may read. SET ROLE is refused inside a
-- SECURITY DEFINER routine, so the check and the switch are two routines.
-- Only a member of the role gets an answer: to anyone else the routine says
-- nothing, and spends no time on the password (bcrypt, tens of milliseconds
-- a guess, through pgcrypto's crypt()).
CREATE FUNCTION velna.confere_senha_papel(p_papel text, p_senha text) RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_hash text;
BEGIN
    IF p_papel IS NULL OR p_senha IS NULL OR NOT velna.membro_do_papel(p_papel) THEN
        RETURN false;
    END IF;
    SELECT s.hash INTO v_hash FROM velna.papel_senha s WHERE s.papel = upper(p_papel);
    -- only a bcrypt hash: crypt() would read anything else as another, weaker scheme
    IF v_hash IS NULL OR v_hash NOT LIKE '$2a$%' THEN
        RETURN false;
    END IF;
    RETURN velna.crypt(p_senha, v_hash) = v_hash;
END
$$;

-- Whether the session's login is a member of the role (a NOINHERIT member too).
CREATE FUNCTION velna.membro_do_papel(p_papel text) RETURNS boolean
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
    SELECT EXISTS (SELECT 1
                     FROM pg_catalog.pg_roles r
                    WHERE r.rolname = lower(p_papel)
                      AND pg_catalog.pg_has_role(session_user, r.oid, 'MEMBER'))
$$;

-- Enables a password-protected role; the error never carries the password.
CREATE PROCEDURE velna.set_role(p_papel text, p_senha text)
LANGUAGE plpgsql AS $$
BEGIN
    IF p_papel IS NOT NULL AND NOT velna.membro_do_papel(p_papel) THEN
        RAISE EXCEPTION 'o usuário % não é membro do papel %', session_user, upper(p_papel)
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF p_papel IS NULL OR p_senha IS NULL OR NOT velna.confere_senha_papel(p_papel, p_senha) THEN
        RAISE EXCEPTION 'senha inválida para o papel %', upper(COALESCE(p_papel, ''))
            USING ERRCODE = 'invalid_password';
    END IF;
    EXECUTE format('SET ROLE %I', lower(p_papel));
END
$$;

CREATE FUNCTION velna.role_enabled(p_papel text) RETURNS integer
LANGUAGE sql STABLE AS $$
    SELECT CASE WHEN current_user::text = lower(p_papel) THEN 1 ELSE 0 END
$$;
