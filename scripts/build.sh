# Configures and builds one build folder (sourced). Usage: paxodor_build DIR [cmake args...]
paxodor_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}
