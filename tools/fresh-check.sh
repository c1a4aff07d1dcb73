#!/usr/bin/env bash
# Proves the README's set-up on a pristine Debian: builds a minimal root with debootstrap, copies in the
# repository's files as a fresh clone has them, carries in only this machine's network settings (its CA
# certificates and npm settings, without which the registry cannot be reached from here) and runs the
# README's set-up inside (tools/install-deps.sh, which brings make too, then `make test`), in a mount and
# process namespace of its own. Needs root; takes a long while.
#
#   tools/fresh-check.sh            # new root in /var/tmp, removed afterwards
#   FRESH_ROOT=/var/tmp/r FRESH_KEEP=1 tools/fresh-check.sh   # keep (and reuse) the root to look inside
#   FRESH_TARGET="test" JOBS=3 ...  # make target(s) and build jobs inside
set -euo pipefail
REPO=$(cd "$(dirname "$0")/.." && pwd)
SUITE=${FRESH_SUITE:-bookworm}
TARGET=${FRESH_TARGET:-test}
JOBS=${JOBS:-3}
KEEP=${FRESH_KEEP:-0}
[ "$(id -u)" -eq 0 ] || { echo "fresh-check: needs root (debootstrap, chroot, mounts)" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "fresh-check: apt-get install debootstrap" >&2; exit 2; }

# The Debian mirror this machine's apt uses (deb822 or one-line sources).
mirror_of() {
  local suite=$1
  { grep -hsE '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}'
    grep -hsE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list | awk '{print $2}'
  } 2>/dev/null | grep -E "/debian${suite}/?\$" | head -n1 || true
}
MIRROR=${FRESH_MIRROR:-$(mirror_of "")}
SECURITY=${FRESH_SECURITY_MIRROR:-$(mirror_of -security)}
MIRROR=${MIRROR:-http://deb.debian.org/debian}
SECURITY=${SECURITY:-http://deb.debian.org/debian-security}

ROOT=${FRESH_ROOT:-$(mktemp -d /var/tmp/tolvar-fresh.XXXXXX)}
cleanup() { [ "$KEEP" = 1 ] || rm -rf --one-file-system "$ROOT"; }
trap cleanup EXIT

started=$(date +%s)
if [ ! -x "$ROOT/usr/bin/apt-get" ]; then
  echo "fresh-check: debootstrap $SUITE (minbase) from $MIRROR into $ROOT"
  debootstrap --variant=minbase "$SUITE" "$ROOT" "$MIRROR" >"$ROOT.debootstrap.log" 2>&1 ||
    { tail -n 30 "$ROOT.debootstrap.log" >&2; exit 1; }
fi
# A Debian install's usual sources: the release, its updates and the security archive.
cat >"$ROOT/etc/apt/sources.list" <<EOF
deb $MIRROR $SUITE main
deb $MIRROR $SUITE-updates main
deb $SECURITY $SUITE-security main
EOF
# Services never start inside the root.
printf '#!/bin/sh\nexit 101\n' >"$ROOT/usr/sbin/policy-rc.d"; chmod +x "$ROOT/usr/sbin/policy-rc.d"
cp -L /etc/resolv.conf "$ROOT/etc/resolv.conf"

# This machine's network settings, and nothing else: its extra CA certificates (installed into the
# root's bundle when install-deps brings ca-certificates) and its npm settings.
mkdir -p "$ROOT/usr/local/share/ca-certificates"
cp -a /usr/local/share/ca-certificates/. "$ROOT/usr/local/share/ca-certificates/" 2>/dev/null || true
: >"$ROOT/root/.npmrc"
if [ -f "$HOME/.npmrc" ]; then cp "$HOME/.npmrc" "$ROOT/root/.npmrc"; fi
carry_env=()
for v in NODE_EXTRA_CA_CERTS http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY; do
  if [ -n "${!v:-}" ]; then carry_env+=("$v=${!v}"); fi
done
# npm's global settings file sits in a different place for each npm build: its lines go beside the user's.
global_npmrc=$(npm config get globalconfig 2>/dev/null || true)
if [ -n "$global_npmrc" ] && [ -f "$global_npmrc" ]; then
  grep -vE '^\s*(;|#|$)' "$global_npmrc" >>"$ROOT/root/.npmrc" || true
fi

# The repository as a clone has it: tracked and new files, nothing built or installed.
rm -rf "$ROOT/src/tolvar-notes"; mkdir -p "$ROOT/src/tolvar-notes"
git -C "$REPO" ls-files -z --cached --others --exclude-standard |
  (cd "$REPO" && tar --null -T - -cf - --ignore-failed-read) | tar -xf - -C "$ROOT/src/tolvar-notes"

echo "fresh-check: running tools/install-deps.sh and make $TARGET inside (JOBS=$JOBS); log in $ROOT.make.log"
set +e
unshare --mount --propagation private --pid --fork --kill-child /bin/bash -c '
  set -e
  root=$1; shift
  mount -t proc proc "$root/proc"
  mount -t sysfs sys "$root/sys"
  mount --rbind /dev "$root/dev"
  exec chroot "$root" /usr/bin/env -i "$@"
' fresh "$ROOT" HOME=/root TERM=dumb LANG=C.UTF-8 \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "${carry_env[@]+"${carry_env[@]}"}" \
  /bin/bash -c "cd /src/tolvar-notes && tools/install-deps.sh && make $TARGET JOBS=$JOBS" >"$ROOT.make.log" 2>&1
rc=$?
set -e
elapsed=$(( $(date +%s) - started ))
tail -n 40 "$ROOT.make.log"
echo "fresh-check: make $TARGET exited with $rc after $((elapsed / 60)) min $((elapsed % 60)) s"
exit $rc
