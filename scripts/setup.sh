#!/usr/bin/env bash
# Installs what building and testing Torvane needs on Debian 12: the Debian packages (as root,
# only those missing) and the interface's npm packages from the committed lock. Idempotent.
set -euo pipefail
cd "$(dirname "$0")/.."

DEBIAN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libxtst-dev
  nlohmann-json3-dev libsqlite3-dev libbrotli-dev libssl-dev libsodium-dev libsecret-1-dev
  libcurl4-openssl-dev libqpdf-dev qpdf libpoppler-cpp-dev poppler-utils
  nodejs npm
  xvfb xauth dbus-x11 webkit2gtk-driver chromium fonts-dejavu-core
)

missing=()
for p in "${DEBIAN_PACKAGES[@]}"; do
  if [ "$p" = nodejs ] || [ "$p" = npm ]; then
    command -v "${p/nodejs/node}" >/dev/null 2>&1 && continue
  fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm packages: reinstall only when the lock changed since the last install.
stamp=ui/node_modules/.torvane-lock
if [ ! -f "$stamp" ] || ! cmp -s ui/package-lock.json "$stamp"; then
  echo "setup: installing the interface's npm packages"
  (cd ui && ONNXRUNTIME_NODE_INSTALL=skip npm ci --no-audit --no-fund --loglevel=error)
  cp ui/package-lock.json "$stamp"
fi
