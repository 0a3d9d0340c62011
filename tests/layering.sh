#!/usr/bin/env bash
# Checks every #include "..." of the program's sources against the table of allowed arrows in
# ARCHITECTURE.md ("Allowed includes"): a file may include headers of its own folder and of the
# folders its row names. A folder missing from the table fails too, so a new folder gets a row.
# Usage: layering.sh REPO_ROOT
set -u -o pipefail
root=${1:?usage: layering.sh REPO_ROOT}
doc="$root/ARCHITECTURE.md"
[ -f "$doc" ] || { echo "layering: $doc not found" >&2; exit 2; }

# Rows of the table under the heading "## Allowed includes": | `folder` | `a`, `b` ... |
declare -A allowed
in_table=0
while IFS= read -r line; do
    case "$line" in
        "## Allowed includes"*) in_table=1; continue ;;
        "## "*) in_table=0 ;;
    esac
    [ "$in_table" = 1 ] || continue
    [[ "$line" =~ ^\|\ \`([^\`]+)\`\ \|(.*)\|$ ]] || continue
    folder=${BASH_REMATCH[1]}
    targets=$(grep -o '`[^`]*`' <<<"${BASH_REMATCH[2]}" | tr -d '`' | tr '\n' ' ')
    allowed[$folder]=" $folder $targets "
done <"$doc"
if [ ${#allowed[@]} -eq 0 ]; then
    echo "layering: no table under '## Allowed includes' in $doc" >&2
    exit 2
fi

status=0
cd "$root" || exit 2
while IFS= read -r file; do
    folder=$(dirname "$file")
    if [ -z "${allowed[$folder]+set}" ]; then
        echo "layering: $folder (of $file) has no row in the table of ARCHITECTURE.md"
        status=1
        continue
    fi
    while IFS= read -r inc; do
        target=$(dirname "$inc")
        [ "$target" = "." ] && continue  # a header beside the file, found by the compiler
        case "${allowed[$folder]}" in
            *" $target "*) ;;
            *) echo "layering: $file includes $inc, but $folder may not use $target"; status=1 ;;
        esac
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp' | grep -v -E '^(tests|fuzz|bench)/')
[ "$status" = 0 ] && echo "layering: every include follows the table"
exit "$status"
