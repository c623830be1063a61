#!/bin/sh
# What only the outside of k5sim can see: it passes COMMAND's exit status
# through, refuses a bad command line before running anything, passes a
# termination signal on, and leaves nothing mounted, running or on disk
# behind. Also prints the start-up time (not judged) and, when run as root,
# runs the inside test as user nobody.
# Usage: launcher_outside_test.sh K5SIM [TEST-BINARY-FOR-NOBODY]
set -u
k5sim=$1
inside_test=${2:-}
failures=0

check() {  # what expected actual
    if [ "$2" = "$3" ]; then
        echo "ok: $1"
    else
        echo "FAIL: $1: expected '$2', got '$3'"
        failures=$((failures + 1))
    fi
}

status() {
    "$@" >/dev/null 2>&1
    echo $?
}

# Gone, or a zombie waiting for its new parent: either way no longer running.
running() {
    state=$(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$1/status" 2>/dev/null)
    if [ -n "$state" ] && [ "$state" != Z ]; then echo yes; else echo no; fi
}

mounts_before=$(cat /proc/self/mountinfo)
marker=$(mktemp -u /tmp/k5sim-outside.XXXXXX)

check "COMMAND's exit status" 1 "$(status "$k5sim" -- false)"
check "COMMAND's exit status" 0 "$(status "$k5sim" --keys 3 --others 2 --seed 7 -- true)"
check "COMMAND's exit status" 7 "$(status "$k5sim" -- sh -c 'exit 7')"
check "COMMAND killed by SIGTERM" 143 "$(status "$k5sim" -- sh -c 'kill -TERM $$')"
check "COMMAND not found" 127 "$(status "$k5sim" -- /nonexistent/k5sim-command)"
check "--help" 0 "$(status "$k5sim" --help)"
check "no COMMAND" 125 "$(status "$k5sim" --keys 1)"
for bad in "--keys many" "--keys" "--others -1" "--colour red"; do
    # shellcheck disable=SC2086 # the words are the point
    check "bad command line '$bad'" 125 "$(status "$k5sim" $bad -- touch "$marker")"
done
check "COMMAND never runs after a refusal" no "$([ -e "$marker" ] && echo yes || echo no)"
rm -f "$marker"

scratch=$("$k5sim" -- sh -c 'dirname "$K5SIM_CONTROL"')
check "scratch directory made" yes "$(case "$scratch" in /tmp/k5sim.*) echo yes ;; *) echo no ;; esac)"
check "scratch directory removed" no "$([ -e "$scratch" ] && echo yes || echo no)"

leftover=$("$k5sim" -- sh -c 'sleep 60 >/dev/null 2>&1 & echo $!')
check "what COMMAND leaves running is killed" no "$(running "$leftover")"

"$k5sim" -- sleep 60 &
launcher=$!
sleep 0.3
kill -TERM "$launcher"
wait "$launcher"
check "SIGTERM to k5sim ends COMMAND" 143 $?

# timeout(1) passes the SIGTERM on, and ends a hang.
timeout -s KILL 10 "$k5sim" -- sh -c 'kill -STOP $$' &
launcher=$!
sleep 0.3
kill -TERM "$launcher"
wait "$launcher"
check "SIGTERM to k5sim ends a stopped COMMAND" 143 $?

# The inner k5sim (the launcher's child) killed outright: COMMAND must not run
# on against devices nobody serves.
"$k5sim" -- sh -c "echo \$\$ >$marker; exec sleep 60" &
launcher=$!
i=0
while [ ! -s "$marker" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
command_pid=$(cat "$marker")
inner=$(cat "/proc/$launcher/task/$launcher/children")
kill -KILL "$inner"
wait "$launcher"
check "k5sim killed: its status" 137 $?
sleep 0.2
check "k5sim killed: COMMAND ends with it" no "$(running "$command_pid")"
rm -f "$marker"

# On a terminal, COMMAND may read it (a background group would be stopped),
# and the terminal is given back afterwards for the shell's next read.
if command -v script >/dev/null && command -v timeout >/dev/null; then
    # shellcheck disable=SC2016 # expanded by the shells inside the terminal
    inner_read='"$1" -- sh -c "read a; echo got:\$a"; read b; echo back:$b'
    typed=$(printf 'hello\nworld\n' | timeout 10 script -qec "sh -c '$inner_read' sh '$k5sim'" /dev/null)
    check "COMMAND reads the terminal" yes "$(case "$typed" in *got:hello*) echo yes ;; *) echo no ;; esac)"
    check "the terminal is given back" yes "$(case "$typed" in *back:world*) echo yes ;; *) echo no ;; esac)"
fi

check "host mounts unchanged" "$mounts_before" "$(cat /proc/self/mountinfo)"

runs=10
start=$(date +%s%N)
i=0
while [ $i -lt $runs ]; do
    "$k5sim" --keys 4 -- true
    i=$((i + 1))
done
end=$(date +%s%N)
echo "start-up: $(((end - start) / runs / 1000)) us per run of 'k5sim --keys 4 -- true', start to exit"

# The unprivileged path (a user namespace first), as nobody. Where /dev/fuse
# is root's only, a private mount namespace lends nobody a usable node.
if [ "$(id -u)" = 0 ] && [ -n "$inside_test" ] && command -v setpriv >/dev/null && command -v unshare >/dev/null; then
    lend=$(mktemp -d /tmp/k5sim-fuse.XXXXXX)
    # shellcheck disable=SC2016 # expanded by the inner shell
    check "unprivileged run of the inside test" 0 "$(status unshare -m sh -c '
        mount --make-rprivate / &&
        if ! setpriv --reuid=65534 --regid=65534 --clear-groups test -r /dev/fuse -a -w /dev/fuse; then
            mount -t tmpfs k5sim-fuse "$3" && mknod -m 0666 "$3/fuse" c 10 229 && mount --bind "$3/fuse" /dev/fuse
        fi &&
        setpriv --reuid=65534 --regid=65534 --clear-groups "$1" --keys 2 --others 1 -- "$2"
    ' sh "$k5sim" "$inside_test" "$lend")"
    rmdir "$lend"
fi

[ "$failures" -eq 0 ]
