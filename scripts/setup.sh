#!/usr/bin/env bash
# Shared by run.sh and test.sh: installs the Debian packages the build needs (only those missing) and
# configures a build directory outside the source tree. Source it; it defines kes_setup and kes_configure.
set -euo pipefail

KES_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Every system package the build, the tests and the benchmarks need.
KES_PACKAGES=(
  g++ cmake ninja-build ccache pkg-config clang-format
  qt6-base-dev libgl-dev
  libqt6svg6    # Qt's SVG image plugin: SVG artwork (the tray icon falls back to its SVG without the PNGs)
  librsvg2-bin  # rsvg-convert, for scripts/make-tray-icons.sh
  libplist-dev libssl-dev libsqlite3-dev libzip-dev
  openssl  # the tests' TLS loopback server makes its certificate with the command-line tool
  libpng-dev    # PNG of grey with alpha for imported icons (QImage writes no such format)
  librsvg2-dev libcairo2-dev libxml2-dev
  libsecret-1-dev  # the keychain (Secret Service)
  libhunspell-dev hunspell-en-us  # spell checking for scripts, with the US English dictionary
  wordnet-dev wordnet-base  # the dictionary look-up for scripts (English)
  libjavascriptcoregtk-4.1-dev
  libmd4c-dev   # Markdown for the scripts' rich strings
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev  # the libFuzzer build in tests/fuzz/
  libxcb1-dev libxcb-xinput-dev libxcb-xtest0-dev libxcb-xfixes0-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-shape0-dev
  libxcb-res0-dev  # X-Resource: the process owning a window (the PRIMARY selection's owner)
  libxkbcommon-dev libxkbcommon-x11-dev libxcursor-dev libatspi2.0-dev libglib2.0-dev
  libgtk-3-dev  # the GTK test application of the test desktop
  libgtk-4-dev  # the GTK 4 test application: a newer toolkit's accessibility tree
  # the test desktop (scripts/test-desktop.sh) and the tools that play the user in it
  xvfb xauth dbus dbus-x11 at-spi2-core gnome-keyring openbox xdotool xclip x11-utils xcursor-themes dmz-cursor-theme
  trayer  # a system tray host, for the tray icon's desktop test
  xterm  # a terminal without accessibility text: selections arrive through PRIMARY
  firefox-esr  # a real browser's document tree, for reading web selections
  libglib2.0-bin  # gdbus: the scripting commands' desktop test sends them as another program would
  fonts-noto-color-emoji  # colour emoji for "text:" icons
  fonts-dejavu-core  # the tests' pinned font: popup measurements and screenshots do not move
  python3-gi gir1.2-gtk-3.0 gir1.2-atspi-2.0  # scripts/run.sh --demo plays the user and takes screenshots
  xcompmgr  # a compositing manager for the desktop tests of translucent popup windows
  x11-xserver-utils  # xrandr: the popup's desktop test splits the screen into two monitors
)

# Node.js and npm bundle the script modules at build time (js/). A machine that has them from elsewhere
# keeps its own: Debian's npm would clash with another vendor's nodejs package.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  KES_PACKAGES+=(nodejs npm)
fi

kes_install_packages() {
  local missing=()
  local pkg
  for pkg in "${KES_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Build trees live outside the checkout, one set per checkout path.
kes_build_root() {
  local key
  key=$(printf '%s' "$KES_SOURCE_DIR" | sha256sum | cut -c1-12)
  echo "${KES_BUILD_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrix-build/$key}"
}

# kes_configure DIR [cmake args...]: configures DIR with Ninja and ccache unless it already is.
kes_configure() {
  local dir=$1
  shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$KES_SOURCE_DIR" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
      -DCMAKE_C_COMPILER_LAUNCHER=ccache "$@" >/dev/null
  fi
}

kes_jobs() { nproc 2>/dev/null || echo 4; }
