#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need.
# Idempotent and non-interactive: a no-op when everything is present.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config git
    clang libclang-rt-14-dev
    libluajit-5.1-dev liblua5.1-0-dev
    lua-lpeg-dev lua-socket-dev lua-cjson-dev lua-bit32-dev
    libasio-dev libcurl4-openssl-dev libssl-dev
    libpugixml-dev nlohmann-json3-dev libzip-dev libsqlite3-dev
    libfmt-dev libcli11-dev libcpp-httplib-dev libstb-dev
    libprotobuf-dev protobuf-compiler
    libsdl2-dev libsdl2-ttf-dev libimgui-dev
    fonts-dejavu-core fonts-wqy-microhei
    libgtest-dev libgmock-dev libbenchmark-dev
    libvorbis-dev
    nginx-light ca-certificates zip
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
# A fresh machine may have no package lists yet.
if ! $SUDO apt-get install -y --no-install-recommends "${missing[@]}"; then
    $SUDO apt-get update
    $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
