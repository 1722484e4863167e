#!/usr/bin/env bash
# The test command's second pass, when root runs it: "setup.sh test" again, as an
# unprivileged user (nobody), on the same build, the way a contributor runs it in a clone
# of their own. The user gets a copy of the checkout and its build, owned by them, and a
# private mount namespace shows that copy at the checkout's own path (the build names its
# files by absolute path); a folder above it that the user cannot pass through (a home of
# mode 0700) is covered there by an empty one that leads only to the copy. Nothing of the
# checkout is changed, and the copy, the user's HOME and TMPDIR go when the pass ends.
set -euo pipefail
umask 022

fail() { echo "The unprivileged pass cannot run: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "it is made by root"
checkout=$(cd "$(dirname "$0")/.." && pwd -P)
user=nobody
uid=$(id -u "$user" 2>/dev/null) || fail "there is no user $user"
gid=$(id -g "$user")
as_user() { setpriv --reuid="$uid" --regid="$gid" --clear-groups "$@"; }

# The first folder above the checkout that the user cannot pass through, if any.
closed=
dir=
IFS=/ read -ra parts <<<"${checkout#/}"
for part in "${parts[@]:0:${#parts[@]}-1}"; do
  dir="$dir/$part"
  if ! as_user test -x "$dir"; then
    closed=$dir
    break
  fi
done

# In /tmp, which nothing covers: a checkout in the covered folder is copied out of it.
# The user's TMPDIR has a short name of its own: the tests make local sockets below it,
# whose paths may not be longer than 107 bytes.
work=$(mktemp -d /tmp/oculora-userpass.XXXXXX)
temporary=
cleanup() { rm -rf "$work" ${temporary:+"$temporary"}; }
trap cleanup EXIT
trap 'exit 130' INT TERM
temporary=$(mktemp -d /tmp/up.XXXXXX)
if [ -n "$closed" ]; then
  case "$work/" in "$closed"/*) fail "$work lies in $closed, which the pass covers" ;; esac
fi
chmod 0755 "$work"
mkdir "$work/home"
chown "$uid:$gid" "$work/home" "$temporary"
chmod 0700 "$work/home" "$temporary"
echo "Copying the checkout and its build for $user..."
cp -a "$checkout" "$work/checkout"
chown -hR "$uid:$gid" "$work/checkout"

# The user's own environment: nothing of root's but the PATH.
export OCULORA_USERPASS_CLOSED=$closed OCULORA_USERPASS_COPY=$work/checkout OCULORA_USERPASS_CHECKOUT=$checkout
unshare --mount --propagation private -- bash -euc '
  if [ -n "$OCULORA_USERPASS_CLOSED" ]; then
    mount -t tmpfs -o mode=0755 oculora-userpass "$OCULORA_USERPASS_CLOSED"
    mkdir -p "$OCULORA_USERPASS_CHECKOUT"
  fi
  mount --bind "$OCULORA_USERPASS_COPY" "$OCULORA_USERPASS_CHECKOUT"
  cd "$OCULORA_USERPASS_CHECKOUT"
  exec "$@"' userpass \
  setpriv --reuid="$uid" --regid="$gid" --clear-groups --reset-env \
  env HOME="$work/home" TMPDIR="$temporary" PATH="$PATH" ./setup.sh test
