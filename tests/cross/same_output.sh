#!/usr/bin/env bash
# The Linux and the Windows build of the core, given the same settings files, must save the
# same pelm.ini and draw the same graph, byte for byte.
# Usage: same_output.sh <linux render_graph> <render_graph.exe> <wine-run> <ini fixtures dir>
set -euo pipefail
linux_tool=$1 windows_tool=$2 wine_run=$3 fixtures=$4
if [ ! -x "$linux_tool" ]; then
    echo "no Linux build at $linux_tool: nothing to compare with"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$fixtures"/*.ini "$work/"
# A long history, negative and huge values, LF-only lines and a missing end key.
{
    printf '[log]\r\n'
    for i in $(seq 0 249); do printf '%d=%d\r\n' "$i" $(( (i * 37) % 130 - 10 )); done
    printf '[Setup]\r\nontop=7\r\nx=-300\r\ny=99999999999\r\n'
} > "$work/long.ini"
printf '[log]\n0=100\n1= 55abc\n2=x\n3=\n[Setup]\nusetray=0\n' > "$work/lf.ini"

cd "$work"
failures=0
for input in *.ini; do
    name=${input%.ini}
    "$linux_tool" "$input" "$name.linux.ppm" "$name.linux.saved"
    "$wine_run" "$windows_tool" "$input" "$name.windows.ppm" "$name.windows.saved"
    for kind in ppm saved; do
        if ! cmp "$name.linux.$kind" "$name.windows.$kind"; then
            echo "differs: $input ($kind)"
            failures=$((failures + 1))
        fi
    done
    echo "same: $input"
done
[ "$failures" -eq 0 ]
