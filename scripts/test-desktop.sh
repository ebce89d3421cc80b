#!/usr/bin/env bash
# test-desktop.sh COMMAND [ARGS...]: runs COMMAND inside a private test desktop and exits with its status.
# The desktop is an Xvfb screen, a session bus of its own (dbus-run-session), the accessibility bus on that
# session with toolkit accessibility switched on, a Secret Service (gnome-keyring with a "login" keyring
# unlocked by a test password, kept in the desktop's own data folder), and openbox as an EWMH window
# manager. Nothing of the caller's own session is used, and everything started here ends with the command.
set -euo pipefail

if [ "${KES_IN_TEST_DESKTOP:-}" != 1 ]; then
  export KES_IN_TEST_DESKTOP=1
  exec dbus-run-session -- "$0" "$@"
fi

# Every daemon started here, by its own pid: `jobs -p` names a pipeline by its first process, so a
# daemon at the end of a pipeline would be missed and waited for for ever.
daemons=()
# Still running: a killed child of this shell stays a zombie until it is waited for, and answers kill -0.
running() { [ -r "/proc/$1/stat" ] && ! grep -q '^[0-9]* (.*) Z' "/proc/$1/stat" 2>/dev/null; }
cleanup() {
  local pid alive
  for pid in "${daemons[@]}"; do kill "$pid" 2>/dev/null || true; done
  # A daemon that ignores SIGTERM gets two seconds, then SIGKILL: the clean-up never hangs.
  for _ in $(seq 1 40); do
    alive=0
    for pid in "${daemons[@]}"; do running "$pid" && alive=1; done
    [ $alive = 0 ] && break
    sleep 0.05
  done
  for pid in "${daemons[@]}"; do
    running "$pid" && kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || true
  done
  [ -n "$own_runtime_dir" ] && rm -rf "$own_runtime_dir"
  [ -n "$own_data_dir" ] && rm -rf "$own_data_dir"
  return 0
}
own_runtime_dir=""
own_data_dir=""
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to the descriptor we pass.
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
daemons+=($!)
read -r -t 20 display <"$fifo" || { echo "test-desktop: Xvfb did not start" >&2; exit 1; }
rm -f "$fifo"
export DISPLAY=":$display"
unset WAYLAND_DISPLAY

# A runtime folder of the desktop's own (Qt and D-Bus put sockets there).
own_runtime_dir=$(mktemp -d)
chmod 700 "$own_runtime_dir"
export XDG_RUNTIME_DIR=$own_runtime_dir

# Data the desktop's programs keep (gnome-keyring's keyrings) stays in a folder of the desktop's own, so
# no "login" keyring is made or unlocked in the user's home.
own_data_dir=$(mktemp -d)
chmod 700 "$own_data_dir"
export XDG_DATA_HOME=$own_data_dir

# Settings that the desktop's programs write (the launcher keeps IsEnabled in GSettings) stay in memory,
# never in the user's own dconf database.
export GSETTINGS_BACKEND=memory

# The accessibility bus: applications find it through org.a11y.Bus on the session bus; the launcher
# starts the registry on it. IsEnabled makes toolkits (Qt, GTK) export their trees.
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
daemons+=($!)
for _ in $(seq 1 100); do
  if dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
       >/dev/null 2>&1; then
    break
  fi
  sleep 0.05
done
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export NO_AT_BRIDGE=0
export QT_QPA_PLATFORM=xcb

# The Secret Service: the daemon reads the keyring password on standard input, makes the "login" keyring
# with it and unlocks it; the clean-up ends it.
export KES_TEST_KEYRING_PASSWORD=kestrix-test-keyring
export KES_TEST_KEYRING_DIR=$own_data_dir/keyrings
gnome-keyring-daemon --foreground --unlock --components=secrets \
  < <(printf '%s' "$KES_TEST_KEYRING_PASSWORD") >/dev/null 2>&1 &
daemons+=($!)
for _ in $(seq 1 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; then
    break
  fi
  sleep 0.05
done

openbox --sm-disable >/dev/null 2>&1 &
daemons+=($!)
for _ in $(seq 1 100); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    break
  fi
  sleep 0.05
done

status=0
"$@" || status=$?
exit $status
