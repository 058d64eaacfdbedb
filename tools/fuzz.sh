#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang, writes their seed corpora with the
# project's own writers, and runs each harness for a while (60 s by default):
#   tools/fuzz.sh [seconds] [harness...]
# Findings land in build-fuzz/fuzz/findings/<harness>/; not part of CI.
# FV_FUZZ_BUILD names another build folder, FV_JOBS limits the build's jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FV_FUZZ_BUILD:-"$root/build-fuzz"}
seconds=${1:-60}
shift || true
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  harnesses=(psarc sevenzip delta enciphered json config triple message wav chart bank node profile wavesource kyf kfm kff save shaderrecord programcache ksb shader bankplay behavior tga sgi dds bmp actionmap inputscript)
fi

"$root/tools/install-deps.sh"
# clang and its runtime libraries (libFuzzer, the sanitizers), when missing.
missing=()
command -v clang++ >/dev/null 2>&1 || missing+=(clang)
for package in libclang-rt-dev; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -ne 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DFV_FUZZ=ON \
      -DFV_BUILD_TESTS=OFF -DFV_BUILD_BENCHMARKS=OFF >/dev/null
# The harnesses, their seed writer, the compile helper and every library of
# the project (fv_fuzz_libraries): a source only clang refuses shows here
# even when no harness links it.
targets=(fv_fuzz_seeds fv_shaderc fv_fuzz_libraries)
for harness in "${harnesses[@]}"; do targets+=("fuzz_$harness"); done
cmake --build "$build" -j "${FV_JOBS:-$(nproc)}" --target "${targets[@]}"

corpus="$build/fuzz/corpus"
"$build/fuzz/fv_fuzz_seeds" "$corpus"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for harness in "${harnesses[@]}"; do
  findings="$build/fuzz/findings/$harness"
  mkdir -p "$corpus/$harness" "$findings"
  echo "== $harness: $seconds s"
  if ! "$build/fuzz/fuzz_$harness" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$findings/" "$corpus/$harness" 2>"$findings/log.txt"; then
    echo "   finding: see $findings (log.txt and the crash-* input)"
    status=1
  fi
  grep -E "stat::number_of_executed_units|stat::new_units_added" "$findings/log.txt" || true
done
exit $status
