#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the example need.
# Safe to run again: packages already present are left as they are.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libcurl4-openssl-dev nlohmann-json3-dev libyaml-cpp-dev libzip-dev libssl-dev
  libmagic-dev libmagic-mgc libcli11-dev libcpp-httplib-dev
  libgtest-dev libbenchmark-dev
  # the fuzz targets (scripts/fuzz.sh): clang with its libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
  # test and example tools
  openssl ca-certificates zip unzip python3 python3-diff-match-patch python3-yaml
  curl time
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
