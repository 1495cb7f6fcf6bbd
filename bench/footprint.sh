#!/usr/bin/env bash
# The whole program's footprint beside a minimal Qt 6 program (a window, a 5-second timer and
# a tray icon), both running at once on a virtual display with an X11 notification area:
# resident size and private memory (Pss_Anon) after the run, and CPU time and voluntary
# context switches (all threads) over the idle run, with Pelmor's ratios to the minimal program.
# Usage: bench/footprint.sh [seconds, default 60], after cmake --build --preset dev.
# PELMOR_DIR chooses the folder of Pelmor's copy and its pelm.ini (default build/footprint/
# pelmor): on a tmpfs, where fsync costs nothing, it shows what the minute's save costs.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

work=build/footprint
pelmor_dir=${PELMOR_DIR:-$work/pelmor}
mkdir -p "$work" "$pelmor_dir"
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -fPIC bench/footprint/minimal_tray.cpp -o "$work/minimal_tray" \
    $(pkg-config --cflags --libs Qt6Widgets)
cp build/pelmor "$pelmor_dir/pelmor"  # its pelm.ini goes beside it, not into build/
rm -f "$pelmor_dir/pelm.ini"

source scripts/virtual-desktop.sh
start_virtual_desktop tray
runtime=$(mktemp -d)
trap 'kill -TERM "${pids[@]}" 2>/dev/null || true; stop_virtual_desktop; rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime

"$pelmor_dir/pelmor" 2>/dev/null &
pids=($!)
"$work/minimal_tray" 2>/dev/null &
pids+=($!)
for pid in "${pids[@]}"; do
    wait_for_shown_window "$pid" 30
done
sleep 5  # start-up settles

# CPU nanoseconds and voluntary context switches (the times a thread waited: its wake-ups) of
# all threads of process $1. Involuntary switches are left out: they count how busy the
# machine is, not what the program does.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { print s }'; }
switches() {
    cat /proc/"$1"/task/*/status | awk '/^voluntary_ctxt_switches/ { s += $2 } END { print s }'
}
# A field of /proc/$1/smaps_rollup, in kB.
rollup() { awk -v f="$2:" '$1 == f { print $2 }' /proc/"$1"/smaps_rollup; }

declare -A cpu0 sw0
for pid in "${pids[@]}"; do
    cpu0[$pid]=$(cpu_ns "$pid")
    sw0[$pid]=$(switches "$pid")
done
echo "Both idle for $seconds s ..."
sleep "$seconds"

declare -A rss anon cpu sw
for pid in "${pids[@]}"; do
    rss[$pid]=$(rollup "$pid" Rss)
    anon[$pid]=$(rollup "$pid" Pss_Anon)
    cpu[$pid]=$(($(cpu_ns "$pid") - cpu0[$pid]))
    sw[$pid]=$(($(switches "$pid") - sw0[$pid]))
done

p=${pids[0]} m=${pids[1]}
awk -v s="$seconds" \
    -v pr="${rss[$p]}" -v mr="${rss[$m]}" -v pa="${anon[$p]}" -v ma="${anon[$m]}" \
    -v pc="${cpu[$p]}" -v mc="${cpu[$m]}" -v ps="${sw[$p]}" -v ms="${sw[$m]}" 'BEGIN {
    f = 60 / s
    printf "%-34s %10s %10s %7s\n", "per idle minute", "Pelmor", "minimal Qt", "ratio"
    printf "%-34s %10.1f %10.1f %7.2f\n", "resident (MB)", pr / 1024, mr / 1024, pr / mr
    printf "%-34s %10.2f %10.2f %7.2f\n", "private, Pss_Anon (MB)", pa / 1024, ma / 1024, pa / ma
    printf "%-34s %10.1f %10.1f %7.2f\n", "CPU (ms)", pc * f / 1e6, mc * f / 1e6, pc / mc
    printf "%-34s %10.0f %10.0f %7.2f\n", "context switches (voluntary)", ps * f, ms * f, ps / ms
}'
