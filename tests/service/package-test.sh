#!/usr/bin/env bash
# The Debian package as an administrator meets it: built from the build folder, installed into
# the private systemd of the service tests (an overlay over "/" whose writes vanish with it), run
# as its own account against the suite's private CUPS daemon, killed, reloaded and removed.
#
#   package-test.sh BUILD_DIR SOURCE_DIR
#
# Outside the private systemd it builds the package and starts itself inside; exit code 77 (skip)
# with a "SKIP:" line where that cannot run.
set -u
build=$1
source=$2
SKIP=77

if [ -z "${SPOOLWATCH_TEST_SYSTEMD:-}" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "SKIP: the package test installs a package and needs root" >&2; exit $SKIP; }
  for tool in dpkg-deb dpkg-shlibdeps fakeroot; do
    command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed (dpkg-dev, fakeroot)" >&2; exit $SKIP; }
  done
  rm -rf "$build/package-deb"
  cmake --build "$build" --target package-deb > "$build/package-deb.log" 2>&1 || {
    cat "$build/package-deb.log" >&2
    echo "FAIL: the package does not build" >&2
    exit 1
  }
  exec bash "$source/tests/service/systemd-harness.sh" bash "$0" "$build" "$source"
fi

# --- Inside the private systemd ------------------------------------------------------------------
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Waits up to 30 s for a command to succeed.
wait_for() {
  for _ in $(seq 1 300); do
    "$@" > /dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
unit=spoolwatcher.service
main_pid() { systemctl show -p MainPID --value "$unit"; }
jobs_of() { find "$cups/capture/raw" -name '*.data' 2> /dev/null | wc -l; }
at_least_jobs() { [ "$(jobs_of)" -ge "$1" ]; }
no_files_in() { [ -z "$(find "$1" -mindepth 1 -maxdepth 1 -print -quit)" ]; }
# Drops count text files into a folder as another user (nobody, group lp, group-writable files).
drop_as_nobody() {
  local folder=$1 prefix=$2 count=$3 i
  for i in $(seq 1 "$count"); do
    setpriv --reuid=65534 --regid="$lp_gid" --clear-groups \
      bash -c 'umask 0002 && printf "job %s\f" "$1" > "$2"' \
      - "$prefix$i" "$folder/$prefix$i.txt" || fail "nobody cannot drop into $folder"
  done
}

deb=$(ls "$build"/package-deb/spoolwatch_*.deb 2> /dev/null | head -n 1)
[ -n "$deb" ] || { echo "FAIL: no package in $build/package-deb" >&2; exit 1; }
echo "Package: $deb"
dpkg -c "$deb"

echo "--- lintian"
if command -v lintian > /dev/null; then
  lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1)
  echo "$lintian_out"
  echo "lintian: $(grep -c '^E:' <<< "$lintian_out") errors, $(grep -c '^W:' <<< "$lintian_out") warnings"
  grep -q '^E:' <<< "$lintian_out" && fail "lintian reports errors"
else
  echo "lintian is not installed (scripts/install-deps.sh installs it): not run"
fi

# The suite's private CUPS daemon; the service reaches it through its own drop-in.
cups=$(mktemp -d /tmp/spoolwatch-package-cups-XXXXXX)
bash "$source/tests/cupsd/start-cupsd.sh" "$cups" > /dev/null || { echo "FAIL: the private cupsd does not start" >&2; exit 1; }
export CUPS_SERVER="localhost:$(cat "$cups/port")"
trap 'bash "$source/tests/cupsd/stop-cupsd.sh" "$cups" > /dev/null' EXIT
mkdir -p /etc/systemd/system/$unit.d
printf '[Service]\nEnvironment=CUPS_SERVER=%s\n' "$CUPS_SERVER" > /etc/systemd/system/$unit.d/cups.conf

# A container image's policy-rc.d (exit 101) forbids maintainer scripts to start services; the
# machine this namespace stands for has none. The overlay takes the removal, the host keeps it.
rm -f /usr/sbin/policy-rc.d

echo "--- dpkg -i"
dpkg -i "$deb" || { echo "FAIL: the package does not install" >&2; exit 1; }
wait_for systemctl is-active --quiet "$unit" || fail "the service is not running after the installation"
systemctl is-enabled --quiet "$unit" || fail "the service is not enabled"
[ "$(ps -o uid= -p "$(main_pid)" | tr -d ' ')" = "$(id -u spoolwatch)" ] || fail "the service does not run as spoolwatch"
[ "$(id -gn spoolwatch)" = lp ] || fail "the account spoolwatch is not of group lp"
[ -d /var/lib/spoolwatch ] || fail "no state directory /var/lib/spoolwatch"
# Runs from /usr/bin with its modules found through the run path.
ldd /usr/bin/spoolwatcher | grep -q "libpdf2image.so => /usr/bin/../lib/spoolwatch/libpdf2image.so" ||
  fail "libpdf2image.so is not found in /usr/lib/spoolwatch: $(ldd /usr/bin/spoolwatcher | grep pdf2image)"
