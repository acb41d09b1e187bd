# Sourced by each fuzz target's run.sh (tests/AREA/FOLDER/fuzz/run.sh) with its
# arguments BUILD_DIR [SECONDS]: sets root (the checkout), out (the build
# folder, with corpus/ in it) and seconds (20 unless given).
set -euo pipefail
root="$(cd "$(dirname "$0")/../../../.." && pwd)"
out="${1:?usage: run.sh BUILD_DIR [SECONDS]}"
seconds="${2:-20}"
mkdir -p "$out/corpus"
out="$(cd "$out" && pwd)"
