#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages that building, testing and benchmarking need,
# only those that are missing. Runs as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev libgl-dev
  libavcodec-dev libavutil-dev
  libfftw3-dev libsoxr-dev
  libasound2-dev alsa-utils
  libgtest-dev googletest
  libflac-dev flac
  libssl-dev
  libcli11-dev help2man man-db
  ffmpeg sox python3 python3-numpy jq parallel perl procps xvfb xauth
  openbox x11-apps x11-utils imagemagick xdotool
  clang libclang-rt-14-dev clang-format
  desktop-file-utils appstream dpkg-dev lintian librsvg2-bin bash-completion
  slurm-wlm munge
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(hyperfine time)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
# On a freshly booted machine the automatic updates often hold the package
# manager's lock: apt-get waits for it rather than failing at once.
lock_wait_seconds=300
lock_files=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock)
if command -v fuser >/dev/null && "${sudo_cmd[@]}" fuser "${lock_files[@]}" >/dev/null 2>&1; then
  echo "Another program holds the package manager's lock; waiting for it (at most $((lock_wait_seconds / 60)) minutes)."
fi
apt_get=("${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout="$lock_wait_seconds")
"${apt_get[@]}" update -qq
"${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}"
