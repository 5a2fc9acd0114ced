#!/usr/bin/env bash
# with_files_resolver.sh COMMAND...: runs COMMAND in a mount namespace of its
# own where the resolver reads a hosts file of ours and nothing else, so a
# name that is not there is answered "not found" rather than timing out.
set -euo pipefail
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'hosts: files\n' >"$dir/nsswitch.conf"
cat >"$dir/hosts" <<'HOSTS'
::1 only-six.rouzel.test
127.0.0.5 both.rouzel.test
::1 both.rouzel.test
HOSTS
unshare --mount --propagation private -- bash -c '
  mount --bind "$1/nsswitch.conf" /etc/nsswitch.conf
  mount --bind "$1/hosts" /etc/hosts
  shift
  ROUZEL_FILES_RESOLVER=1 exec "$@"
' bash "$dir" "$@"
