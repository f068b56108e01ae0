# One line per step for the scripts that run long jobs (demo, package): what a
# step prints goes to the log named by $log, and the failing step's part of it
# is shown when one fails. Source it after setting log.

# step NAME COMMAND...: runs the command with its output in the log. (A
# command run by `if` does not stop at its first failure: the functions a step
# runs chain their commands with && for that.)
step() {
    local name=$1
    shift
    local from started
    from=$(($(wc -l <"$log") + 1))
    started=$SECONDS
    printf '%s: %-8s ' "$(basename "$0")" "$name"
    if "$@" >>"$log" 2>&1; then
        echo "ok ($((SECONDS - started)) s)"
    else
        echo "failed; its output (all of it in $log):"
        tail -n +"$from" "$log" | tail -n 80 >&2
        exit 1
    fi
}
