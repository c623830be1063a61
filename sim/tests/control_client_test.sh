#!/bin/sh
# k5sim-control as scripts use it: answers on stdout in the order asked,
# errors on stderr, its exit statuses, and nothing sent after a refusal or a
# bad command line. Runs under k5sim started with one key (id 0); the cases
# build on each other's devices.
# Usage: k5sim -- control_client_test.sh K5SIM-CONTROL
set -u
control=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect WHAT STATUS STDOUT STDERR-PATTERN COMMAND...: the status and stdout
# exactly, stderr matched as a shell pattern.
expect() {
    what=$1 status=$2 out=$3 err=$4
    shift 4
    got_out=$("$@" 2>"$work/stderr")
    got_status=$?
    got_err=$(cat "$work/stderr")
    # shellcheck disable=SC2254 # the pattern is the point
    case $got_err in
        $err) err_ok=yes ;;
        *) err_ok=no ;;
    esac
    if [ "$got_status" = "$status" ] && [ "$got_out" = "$out" ] && [ $err_ok = yes ]; then
        echo "ok: $what"
    else
        echo "FAIL: $what: expected status $status, stdout '$out', stderr '$err';"
        echo "      got status $got_status, stdout '$got_out', stderr '$got_err'"
        failures=$((failures + 1))
    fi
}

fed() {  # INPUT COMMAND...: COMMAND with INPUT (printf escapes) on stdin
    input=$1
    shift
    # shellcheck disable=SC2059 # the input is a format on purpose
    printf "$input" | "$@"
}

to_full() { "$@" >/dev/full; }

first_line() { "$@" >"$work/out" && head -n 1 "$work/out"; }

lines() { printf '%s\n' "$@"; }

key0="0 key 0x3689 0x8762 /dev/hidraw0"
key1="1 key 0x3689 0x8762 /dev/hidraw1"
other2="2 other 0x046d 0xc077 /dev/hidraw2"

expect "answers in the order asked, one request an argument" 0 "$(lines "$key0" "1 /dev/hidraw1" 0)" "" \
    "$control" list "add key serial=SECOND" "collisions 1"
expect "a request answered with no lines prints none" 0 "" "" "$control" "delay 1 5" "log-clear 1"
expect "the first refusal ends it, its answers before it printed" 1 "2 /dev/hidraw2" \
    "k5sim-control: refused 'remove 7': device 7 is not plugged in" \
    "$control" "add other" "remove 7" "add other"
expect "nothing sent after a refusal" 0 "$(lines "$key0" "$key1" "$other2")" "" "$control" list

expect "requests from stdin, blank lines and CR LF allowed" 0 "$(lines 0 "$key0" "$key1")" "" \
    fed 'collisions 0\r\n\n \t\nremove 2\nlist\n' "$control"
expect "a refusal from stdin ends it too" 1 "" "k5sim-control: refused 'frob': unknown request 'frob'" \
    fed 'frob\nadd other\n' "$control"
expect "an empty stdin, no requests" 0 "" "" fed '' "$control"

expect "a request of two lines is refused" 1 "" "k5sim-control: refused*a request is one line" \
    "$control" "$(lines list list)"
expect "an unknown option sends nothing" 2 "" "k5sim-control: unknown option '-x'*--help*" \
    "$control" "add other" -x
expect "still two devices" 0 "$(lines "$key0" "$key1")" "" "$control" list

expect "K5SIM_CONTROL unset" 3 "" "k5sim-control: K5SIM_CONTROL is not set*" env -u K5SIM_CONTROL "$control" list
expect "no socket at K5SIM_CONTROL" 3 "" \
    "k5sim-control: cannot connect to the control socket $work/none: No such file or directory" \
    env K5SIM_CONTROL="$work/none" "$control" list
expect "--help, needing no socket" 0 "Usage: k5sim-control [REQUEST...]" "" \
    first_line env -u K5SIM_CONTROL "$control" --help
expect "a stdout it cannot write" 3 "" "k5sim-control: cannot write the answers" to_full "$control" list

[ "$failures" -eq 0 ]
