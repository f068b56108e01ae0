# Starts and stops a throwaway PostgreSQL server on 127.0.0.1 for tests and
# benchmarks. Source it, then call pg_start; pg_stop runs from the caller's trap.
# On success it exports VELNA_TEST_PG (URI without password), VELNA_TEST_PG_USER
# and VELNA_TEST_PG_PASSWORD.

pg_bindir() {
    local d
    d=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    [ -n "$d" ] && echo "$d"
}

pg_free_port() {
    python3 - <<'PY' 2>/dev/null || echo $((20000 + RANDOM % 20000))
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()
PY
}

# Runs a command as the postgres user (initdb refuses root); as ourselves when not root.
pg_as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

PG_DIR=""
pg_start() {
    local bindir port password
    bindir=$(pg_bindir) || { echo "pg: no PostgreSQL server binaries found" >&2; return 1; }
    PG_DIR=$(mktemp -d /tmp/velna-pg.XXXXXX)
    chmod 755 "$PG_DIR"
    [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$PG_DIR"
    password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
    printf '%s\n' "$password" >"$PG_DIR/pwfile"
    [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$PG_DIR/pwfile"
    chmod 600 "$PG_DIR/pwfile"
    if ! pg_as_owner "$bindir/initdb" -D "$PG_DIR/data" -U velna_test --pwfile="$PG_DIR/pwfile" \
        --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$PG_DIR/initdb.log" 2>&1; then
        cat "$PG_DIR/initdb.log" >&2
        return 1
    fi
    rm -f "$PG_DIR/pwfile"
    local tries=0
    while :; do
        port=$(pg_free_port)
        if pg_as_owner "$bindir/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w -t 60 \
            -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$PG_DIR -c fsync=off -c max_connections=200" \
            start >/dev/null 2>&1; then
            break
        fi
        tries=$((tries + 1))
        if [ $tries -ge 5 ]; then
            cat "$PG_DIR/server.log" >&2 2>/dev/null
            return 1
        fi
    done
    PG_BINDIR=$bindir
    export VELNA_TEST_PG="postgresql://127.0.0.1:$port/postgres"
    export VELNA_TEST_PG_USER=velna_test
    export VELNA_TEST_PG_PASSWORD=$password
    echo "pg: test server on 127.0.0.1:$port"
}

pg_stop() {
    if [ -n "$PG_DIR" ] && [ -d "$PG_DIR/data" ]; then
        pg_as_owner "$(pg_bindir)/pg_ctl" -D "$PG_DIR/data" -m immediate stop >/dev/null 2>&1 || true
    fi
    [ -n "$PG_DIR" ] && rm -rf "$PG_DIR"
    PG_DIR=""
}
