#!/bin/sh
# Runs a program (with its arguments) in a mount namespace of its own where
# only the world's folders can be written: every other mount of the machine
# is made read-only and the machine's home folders are hidden behind empty
# ones, so that random input (a file dialog's Delete key among it) can reach
# nothing of the machine's. Meant to be started by `unshare --mount` (and
# `--user --map-current-user` when not run as root). Exits 97 when the
# machine could not be made read-only.
#   world_jail.sh WORLD[:FOLDER...] PROGRAM [ARGS...]
set -u
folders=$1
shift
world=${folders%%:*}
# Each writable folder becomes a mount of its own, left writable below.
old_ifs=$IFS
IFS=:
for folder in $folders; do
  mount --bind "$folder" "$folder" || exit 97
done
IFS=$old_ifs
# The machine's home folders, unless the world or the program lies in one.
for home in /root /home; do
  case "$folders: $1" in *"$home/"*) continue ;; esac
  [ -d "$home" ] && mount -t tmpfs -o ro,size=4k,mode=755 tv-empty "$home"
done
# Every mount but the world's, the kernel's own and the devices, read-only.
while read -r _ point _; do
  case "$point" in
    /proc | /proc/* | /sys | /sys/* | /dev | /dev/*) continue ;;
  esac
  case ":$folders:" in *":$point:"*) continue ;; esac
  mount -o remount,bind,ro "$point" 2>/dev/null
done </proc/self/mounts
probe="$(dirname "$world")/.tv-jail-probe-$$"
if touch "$probe" 2>/dev/null; then
  rm -f "$probe"
  echo "world_jail: the machine outside $world is still writable" >&2
  exit 97
fi
exec "$@"
