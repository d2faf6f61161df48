#!/usr/bin/env bash
# Boots a real systemd as PID 1 of private pid/mount/uts/ipc/net/cgroup namespaces, runs one
# command inside them (nsenter) and always tears the namespaces down again.
#
#   systemd-harness.sh COMMAND [ARG...]
#
# The root file system inside is an overlay over the host's "/" whose writes land on a tmpfs, so
# units written to /etc vanish with the namespaces while the build outputs stay visible. The
# systemd inside gets a cgroup2 tree of its own (a new node of the host's cgroup2 hierarchy) and
# boots a minimal target: the host's enabled units never start.
#
# Exit code: the command's; 77 (skip) with a "SKIP:" line when this machine cannot run a
# systemd in namespaces; 70 when the harness itself failed.
set -u

SKIP=77
HARNESS_FAILED=70
name="spoolwatch-test-$$"

skip() {
  echo "SKIP: $*: the service tests need root with a writable cgroup2 tree, overlayfs and systemd" >&2
  exit "$SKIP"
}
fail() {
  echo "systemd harness: $*" >&2
  exit "$HARNESS_FAILED"
}

[ $# -ge 1 ] || fail "no command given"

# --- What the machine must offer -----------------------------------------------------------------
[ "$(id -u)" -eq 0 ] || skip "not running as root"
for tool in unshare nsenter setpriv mount pivot_root; do
  command -v "$tool" > /dev/null || skip "$tool is not installed (util-linux)"
done
systemd_bin=/lib/systemd/systemd
[ -x "$systemd_bin" ] || skip "systemd is not installed"
[ -e /lib/systemd/system/dbus.socket ] || skip "dbus is not installed"
grep -qw overlay /proc/filesystems || modprobe overlay 2> /dev/null
grep -qw overlay /proc/filesystems || skip "the kernel offers no overlayfs"
grep -q 'CapEff:.*' /proc/self/status || skip "no capability information"

# The host's cgroup2 hierarchy: the whole tree on a unified host, /sys/fs/cgroup/unified on a
# hybrid one.
cgroup_root=""
for candidate in /sys/fs/cgroup /sys/fs/cgroup/unified; do
  if [ "$(stat -fc %T "$candidate" 2> /dev/null)" = cgroup2fs ]; then
    cgroup_root=$candidate
    break
  fi
done
[ -n "$cgroup_root" ] || skip "no cgroup2 hierarchy is mounted"

# What a harness that was killed outright (no teardown) left behind: its empty cgroup nodes and
# its folder. Each carries the PID of its harness; only those of ended harnesses go.
for stale in "$cgroup_root"/spoolwatch-test-* /tmp/spoolwatch-systemd-*; do
  [ -e "$stale" ] || continue
  owner=${stale##*/spoolwatch-test-}
  owner=${owner##*/spoolwatch-systemd-}
  owner=${owner%%-*}
  case "$owner" in '' | *[!0-9]*) continue ;; esac
  kill -0 "$owner" 2> /dev/null && continue
  if [ "${stale#/tmp/}" = "$stale" ]; then
    find "$stale" -depth -type d -exec rmdir {} + 2> /dev/null
  else
    rm -rf "$stale"
  fi
done

cgroup="$cgroup_root/$name"
mkdir "$cgroup" 2> /dev/null || skip "cannot create a cgroup under $cgroup_root"

state=$(mktemp -d "/tmp/spoolwatch-systemd-$$-XXXXXX") || { rmdir "$cgroup"; fail "no temporary folder"; }
pid1=""
launcher=""

# --- Teardown, always ------------------------------------------------------------------------------
teardown() {
  if [ -n "$pid1" ] && kill -0 "$pid1" 2> /dev/null; then
    # SIGRTMIN+4: an orderly poweroff of the systemd inside.
    kill -s RTMIN+4 "$pid1" 2> /dev/null
    for _ in $(seq 1 100); do
      kill -0 "$pid1" 2> /dev/null || break
      # A zombie has ended; its parent (unshare) reaps it.
      [ "$(awk '{print $3}' "/proc/$pid1/stat" 2> /dev/null)" = Z ] && break
      sleep 0.1
    done
    # Killing PID 1 of the namespace kills everything inside it.
    kill -KILL "$pid1" 2> /dev/null
  fi
  if [ -n "$launcher" ]; then
    kill -KILL "$launcher" 2> /dev/null
    wait "$launcher" 2> /dev/null
  fi
  # Nodes are removed bottom-up; a node empties once its processes have been reaped.
  for _ in $(seq 1 50); do
    [ -d "$cgroup" ] || break
    find "$cgroup" -depth -type d -exec rmdir {} + 2> /dev/null
    [ -d "$cgroup" ] && sleep 0.1
  done
  [ -d "$cgroup" ] && echo "systemd harness: could not remove $cgroup" >&2
  rm -rf "$state"
}
trap teardown EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# --- The namespace's PID 1: mounts, then systemd -------------------------------------------------
cat > "$state/init.sh" << 'EOF'
#!/usr/bin/env bash
# Runs as PID 1 of the new namespaces; sets up the root file system and execs systemd.
set -eu
state=$1 name=$2 systemd_bin=$3
mount -t tmpfs -o mode=0755 tmpfs "$state/fs"
mkdir -p "$state/fs/upper" "$state/fs/work" "$state/fs/root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$state/fs/upper,workdir=$state/fs/work" \
  "$state/fs/root"
root=$state/fs/root

mount -t proc proc "$root/proc"
# Nothing inside may change host-wide kernel settings.
mount --bind "$root/proc/sys" "$root/proc/sys"
mount -o remount,bind,ro "$root/proc/sys"
mount -t sysfs -o ro sysfs "$root/sys"
mount -t cgroup2 cgroup2 "$root/sys/fs/cgroup"
if [ "$(stat -fc %T "$root/sys/fs/cgroup")" != cgroup2fs ]; then
  # Without its own cgroup2 tree systemd would create cgroups in the host's hierarchies.
  echo "no cgroup2 file system inside the namespace" >&2
  exit 3
fi
mount -t tmpfs -o mode=0755 tmpfs "$root/run"
# /tmp stays the overlay's, so that a checkout or build folder below /tmp (as in CI) stays visible
# inside; writes land on the tmpfs above it. An empty tmp.conf keeps systemd-tmpfiles from
# emptying it at boot.
mkdir -p "$root/etc/tmpfiles.d"
: > "$root/etc/tmpfiles.d/tmp.conf"

mount -t tmpfs -o mode=0755 tmpfs "$root/dev"
for dev in null zero full random urandom tty; do
  touch "$root/dev/$dev"
  mount --bind "/dev/$dev" "$root/dev/$dev"
done
mkdir "$root/dev/pts" "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
ln -s pts/ptmx "$root/dev/ptmx"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
touch "$state/console" "$root/dev/console"
mount --bind "$state/console" "$root/dev/console"

# A target of our own: sysinit, the journal and the system bus, nothing the host enabled.
cat > "$root/etc/systemd/system/spoolwatch-test.target" << UNIT
[Unit]
Description=Spoolwatch test system
Requires=sysinit.target dbus.socket systemd-journald.service
After=sysinit.target dbus.socket systemd-journald.service
AllowIsolate=yes
UNIT
rm -f "$root/etc/systemd/system/default.target"
ln -s spoolwatch-test.target "$root/etc/systemd/system/default.target"

cd "$root"
mkdir -p .oldroot
pivot_root . .oldroot
cd /
umount -l /.oldroot
rmdir /.oldroot 2> /dev/null || true
# As on a booted machine, mounts propagate into the services' own mount namespaces (hardened units
# have one): a mount made after a service started reaches it. The peers stay inside the namespace.
mount --make-rshared /

exec env -i container="$name" PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  setpriv --bounding-set=-sys_module,-sys_time,-sys_rawio,-syslog,-wake_alarm,-block_suspend,-mac_admin,-mac_override \
  "$systemd_bin" --log-target=console --log-level=warning
EOF
mkdir "$state/fs"

# The launcher joins the new cgroup first, so that it becomes the cgroup namespace's root.
(
  echo "$BASHPID" > "$cgroup/cgroup.procs" || exit 4
  # Should this script be killed without its teardown, the namespace goes with it.
  exec setpriv --pdeathsig=SIGKILL unshare --pid --fork --kill-child=SIGKILL --mount --uts --ipc --net --cgroup \
    --propagation private bash "$state/init.sh" "$state" "$name" "$systemd_bin" \
    > "$state/boot.log" 2>&1
) &
launcher=$!

for _ in $(seq 1 100); do
  pid1=$(cat "/proc/$launcher/task/$launcher/children" 2> /dev/null | awk '{print $1}')
  [ -n "$pid1" ] && break
  kill -0 "$launcher" 2> /dev/null || break
  sleep 0.02
done
[ -n "$pid1" ] || { cat "$state/boot.log" >&2; fail "the namespace did not start"; }
# No process may stay in an inner node of the cgroup2 tree: move the launcher back out.
echo "$launcher" > "$cgroup_root/cgroup.procs"

inside() { nsenter -t "$pid1" -a "$@"; }

# Wait until the namespace's systemd has booted its target.
booted=""
for _ in $(seq 1 300); do
  if ! kill -0 "$pid1" 2> /dev/null || [ "$(awk '{print $3}' "/proc/$pid1/stat" 2> /dev/null)" = Z ]; then
    break
  fi
  status=$(inside systemctl is-system-running 2> /dev/null)
  case "$status" in
    running | degraded) booted=$status; break ;;
  esac
  sleep 0.1
done
if [ -z "$booted" ]; then
  cat "$state/boot.log" >&2
  grep -q "no cgroup2 file system" "$state/boot.log" && skip "cgroup2 cannot be mounted inside"
  fail "systemd did not boot (state: ${status:-none})"
fi
if [ "$booted" = degraded ]; then
  echo "systemd harness: booted degraded; failed units:" >&2
  inside systemctl --failed --no-legend >&2
fi

# The command knows by this mark that it runs inside (tests refuse to touch any other systemd).
inside env --chdir="$PWD" SPOOLWATCH_TEST_SYSTEMD=1 "$@"
