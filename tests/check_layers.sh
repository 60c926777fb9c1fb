#!/usr/bin/env bash
# Fails when a library includes a header of a library it may not use. The
# libraries use only those before them: camera, visca, link, tally, control, ui, app.
# Includes are written from the top ("visca/packets.h"), so the folder named
# in an include is the library it uses. The form headers (ui_*.h) belong to
# ui. The camera model (cameramodel) is the tests' and the tools' own: it
# uses camera, visca and link, and no library of the panel may use it.
# Usage: check_layers.sh [TOP]   (TOP: the folder holding camera/ ... app/)
set -uo pipefail
top=${1:-"$(dirname "$0")/.."}
layers=(camera visca link tally control ui app)
# A side library: the last layer it may use.
declare -A beside=([cameramodel]=link)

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
for side in "${!beside[@]}"; do
    # The panel's libraries may not use it.
    for from in "${layers[@]}"; do
        [ -d "$top/$from" ] || continue
        while IFS= read -r hit; do
            echo "${hit%%:*}:$(cut -d: -f2 <<<"$hit"): $from may not use $side (only the tests and tools do)" >&2
            status=1
        done < <(grep -nHE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]$side/" "$top/$from"/*.h "$top/$from"/*.cpp 2>/dev/null | sed "s|^$top/||")
    done
    # It uses nothing after its last layer.
    [ -d "$top/$side" ] || continue
    allowed=1
    for layer in "${layers[@]}"; do
        if [ "$allowed" -eq 0 ]; then
            while IFS= read -r hit; do
                echo "${hit%%:*}:$(cut -d: -f2 <<<"$hit"): $side may not use $layer (it uses up to ${beside[$side]})" >&2
                status=1
            done < <(grep -nHE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($layer/|ui_)" "$top/$side"/*.h "$top/$side"/*.cpp 2>/dev/null | sed "s|^$top/||")
        fi
        [ "$layer" = "${beside[$side]}" ] && allowed=0
    done
done
[ "$status" -eq 0 ] && echo "layers: every include points to an earlier library"
exit "$status"
