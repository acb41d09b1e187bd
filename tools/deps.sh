# Sourced by ./play and ./check: installs the Debian packages the build needs
# when any is missing.
kv_packages=(cmake ninja-build bison g++ pkg-config libode-dev libfftw3-dev libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libopenal-dev libvorbis-dev sox libfreetype-dev fonts-dejavu-core clang libclang-rt-14-dev libosmesa6-dev libsdl2-dev libx11-dev xvfb xauth libimgui-dev xdotool)

kv_install_deps() {
  local missing=()
  for p in "${kv_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

# kv_build DIR [cmake options...]
kv_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir"
}
