#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, run and test.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  juce-modules-source libfftw3-dev libsndfile1-dev libflac-dev libvorbis-dev libogg-dev zlib1g-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libavformat59 libavcodec59 libswresample4 libavutil57
  libgtest-dev libgmock-dev
  libsdl2-dev nlohmann-json3-dev libcurl4-openssl-dev libcurl4 libdbus-1-dev fonts-inter
  qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools qt6-5compat-dev
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-controls
  qml6-module-qtquick-layouts qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qtquick-shapes qml6-module-qt5compat-graphicaleffects qml6-module-qttest
  qml6-module-qtqml
  qt6-svg-dev libqt6svg6 qt6-qpa-plugins python3-fonttools libgl1-mesa-dri
  sox libsox-fmt-all lame ffmpeg
  # Faces of scripts Inter lacks (Arabic and Hebrew, Devanagari, Thai, Chinese, Japanese
  # and Korean in one small face, the rarer Chinese characters of Extension B that Cantonese
  # names use, emoji): the window tests check that a name in them is shaped.
  fonts-dejavu-core fonts-lohit-deva fonts-tlwg-loma-otf fonts-wqy-microhei fonts-hanazono fonts-noto-color-emoji
  # The other scripts of languages with ten million speakers or more: Bengali, Tamil,
  # Telugu, Gujarati, Kannada, Malayalam, Gurmukhi, Odia, Sinhala, Khmer, Ethiopic, Myanmar
  # (Lao, Georgian and Armenian are in DejaVu Sans).
  fonts-lohit-beng-bengali fonts-lohit-taml fonts-lohit-telu fonts-lohit-gujr fonts-lohit-knda
  fonts-lohit-mlym fonts-lohit-guru fonts-lohit-orya fonts-lklug-sinhala fonts-khmeros
  fonts-sil-abyssinica fonts-sil-padauk
  # Which characters are emoji by default: the library the window asks, and the data file
  # its tests read.
  libicu-dev unicode-data
  # Which of the system's faces hold a symbol typed as text, in the desktop's order.
  libfontconfig-dev
  xvfb xauth dbus dbus-x11 openssl python3 imagemagick locales xdotool
  # The export tests set access lists and extended attributes on the files they replace.
  acl attr
  # Meters and takes of the loudness sweeps: numpy for bench/edge_measure.py, espeak-ng voices,
  # the freedesktop sound theme's recordings.
  python3-numpy espeak-ng sound-theme-freedesktop
)
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
# One query for the whole list (one per package took seconds): it prints each known
# package with its state and fails only on names dpkg has never seen.
declare -A installed=()
while read -r name state; do
  [ "$state" = "ii" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Number texts must not follow the process locale; the tests check that under a locale
# with a decimal comma.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
