#!/bin/bash
# Draws every screen of the panel into docs/pictures and lists them in
# docs/PAGES.md: each page of the main stack (the output format and function
# list pages once per inner page), the help introduction over the colour
# page in help mode, the memory name dialog over the page it opens from, and
# the tally frames (slot 1 on program, slot 2 on preview, slot 4 on both);
# and the first page on an 800 x 480 screen, scaled as --fit-screen shows it.
# All from a default panel (slot 1 as at first start), as the README shows it.
# Builds nothing: build kdx-render-pages first
# (cmake --build build --target kdx-render-pages).
#
#   bash tools/render-pages.sh [BUILD_DIR]     # BUILD_DIR defaults to build
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
tool=$build/tools/kdx-render-pages
out=$top/docs/pictures
pages=$top/docs/PAGES.md

if [ ! -x "$tool" ]; then
    echo "render-pages.sh: no $tool; build it first (cmake --build $build --target kdx-render-pages)" >&2
    exit 1
fi

mkdir -p "$out"
rm -f "$out"/page-*.png "$out"/help-*.png "$out"/name-*.png "$out"/screen-*.png "$out"/tally-*.png "$out"/camera-*.png
drawn=$(mktemp)
trap 'rm -f "$drawn"' EXIT
"$tool" --out "$out" --page all >>"$drawn"
"$tool" --out "$out" --help-mode --beneath 0 --topic 4 >>"$drawn"
"$tool" --out "$out" --name-dialog 1 --beneath 14 >>"$drawn"
"$tool" --out "$out" --slot 2 --absent-camera 2 --absent-camera 3 >>"$drawn"
"$tool" --out "$out" --page 0 --tally 1=program --tally 2=preview --tally 4=both >>"$drawn"
# The README's larger screen (--fit-screen), not listed in PAGES.md.
"$tool" --out "$out" --page 0 --screen 800x480 >/dev/null

# page-07-Exposure.png -> "7 Exposure"; page-01-OutputFormat-2.png -> "1 OutputFormat (2)";
# help-4-CamE_4.png -> "Help text 4 (CamE_4)"; name-1-Profilenaming.png -> "Name dialog 1 (Profilenaming)"
caption() {
    local base=${1%.png}
    case $base in
    page-*)
        local rest=${base#page-} number name inner
        number=$((10#${rest%%-*}))
        name=${rest#*-}
        inner=
        if [[ $name == *-* ]]; then
            inner=" (${name##*-})"
            name=${name%-*}
        fi
        echo "$number $name$inner"
        ;;
    help-*)
        local rest=${base#help-}
        echo "Help text ${rest%%-*} (${rest#*-})"
        ;;
    name-*)
        local rest=${base#name-}
        echo "Name dialog ${rest%%-*} (${rest#*-})"
        ;;
    tally-*)
        local rest=${base#tally-}
        echo "Tally over $((10#${rest%%-*})) ${rest#*-}: slot 1 program, 2 preview, 4 both"
    camera-absent-*)
        local ids=${base#camera-absent-}
        echo "Network cameras ${ids//-/ and } not answering (slot 2 selected)"
        ;;
    esac
}

{
    echo "# Every screen of the panel"
    echo
    echo "Drawn headless by \`kdx-render-pages\` from a default panel (slot 1 as at"
    echo "first start) with \`bash tools/render-pages.sh\`, which also"
    echo "writes this file: do not edit it by hand. Pages are named by their number"
    echo "in the main stack and their object name; the output format page and the"
    echo "function list are drawn once per inner page. The help text is drawn over the"
    echo "colour page in help mode, the name dialog over the user memory save page, as"
    echo "the panel's screen shows them. The last two pictures show the slot buttons"
    echo "of ids 2 and 3 as while their network cameras do not answer, and the tally"
    echo "frames: slot 1 (selected) on program, slot 2 on preview, slot 4 on both."
    echo
    echo "| | |"
    echo "|---|---|"
    row=()
    while IFS= read -r path; do
        file=$(basename "$path")
        row+=("**$(caption "$file")**<br>![$(caption "$file")](pictures/$file)")
        if [ ${#row[@]} -eq 2 ]; then
            echo "| ${row[0]} | ${row[1]} |"
            row=()
        fi
    done <"$drawn"
    if [ ${#row[@]} -eq 1 ]; then echo "| ${row[0]} | |"; fi
} >"$pages"

echo "render-pages.sh: $(wc -l <"$drawn") pictures in $out, listed in $pages"
