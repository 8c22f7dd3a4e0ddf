#!/usr/bin/env bash
# Installs, once, every Debian package the build, the examples and the tests need.
# Idempotent: packages already present are not touched, and apt is not run at all
# when nothing is missing.
set -euo pipefail
packages=(
  g++ cmake ninja-build make pkg-config clang-format ccache
  python3 python3-dev pybind11-dev python3-numpy python3-pytest python3-pytest-xdist python3-lark python3-numexpr python3-pandas python3-dateutil python3-stdnum python3-pyflakes
  python3-pip python3-venv python3-dask python3-distributed
  libgtest-dev libgmock-dev libbenchmark-dev libicu-dev libpcre2-dev libgmp-dev tzdata
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
