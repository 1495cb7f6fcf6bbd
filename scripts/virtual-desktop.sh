# A virtual desktop for the tests and for ./run on a machine without a display: Xvfb, the
# openbox window manager, a private D-Bus session bus and an X11 notification area (trayer).
# Source this file, then call start_virtual_desktop; stop_virtual_desktop ends it all.

VD_PIDS=()

# Starts everything and exports DISPLAY and DBUS_SESSION_BUS_ADDRESS.
# $1: "tray" (default) to start the X11 notification area, "notray" to leave it out.
start_virtual_desktop() {
    local with_tray=${1:-tray}
    # Xvfb picks a free display number itself and writes it to the file.
    local number_file i
    number_file=$(mktemp)
    Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp -dpi 96 -noreset \
        5>"$number_file" >/dev/null 2>&1 &
    VD_PIDS+=($!)
    for i in $(seq 1 100); do
        [ -s "$number_file" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(tr -d '[:space:]' < "$number_file")"
    rm -f "$number_file"
    xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start on $DISPLAY" >&2; return 1; }

    eval "$(dbus-launch --sh-syntax)"
    VD_PIDS+=("$DBUS_SESSION_BUS_PID")
    export DBUS_SESSION_BUS_ADDRESS

    openbox --sm-disable >/dev/null 2>&1 &
    VD_PIDS+=($!)
    for i in $(seq 1 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
    done

    if [ "$with_tray" = tray ]; then
        trayer --edge bottom --align right --widthtype pixel --width 120 --height 24 \
            --SetDockType true --transparent false >/dev/null 2>&1 &
        VD_PIDS+=($!)
        for i in $(seq 1 50); do
            xprop -root 2>/dev/null | grep -q . && \
                xdotool search --class trayer >/dev/null 2>&1 && break
            sleep 0.1
        done
    fi
    # Pixels stay stable in screenshots: no scaling, one fixed font resolution.
    export QT_SCALE_FACTOR=1 QT_AUTO_SCREEN_SCALE_FACTOR=0 QT_QPA_PLATFORM=xcb
}

# Waits until a window of process $1 is shown, for at most $2 seconds (default 60); fails if
# none was or the process ended.
wait_for_shown_window() {
    local pid=$1 limit=${2:-60} i
    for i in $(seq 1 $((limit * 10))); do
        kill -0 "$pid" 2>/dev/null || return 1
        [ -n "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null)" ] && return 0
        sleep 0.1
    done
    return 1
}

# Runs a command on the virtual desktop and saves a screenshot of the screen to $1 as soon as
# the command's window is shown, then every minute, until the command ends. Ctrl+C or SIGTERM
# ends the command (with SIGTERM, so it saves its state) and the virtual desktop.
RS_PIDS=()
run_with_screenshots() {
    local shot=$1 pid
    shift
    "$@" &
    pid=$!
    RS_PIDS=("$pid")
    trap 'kill -TERM "${RS_PIDS[@]}" 2>/dev/null; wait "${RS_PIDS[0]}" 2>/dev/null
          stop_virtual_desktop; exit 0' INT TERM
    wait_for_shown_window "$pid" || true
    while kill -0 "$pid" 2>/dev/null; do
        import -window root "$shot" 2>/dev/null || true
        sleep 60 &
        RS_PIDS=("$pid" $!)
        wait $! || true
    done
}

stop_virtual_desktop() {
    local pid
    for pid in "${VD_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    VD_PIDS=()
}
