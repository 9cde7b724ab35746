#!/usr/bin/env bash
# Builds the Debian packages and checks them with Debian's own tools: lintian (no errors),
# appstreamcli, desktop-file-validate, man, then (as root, on a machine where neither package is
# installed) installs both with dpkg, runs the programs, verifies the unit with systemd-analyze,
# starts the installed server from its unit's ExecStart line with the shipped settings as the
# service's user (free loopback port, temporary state folder), logs in through it with the installed
# mirelo-cli, and purges both packages again. Needs no running systemd (works in a container).
#   scripts/test-package.sh      PACKAGE_BUILD_DIR, BUILD_DIR: as for scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/package.sh
packages=${PACKAGE_BUILD_DIR:-build-package}/packages
client_deb=$(ls "$packages"/mirelo_*.deb)
server_deb=$(ls "$packages"/mirelo-server_*.deb)
work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

echo "-- lintian"
# Errors fail; warnings and the rest are shown.
lintian_status=0
lintian --fail-on error --display-info "$client_deb" "$server_deb" >"$work/lintian" 2>&1 || lintian_status=$?
grep -v "running with root privileges" "$work/lintian" || true
[ "$lintian_status" = 0 ] || { echo "lintian found errors" >&2; exit 1; }

echo "-- metadata"
dpkg-deb -x "$client_deb" "$work/client"
dpkg-deb -x "$server_deb" "$work/server"
appstreamcli validate --no-net "$work"/client/usr/share/metainfo/*.metainfo.xml
desktop-file-validate "$work"/client/usr/share/applications/*.desktop
for page in "$work"/client/usr/share/man/man1/*.gz "$work"/server/usr/share/man/man8/*.gz; do
    # groff's warnings (bad requests, unknown macros) are failures too.
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$page: $warnings" >&2; exit 1; }
    [ "$(MANWIDTH=80 man -l "$page" 2>/dev/null | wc -l)" -gt 10 ] || { echo "$page renders empty" >&2; exit 1; }
    echo "$(basename "$page"): renders"
done

if [ "$(id -u)" -ne 0 ]; then
    echo "-- not root: installing the packages is left out"
    exit 0
fi
# One run at a time on a machine: another's purge must not take this run's packages away.
mkdir -p /run/lock
exec 9>>/run/lock/mirelo-test-package.lock
flock 9
for package in mirelo mirelo-server; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
        echo "-- $package is installed on this machine already: installing the packages is left out"
        exit 0
    fi
done

echo "-- install"
had_user=0
getent passwd mirelo-server >/dev/null && had_user=1
server_pid=""
purge() {
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
    dpkg --purge mirelo mirelo-server >/dev/null || true
    # The package leaves its system user (and any state) behind on purpose; this machine made it.
    if [ "$had_user" = 0 ] && getent passwd mirelo-server >/dev/null; then
        userdel mirelo-server 2>/dev/null || true
        if getent group mirelo-server >/dev/null; then groupdel mirelo-server 2>/dev/null || true; fi
    fi
    rm -rf "$work"
}
trap purge EXIT
dpkg -i "$client_deb" "$server_deb" >/dev/null
mirelo-cli --version
mirelo-server --version
getent passwd mirelo-server >/dev/null || { echo "the service's user was not created" >&2; exit 1; }
if [ -d /var/lib/mirelo-server ]; then echo "note: /var/lib/mirelo-server exists (an earlier installation's data)"; fi
dpkg-query -W -f='${Conffiles}\n' mirelo-server | grep -q " /etc/mirelo-server/mirelo-server.conf " ||
    { echo "the settings file is not a conffile" >&2; exit 1; }

echo "-- unit"
unit=/lib/systemd/system/mirelo-server.service
# Slim container images keep dpkg from installing man pages; verify's check of Documentation= needs them.
man_check=()
if [ ! -e /usr/share/man/man8/mirelo-server.8.gz ]; then
    echo "note: dpkg left the man pages out (path-exclude); the unit's Documentation= is not checked"
    man_check=(--man=no)
fi
systemd-analyze verify "${man_check[@]}" "$unit"
systemd-analyze security --offline=true "$unit" | tail -n 1

echo "-- bash completion"
completion=/usr/share/bash-completion/completions/mirelo-cli
if [ -f /usr/share/bash-completion/bash_completion ] && [ -f "$completion" ]; then
    # Each line: the words typed so far (the last one being completed), then the expected candidates.
    bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"
        status=0
        while IFS="|" read -r typed expected; do
            read -r -a COMP_WORDS <<<"$typed"
            [[ $typed == *" " ]] && COMP_WORDS+=("")
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            COMP_LINE=$typed COMP_POINT=${#typed} COMPREPLY=()
            _mirelo_cli
            [ "${COMPREPLY[*]}" = "$expected" ] || { echo "completing \"$typed\": \"${COMPREPLY[*]}\", expected \"$expected\""; status=1; }
        done <<"CASES"
mirelo-cli |register login logout sync add edit delete list show import export trash restore purge history revert backup restore-backup compact reminders dismiss snooze
mirelo-cli --|--dir --server --help --version
mirelo-cli --dir /tmp li|list
mirelo-cli add --|--date --time --title --content --content-file --alarm --no-alarms
mirelo-cli reminders --|--from --to --json
mirelo-cli --server http://x/ edit 1 --t|--title --time
mirelo-cli list --j|--json
mirelo-cli export --|--ics --month --out
mirelo-cli purge --|--all
mirelo-cli history 3 --|--json
CASES
        exit $status
    ' sh "$completion"
    echo "completes commands and options"
else
    echo "note: bash-completion is not installed (or dpkg left the file out): completion not checked"
fi

echo "-- the installed service"
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
read -r -a command <<<"$exec_start"
mirelo-server "${command[@]:1}" --check-config
state="$work/state"
mkdir -p "$state" && chown mirelo-server: "$state" && chmod 700 "$state"
chmod 711 "$work"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# The system calls it makes are recorded (when this machine lets strace trace) to hold them against
# the unit's SystemCallFilter= and MemoryDenyWriteExecute= below: no systemd is needed for that.
tracer=()
if strace -qq -o /dev/null true 2>/dev/null; then
    tracer=(strace -f -qq -o "$state/syscalls.trace")
else
    echo "note: strace cannot trace here; the system call filter is not checked"
fi
# The same environment and umask as the unit gives it; the command line names the test's port and state.
# setpriv executes the server in its own place (runuser would stay between, and keep a signal from it).
(cd "$state" && exec setpriv --reuid=mirelo-server --regid=mirelo-server --clear-groups -- \
    env -i HOME="$state" QT_ENABLE_REGEXP_JIT=0 \
    sh -c 'umask 077; exec "$@"' sh "${tracer[@]}" "${command[@]}" --port "$port" --db "$state/mirelo-server.sqlite") \
    >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
    grep -q "listening on" "$work/server.log" && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
done
grep "listening on" "$work/server.log" || { cat "$work/server.log" >&2; exit 1; }

url="http://127.0.0.1:$port/remote/"
mkdir -p "$work/home" "$work/device"
cli() { env -i HOME="$work/home" PATH=/usr/bin:/bin MIRELO_PASSWORD='package check secret' mirelo-cli --dir "$work/device" --server "$url" "$@"; }
cli register packager packager@example.org >/dev/null
cli logout >/dev/null
cli login packager
[ -s "$state/mirelo-server.sqlite" ] || { echo "the server wrote no database in its state folder" >&2; exit 1; }
[ "$(stat -c %U "$state/mirelo-server.sqlite")" = mirelo-server ] || { echo "the database is not the service user's" >&2; exit 1; }
# Under strace the server is strace's child; strace ends with it, with its exit status.
stop_pid=$server_pid
[ ${#tracer[@]} -eq 0 ] || stop_pid=$(pgrep -P "$server_pid" -x mirelo-server)
kill -TERM "$stop_pid"
wait "$server_pid" || { cat "$work/server.log" >&2; echo "the server did not stop cleanly" >&2; exit 1; }
server_pid=""
grep "action=login" "$work/server.log"

if [ ${#tracer[@]} -gt 0 ]; then
    # The names in systemd's system call groups, groups within groups expanded.
    syscalls_of() {
        local entry
        for entry in "$@"; do
            systemd-analyze syscall-filter "$entry" | tail -n +2 | sed 's/^ *//' | grep -v '^#' | grep . |
                while read -r name; do
                    case $name in @*) syscalls_of "$name" ;; *) echo "$name" ;; esac
                done
        done
    }
    allowed=() denied=()
    while read -r value; do
        if [[ $value == "~"* ]]; then read -r -a more <<<"${value#\~}"; denied+=("${more[@]}")
        else read -r -a more <<<"$value"; allowed+=("${more[@]}"); fi
    done < <(sed -n 's/^SystemCallFilter=//p' "$unit")
    sed -E 's/^[0-9]+ +//; s/\(.*//' "$state/syscalls.trace" | grep -E '^[a-z0-9_]+$' | sort -u >"$work/used"
    syscalls_of "${allowed[@]}" | sort -u >"$work/allowed"
    syscalls_of "${denied[@]}" | sort -u >"$work/denied"
    refused=$( (comm -23 "$work/used" "$work/allowed"; comm -12 "$work/used" "$work/denied") | sort -u | tr '\n' ' ')
    [ -z "$refused" ] || { echo "the unit's SystemCallFilter= refuses system calls the server makes: $refused" >&2; exit 1; }
    # MemoryDenyWriteExecute= refuses writable and executable mappings and making memory executable later.
    if grep -E 'mmap\(.*PROT_WRITE\|PROT_EXEC|mprotect\(.*PROT_EXEC' "$state/syscalls.trace" >&2; then
        echo "the server makes memory executable, which the unit's MemoryDenyWriteExecute= refuses" >&2
        exit 1
    fi
    [ -s "$work/allowed" ] && { [ ${#denied[@]} -eq 0 ] || [ -s "$work/denied" ]; } ||
        { echo "systemd-analyze listed no system calls for the unit's filter" >&2; exit 1; }
    echo "system calls: the server's $(wc -l <"$work/used") kinds all pass the unit's filter" \
        "($(wc -l <"$work/allowed") allowed, $(wc -l <"$work/denied") refused); no writable code"
fi

echo "-- purge"
purge
trap - EXIT
for path in /usr/bin/mirelo /usr/bin/mirelo-server /etc/mirelo-server "$unit"; do
    [ ! -e "$path" ] || { echo "$path is left after the purge" >&2; exit 1; }
done
echo "packages: $(stat -c %s "$client_deb") bytes $(basename "$client_deb"), $(stat -c %s "$server_deb") bytes $(basename "$server_deb")"
