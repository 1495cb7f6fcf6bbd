#!/usr/bin/env bash
# The whole program's footprint beside the toolkit's floor, a minimal Qt 6 program (a 104 by 32
# window, a 5-second timer that sets its tray icon's tooltip, and a tray icon), both running at
# once on a virtual display with openbox and trayer, an X11 notification area, and both seeing
# one fake battery (a umockdev test bed, where umockdev is installed). The bus of the virtual
# desktop has no StatusNotifierWatcher, so both icons are XEmbed icons docked in trayer; the
# script checks that both are there before it measures.
# Per round, for each program:
#   start to first map    from the fork to the X server's map of its 104 by 32 window (the two
#                         started one after the other, each first in every other round);
#   CPU per idle minute   run time of all its threads, user and kernel (/proc/PID/task/*/
#                         schedstat), over the idle run after 5 seconds of start-up;
#   wake-ups              voluntary context switches of all its threads over the same run
#                         (/proc/PID/task/*/status): each time a thread waited, in poll for its
#                         timer or an event, or in the kernel for the disk (a save's syncs wait
#                         several times); switches forced by other work are not counted. The
#                         line below it counts those of the threads other than the main one
#                         (Qt's X event reader and D-Bus threads);
#   resident, private     Rss and Pss_Anon of /proc/PID/smaps_rollup after the idle run;
#   SIGTERM to exit       from the signal to the end of the process, with Pelmor's final save
#                         (from the open of its saves' lock to its close, the save's last step)
#                         and the part of the exit after it.
# Prints each round and the medians of all rounds, with Pelmor's ratios to the floor.
# Usage: bench/footprint.sh [seconds per round, default 60] [rounds, default 3], after
# cmake --build --preset dev. PELMOR_DIR chooses the folder of Pelmor's copy and its pelm.ini
# (default build/footprint/pelmor): on a tmpfs, where fsync costs nothing, it shows what the
# minute's save costs besides its syncs.
# PELMOR_PROGRAM measures another build of the program (default build/pelmor).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
rounds=${2:-3}

work=$PWD/build/footprint
pelmor_dir=$(realpath -m "${PELMOR_DIR:-$work/pelmor}")
mkdir -p "$work" "$pelmor_dir"
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -fPIC bench/footprint/minimal_tray.cpp -o "$work/minimal_tray" \
    $(pkg-config --cflags --libs Qt6Widgets)
g++ -std=c++20 -O2 bench/footprint/launch_probe.cpp -o "$work/launch_probe" -lxcb
cp "${PELMOR_PROGRAM:-build/pelmor}" "$pelmor_dir/pelmor"  # its pelm.ini beside it, not in build/
rm -f "$pelmor_dir/pelm.ini"

