#!/usr/bin/env bash
# Fails when a library includes a header of a library it may not use. The
# libraries use only those before them: camera, visca, link, tally, control, ui, app.
# Includes are written from the top ("visca/packets.h"), so the folder named
# in an include is the library it uses. The form headers (ui_*.h) belong to
# ui. Usage: check_layers.sh [TOP]   (TOP: the folder holding camera/ ... app/)
set -uo pipefail
top=${1:-"$(dirname "$0")/.."}
layers=(camera visca link tally control ui app)

status=0
for i in "${!layers[@]}"; do
    from=${layers[$i]}
    [ -d "$top/$from" ] || continue
    for file in "$top/$from"/*.h "$top/$from"/*.cpp; do
        [ -e "$file" ] || continue
        while IFS= read -r line; do
            number=${line%%:*}
            target=$(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([A-Za-z_]+)\/.*/\1/p;
                              s/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]ui_[A-Za-z_]+\.h[">].*/ui/p' <<<"${line#*:}")
            [ -n "$target" ] || continue
            for j in "${!layers[@]}"; do
                if [ "${layers[$j]}" = "$target" ] && [ "$j" -gt "$i" ]; then
                    echo "${file#"$top"/}:$number: $from may not use $target (order: ${layers[*]})" >&2
                    status=1
                fi
            done
        done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file")
    done
done
[ "$status" -eq 0 ] && echo "layers: every include points to an earlier library"
exit "$status"
