# Starts and stops a private CUPS scheduler for tests and benchmarks: its own
# configuration, spool, logs and socket under a temporary folder, never the
# machine's scheduler or queues. Source it, then call cups_start; cups_stop runs
# from the caller's trap.
#
# Its queues are added with cups_add_queue NAME (or the tests' own lpadmin on
# the same socket); each hands its jobs to a small backend that keeps every job
# as jobs/NAME/<job id>.pdf with the job's name, copies and options beside it
# in <job id>.job. A queue whose device is velna-job:/fail fails every job, as
# a printer that breaks down does.
#
# On success it exports CUPS_SERVER (the socket, which libcups and the CUPS
# commands read) and VELNA_TEST_CUPS (the folder: jobs/ holds what the queues
# received), and clears PRINTER and LPDEST, so that only the private scheduler
# names the default printer.

CUPS_DIR=""

cups_start() {
    local cupsd daemon
    cupsd=$(command -v cupsd || echo /usr/sbin/cupsd)
    [ -x "$cupsd" ] || { echo "cups: no CUPS scheduler (cupsd) found" >&2; return 1; }
    daemon=/usr/lib/cups/daemon
    [ -d "$daemon" ] || { echo "cups: no $daemon" >&2; return 1; }
    CUPS_DIR=$(mktemp -d /tmp/velna-cups.XXXXXX)
    chmod 755 "$CUPS_DIR"
    mkdir -p "$CUPS_DIR"/{conf,spool,spool/tmp,cache,state,log,jobs,bin/backend}
    # The scheduler runs only what it finds under its own ServerBin: the
    # system's helpers, and our backend in place of any printer.
    ln -s "$daemon" "$CUPS_DIR/bin/daemon"
    cat >"$CUPS_DIR/bin/backend/velna-job" <<'SH'
#!/bin/sh
# velna-job:/DIR keeps each job in DIR; velna-job:/fail fails it.
# Arguments: job id, user, job name, copies, options [, file].
[ $# -eq 0 ] && { echo 'direct velna-job "Unknown" "Test queue"'; exit 0; }
dir=${DEVICE_URI#velna-job:}
if [ "$dir" = /fail ]; then
    echo "ERROR: the test printer failed" >&2
    exit 1
fi
mkdir -p "$dir" || exit 1
umask 022
if [ -n "$6" ]; then cat "$6"; else cat; fi >"$dir/$1.part" || exit 1
mv "$dir/$1.part" "$dir/$1.pdf" || exit 1
printf 'title=%s\ncopies=%s\noptions=%s\n' "$3" "$4" "$5" >"$dir/$1.job.part" &&
    mv "$dir/$1.job.part" "$dir/$1.job"
SH
    # Mode 0700 and owned by the scheduler's user: a root scheduler runs it as
    # root, so it may write under this folder.
    chmod 700 "$CUPS_DIR/bin/backend/velna-job"
    local group
    group=$(id -gn)
    cat >"$CUPS_DIR/conf/cups-files.conf" <<EOF
ServerRoot $CUPS_DIR/conf
ServerBin $CUPS_DIR/bin
RequestRoot $CUPS_DIR/spool
TempDir $CUPS_DIR/spool/tmp
CacheDir $CUPS_DIR/cache
StateDir $CUPS_DIR/state
AccessLog $CUPS_DIR/log/access_log
ErrorLog $CUPS_DIR/log/error_log
PageLog $CUPS_DIR/log/page_log
SystemGroup $group
LogFileGroup $group
FileDevice Yes
EOF
    cat >"$CUPS_DIR/conf/cupsd.conf" <<EOF
Listen $CUPS_DIR/cups.sock
LogLevel warn
Browsing No
WebInterface No
DefaultAuthType None
PreserveJobHistory Yes
PreserveJobFiles No
MaxJobs 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
    "$cupsd" -f -c "$CUPS_DIR/conf/cupsd.conf" -s "$CUPS_DIR/conf/cups-files.conf" \
        >"$CUPS_DIR/log/cupsd.out" 2>&1 &
    echo $! >"$CUPS_DIR/cupsd.pid"
    local tries=0
    until [ -S "$CUPS_DIR/cups.sock" ] && CUPS_SERVER="$CUPS_DIR/cups.sock" lpstat -r >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ $tries -ge 100 ] || ! kill -0 "$(cat "$CUPS_DIR/cupsd.pid")" 2>/dev/null; then
            cat "$CUPS_DIR/log/cupsd.out" "$CUPS_DIR/log/error_log" >&2 2>/dev/null
            return 1
        fi
        sleep 0.1
    done
    export CUPS_SERVER="$CUPS_DIR/cups.sock"
    export VELNA_TEST_CUPS="$CUPS_DIR"
    unset PRINTER LPDEST
    echo "cups: test scheduler on $CUPS_SERVER"
}

# cups_add_queue NAME [DEVICE]: an enabled queue accepting jobs, raw (the
# document reaches the backend as sent), keeping its jobs in jobs/NAME.
cups_add_queue() {
    local name=$1 device=${2:-velna-job:$CUPS_DIR/jobs/$1}
    lpadmin -p "$name" -v "$device" -E 2>&1 | grep -v "deprecated" >&2 || true
    lpstat -p "$name" >/dev/null 2>&1
}

cups_stop() {
    if [ -n "$CUPS_DIR" ] && [ -f "$CUPS_DIR/cupsd.pid" ]; then
        local pid
        pid=$(cat "$CUPS_DIR/cupsd.pid")
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    fi
    [ -n "$CUPS_DIR" ] && rm -rf "$CUPS_DIR"
    CUPS_DIR=""
}