man -w spoolwatcher > /dev/null 2>&1 || [ -f /usr/share/man/man1/spoolwatcher.1.gz ] || fail "no man page"

echo "--- systemd-analyze security"
security=$(systemd-analyze security --no-pager "$unit" 2>&1 | tail -n 1)
echo "$security"
exposure=$(sed -n 's/.*exposure level for [^:]*: \([0-9.]*\).*/\1/p' <<< "$security")
[ -n "$exposure" ] && awk -v e="$exposure" 'BEGIN { exit !(e <= 4.0) }' || fail "exposure ${exposure:-unknown} is above 4.0"

echo "--- a channel, added with the shell as root"
lp_gid=$(getent group lp | cut -d: -f3)
hot=/srv/spoolwatch-hot
mkdir -p "$hot"
chgrp lp "$hot"
chmod 2770 "$hot"
spoolwatcher channel add --folder "$hot" --printer raw || fail "channel add refused"
spoolwatcher channel list
systemctl reload "$unit" || fail "systemctl reload fails"

echo "--- files dropped by nobody"
drop_as_nobody "$hot" first 3
wait_for at_least_jobs 3 || fail "the private cupsd got $(jobs_of) jobs, not 3"
wait_for no_files_in "$hot" || fail "printed files stay in the hot folder: $(ls "$hot")"
wait_for bash -c "systemctl show -p StatusText --value $unit | grep -q '3 printed'" ||
  fail "status text: $(systemctl show -p StatusText --value $unit)"
echo "Status: $(systemctl show -p StatusText --value $unit)"

echo "--- SIGKILL"
killed=$(main_pid)
# MainPID 0 (no process): "kill 0" would hit this script's own process group.
if [ "${killed:-0}" -gt 1 ]; then
  kill -KILL "$killed"
else
  fail "no service process to kill"
fi
restarted() { [ "$(main_pid)" != 0 ] && [ "$(main_pid)" != "$killed" ] && systemctl is-active --quiet "$unit"; }
wait_for restarted || fail "the service did not restart after SIGKILL ($(systemctl is-active $unit))"
drop_as_nobody "$hot" second 2
wait_for at_least_jobs 5 || fail "after the restart the private cupsd got $(jobs_of) jobs, not 5"

echo "--- systemctl reload"
# A reload reads both files in full even when neither changed: its system check is logged, which
# the periodic look at the files (only when one changed) never does.
system_checks() { spoolwatcher log -n 100000 | grep -c "System Check"; }
more_checks_than() { [ "$(system_checks)" -gt "$1" ]; }
checks=$(system_checks)
systemctl reload "$unit" || fail "systemctl reload fails"
wait_for more_checks_than "$checks" || fail "the reload read nothing: $(spoolwatcher log -n 5)"
before=$(main_pid)
hot2=/srv/spoolwatch-hot2
mkdir -p "$hot2"
chgrp lp "$hot2"
chmod 2770 "$hot2"
spoolwatcher channel add --folder "$hot2" --printer raw || fail "the second channel add refused"
systemctl reload "$unit" || fail "systemctl reload fails"
[ "$(main_pid)" = "$before" ] || fail "reload restarted the service"
drop_as_nobody "$hot2" third 1
wait_for at_least_jobs 6 || fail "the channel added before the reload did not print"
journalctl --no-pager -o cat -u "$unit" -p notice..notice | head -n 5

echo "--- dpkg -r"
dpkg -r spoolwatch || fail "the package does not remove"
sleep 0.5
pgrep -u spoolwatch > /dev/null && fail "processes of spoolwatch remain: $(pgrep -a -u spoolwatch)"
[ -e /lib/systemd/system/$unit ] && fail "the unit file remains"
[ -n "$(find /etc/systemd/system -name "$unit" -type l 2> /dev/null)" ] && fail "an enablement link remains"
systemctl is-active --quiet "$unit" && fail "the unit is still active"
[ "$(systemctl show -p LoadState --value "$unit")" = loaded ] && fail "systemd still has the unit loaded"
[ -d /var/lib/spoolwatch ] || fail "removal (without purge) took the state"
dpkg -P spoolwatch > /dev/null || fail "the package does not purge"
[ -d /var/lib/spoolwatch ] && fail "purge left /var/lib/spoolwatch"

if [ "$failures" -gt 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "package test passed"
