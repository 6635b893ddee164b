#!/usr/bin/env bash
# Runs every benchmark program of a build, one after another, and checks
# their guarded figures.
#   scripts/bench.sh [BUILD]    the build folder, default build/ (its
#                               benchmarks built, as scripts/test.sh does)
# Prints one line per guarded figure: its name, value, limit and verdict
# ("guard: NAME VALUE UNIT limit LIMIT ok|BROKEN|ERROR"); a figure over its
# limit is measured once more before it counts as broken. Each program's
# whole output goes to BUILD/bench-logs/. Exits non-zero when a limit is
# broken, a figure cannot be made or a program fails.
# TALVANE_BENCH_LIMIT_SCALE (default 1) multiplies every limit:
#   TALVANE_BENCH_LIMIT_SCALE=0.001 scripts/bench.sh   shows every guard breaking.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
build=${1:-build}
# A hung program is stopped: the whole run stays within ten minutes.
limit=${TALVANE_BENCH_PROGRAM_LIMIT:-300}

shopt -s nullglob
programs=("$build"/bin/bench_*)
if ((${#programs[@]} == 0)); then
  echo "bench.sh: no benchmark programs in $build/bin (build them with scripts/test.sh, or configure with -DTV_BUILD_BENCH=ON)"
  exit 1
fi
logs=$build/bench-logs
mkdir -p "$logs"

t0=$(date +%s)
failed=()
for exe in "${programs[@]}"; do
  [[ -x $exe && -f $exe ]] || continue
  name=$(basename "$exe")
  log=$logs/$name.log
  t=$(date +%s)
  rc=0
  timeout --kill-after=10 "$limit" "$exe" --benchmark_color=false >"$log" 2>&1 || rc=$?
  grep -E '^(guard|error): ' "$log"
  if ((rc == 124 || rc == 137)); then
    echo "bench.sh: $name did not end within ${limit}s (its output: $log)"
    failed+=("$name")
  elif ((rc != 0)); then
    echo "bench.sh: $name failed with exit code $rc (its output: $log)"
    [[ $(grep -c '^guard: ' "$log") -eq 0 ]] && tail -5 "$log" | sed 's/^/  /'
    failed+=("$name")
  fi
  echo "bench.sh: $name done in $(($(date +%s) - t))s"
done

held=$(cat "$logs"/*.log | grep -cE '^guard: .* ok( |$)')
broken=$(cat "$logs"/*.log | grep -cE '^guard: .* (BROKEN|ERROR)( |$)')
echo "bench.sh: ${#programs[@]} programs in $(($(date +%s) - t0))s; $held guards held, $broken broken or not made"
if ((${#failed[@]} > 0)); then
  echo "bench.sh: FAILED: ${failed[*]}"
  exit 1
fi
echo "bench.sh: every limit held"
