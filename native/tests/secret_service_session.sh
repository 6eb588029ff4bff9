#!/bin/sh
# Runs the Secret Service tests of the given test binary against a private, unlocked keyring on a
# private session bus, so the user's own keyring is never touched. No display is needed.
set -eu
test_binary=$1

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
  XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime" ZELK_SECRET_SERVICE_TEST=1
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL

command -v dbus-run-session >/dev/null || { echo "dbus-run-session missing (scripts/setup installs dbus)"; exit 1; }
command -v gnome-keyring-daemon >/dev/null || { echo "gnome-keyring-daemon missing (scripts/setup installs it)"; exit 1; }

# --unlock creates the login keyring with this throwaway password and makes it the default.
# The session runs in a process group of its own so the keyring daemon it starts (which outlives
# the bus) is ended with it.
# The keyring daemon writes apart from the tests: its notes, written from its background process,
# would otherwise land in the middle of the tests' lines.
setsid dbus-run-session -- sh -c '
  printf %s test-keyring | gnome-keyring-daemon --unlock --components=secrets >"$2" 2>&1
  exec "$1" --gtest_filter="SecretServiceStore.*"
' secret-service-session "$test_binary" "$scratch/keyring-output" >"$scratch/output" 2>&1 &
session=$!
wait "$session" || status=$?
kill -TERM -- "-$session" 2>/dev/null || true
cat "$scratch/output"
if [ "${status:-0}" -ne 0 ]; then
  cat "$scratch/keyring-output"
  exit "$status"
fi
# A skipped test exits 0 too: make sure it really ran.
grep -q '\[       OK \] SecretServiceStore\.' "$scratch/output" || { echo "Secret Service test did not run"; exit 1; }
