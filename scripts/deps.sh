# Installs the Debian packages the build and the tests use (sourced by scripts/run and
# scripts/test). Only missing packages are installed; apt-get runs through sudo when
# we are not root.
PAXODOR_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-14 libclang-rt-14-dev clang-format
  qt6-base-dev qt6-svg-dev libxtst6 xdg-utils
  libmupdf-dev libmujs-dev libgumbo-dev libopenjp2-7-dev libjbig2dec0-dev libjpeg-dev
  libharfbuzz-dev libfreetype-dev libbrotli-dev libgs-dev
  zlib1g-dev libdeflate-dev libpng-dev libtiff-dev libfontconfig-dev libsecret-1-dev
  qpdf mupdf-tools ghostscript python3 python3-fonttools python3-pil
  libtiff-tools libjpeg-turbo-progs libopenjp2-tools jbig2dec xvfb xauth
  aglfn python-matplotlib-data fonts-liberation2 fonts-dejavu-core fonts-droid-fallback
  fonts-urw-base35
  libhpdf-dev libgxps-utils hyperfine openssl valgrind
  dbus-daemon gnome-keyring
)

paxodor_install_deps() {
  local missing=()
  local p
  for p in "${PAXODOR_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
