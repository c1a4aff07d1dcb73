#!/usr/bin/env bash
# Installs the Debian packages the build and the test suites need, only those missing.
set -euo pipefail
PKGS=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev nlohmann-json3-dev libbrotli-dev
  nodejs npm
  xvfb xauth x11-utils xdotool openbox imagemagick python3
  chromium webkit2gtk-driver
  gnome-keyring dbus dbus-daemon dbus-bin dbus-x11 libsecret-tools libgtest-dev
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
# node and npm may come from outside Debian (the machine image ships its own): keep those.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi
echo "Installation des paquets manquants : ${missing[*]}"
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