source scripts/virtual-desktop.sh
start_virtual_desktop tray
runtime=$(mktemp -d)
probes=() probe_pids=() bed_pid=
# Ends what is left: a line on a probe's input ends its program and then the probe, the end of
# the test bed's input ends the bed, and the desktop goes last.
cleanup() {
    for fd in "${probes[@]}"; do { echo >&"$fd"; } 2>/dev/null || true; done
    if ((${#probe_pids[@]})); then
        wait "${probe_pids[@]}" 2>/dev/null || true
    fi
    if [[ $bed_pid ]]; then
        exec {bed}>&-
        wait "$bed_pid" 2>/dev/null || true
    fi
    stop_virtual_desktop
    rm -rf "$runtime"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$runtime

# The fake battery, discharging at 42 %, for both programs alike.
if command -v umockdev-run >/dev/null; then
    mkfifo "$runtime/bed-in"
    LD_PRELOAD=libumockdev-preload.so.0 /usr/bin/python3 tests/e2e/umockdev_bed.py \
        tests/data/umockdev/battery_discharging_42.umockdev <"$runtime/bed-in" >"$runtime/bed-out" &
    bed_pid=$!
    exec {bed}>"$runtime/bed-in"
    until [[ -s $runtime/bed-out ]]; do sleep 0.1; done
    export LD_PRELOAD=libumockdev-preload.so.0 UMOCKDEV_DIR
    UMOCKDEV_DIR=$(head -n1 "$runtime/bed-out")
else
    echo "umockdev-run is not installed: both programs see this machine's power supplies"
fi

# A field of a probe's answers ($1 the file, $2 the name), once it is there.
answer() {
    until grep -q "^$2 " "$1" 2>/dev/null; do sleep 0.05; done
    awk -v f="$2" '$1 == f { print $2 }' "$1"
}
# CPU nanoseconds and voluntary context switches of all threads of process $1; of the threads
# besides the main one, whose thread id is the process's.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { print s }'; }
switches() {
    cat /proc/"$1"/task/*/status | awk '/^voluntary_ctxt_switches/ { s += $2 } END { print s }'
}
other_switches() {
    echo $(($(switches "$1") - $(awk '/^voluntary_ctxt_switches/ { print $2 }' \
        /proc/"$1"/task/"$1"/status)))
}
# Whether an icon of the program whose window class is $1 is docked in trayer's panel.
docked() {
    local panel
    for panel in $(xdotool search --class trayer 2>/dev/null); do
        xwininfo -tree -id "$panel" 2>/dev/null | grep -q "(\"$1\" " && return 0
    done
    return 1
}
wait_docked() {
    local _
    for _ in $(seq 1 100); do
        docked "$1" && return 0
        sleep 0.1
    done
    echo "The tray icon of $1 is not in the notification area: no floor to measure" >&2
    exit 1
}
# A field of /proc/$1/smaps_rollup, in kB.
rollup() { awk -v f="$2:" '$1 == f { print $2 }' /proc/"$1"/smaps_rollup; }
# The growth from $2 to $1 over the idle run, per minute, in units of $3.
per_minute() {
    awk -v a="$1" -v b="$2" -v u="$3" -v s="$seconds" 'BEGIN { print (a - b) * 60 / s / u }'
}
megabytes() { awk -v k="$1" 'BEGIN { print k / 1024 }'; }

# Starts program $2 under a probe named $1 (further arguments go to the probe first).
launch() {
    local name=$1
    shift
    mkfifo "$runtime/$name-in"
    "$work/launch_probe" "$@" <"$runtime/$name-in" >"$runtime/$name-out" 2>/dev/null &
    probe_pids+=($!)
    local fd
    exec {fd}>"$runtime/$name-in"
    probes+=("$fd")
    eval "${name}_fd=$fd"
    answer "$runtime/$name-out" map_ms >/dev/null
}

results=$work/rounds.txt
: >"$results"
for round in $(seq 1 "$rounds"); do
    rm -f "$runtime"/p-* "$runtime"/m-*
    probes=() probe_pids=()
    # Each starts first in every other round, so neither gains by a warmer cache.
    if ((round % 2)); then
        launch p --saves "$pelmor_dir" "$pelmor_dir/pelmor"
        launch m "$work/minimal_tray"
    else
        launch m "$work/minimal_tray"
        launch p --saves "$pelmor_dir" "$pelmor_dir/pelmor"
    fi
    p=$(answer "$runtime/p-out" pid) m=$(answer "$runtime/m-out" pid)
    wait_docked pelmor
    wait_docked minimal_tray
    sleep 5  # start-up settles
    cpu0p=$(cpu_ns "$p") cpu0m=$(cpu_ns "$m") sw0p=$(switches "$p") sw0m=$(switches "$m")
    ot0p=$(other_switches "$p") ot0m=$(other_switches "$m")
    echo "Round $round of $rounds: both idle for $seconds s ..."
    sleep "$seconds"
    {
        echo "cpu_ms $(per_minute "$(cpu_ns "$p")" "$cpu0p" 1e6) \
$(per_minute "$(cpu_ns "$m")" "$cpu0m" 1e6)"
        echo "wakeups $(per_minute "$(switches "$p")" "$sw0p" 1) \
$(per_minute "$(switches "$m")" "$sw0m" 1)"
        echo "other_wakeups $(per_minute "$(other_switches "$p")" "$ot0p" 1) \
$(per_minute "$(other_switches "$m")" "$ot0m" 1)"
        echo "rss_mb $(megabytes "$(rollup "$p" Rss)") $(megabytes "$(rollup "$m" Rss)")"
        echo "anon_mb $(megabytes "$(rollup "$p" Pss_Anon)") $(megabytes "$(rollup "$m" Pss_Anon)")"
        echo "map_ms $(answer "$runtime/p-out" map_ms) $(answer "$runtime/m-out" map_ms)"
    } >>"$results.$round"
    # shellcheck disable=SC2154
    echo >&"$p_fd"
    # shellcheck disable=SC2154
    echo >&"$m_fd"
    {
        echo "exit_ms $(answer "$runtime/p-out" exit_ms) $(answer "$runtime/m-out" exit_ms)"
        echo "save_ms $(answer "$runtime/p-out" save_ms) -"
        echo "after_save_ms $(answer "$runtime/p-out" after_save_ms) -"
        echo "status $(answer "$runtime/p-out" status) $(answer "$runtime/m-out" status)"
    } >>"$results.$round"
    exec {p_fd}>&- {m_fd}>&-
    sed "s/^/$round /" "$results.$round" >>"$results"
    rm -f "$results.$round"
done
probes=() probe_pids=()

awk -v rounds="$rounds" '
function median(list, n,    i, j, t, v) {
    split(list, v, " ")
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) {
        t = v[j]; v[j] = v[j - 1]; v[j - 1] = t
    }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
{ p[$2] = p[$2] " " $3; m[$2] = m[$2] " " $4; each[$1, $2] = sprintf("%8s %8s", $3, $4) }
END {
    split("map_ms cpu_ms wakeups other_wakeups rss_mb anon_mb exit_ms save_ms after_save_ms " \
          "status", order, " ")
    split("start to first map (ms)|CPU per idle minute (ms)|wake-ups per idle minute|" \
          "  of them on the other threads|resident (MB)|private, Pss_Anon (MB)|" \
          "SIGTERM to exit (ms)|  of it the final save (ms)|  of it after the final save (ms)|" \
          "exit status", label, "|")
    printf "%-34s", ""
    for (r = 1; r <= rounds; r++) printf "  round %d: Pelmor   floor", r
    printf "   median: Pelmor    floor   ratio\n"
    for (i = 1; i <= 10; i++) {
        k = order[i]
        printf "%-34s", label[i]
        for (r = 1; r <= rounds; r++) printf "  %17s", each[r, k]
        mp = median(p[k], rounds); mm = median(m[k], rounds)
        if (k ~ /save_ms|status/) printf "  %15.2f %8s\n", mp, "-"
        else if (mm > 0) printf "  %15.2f %8.2f %7.2f\n", mp, mm, mp / mm
        else printf "  %15.2f %8.2f %7s\n", mp, mm, "-"
    }
}' "$results"
