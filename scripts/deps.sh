#!/usr/bin/env bash
# Installs the Debian packages Ostrevan builds and tests with, when any is missing.
# fonts-liberation2 is the face every printout prints in (Arial's widths; see reportfont.h).
set -euo pipefail
packages=(cmake ninja-build g++ qt6-base-dev libqt6sql6-sqlite libsqlite3-dev libsodium-dev
          pkg-config xvfb xauth poppler-utils ccache
          libxlsxwriter-dev unzip libqt6sql6-psql libpq-dev postgresql fonts-liberation2)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [[ $(id -u) -ne 0 ]] && SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
