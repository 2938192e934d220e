#!/bin/sh
# Every relative link in README.md and docs/*.md of a source tree resolves: the file or folder
# it names exists, and a link with #anchor finds a heading of the page it names whose anchor,
# as GitHub makes it, is that. Links in code (fenced blocks, `spans`) are text, not links.
# Usage: links_test.sh SOURCE_FOLDER
set -eu
root=$1
export LC_ALL=C

# The link targets of a page, one a line.
targets() {
    awk '
        /^[ \t]*```/ { fenced = !fenced; next }
        fenced { next }
        {
            line = $0
            gsub(/`[^`]*`/, "", line)
            while (match(line, /\]\([^) \t]+\)/)) {
                print substr(line, RSTART + 2, RLENGTH - 3)
                line = substr(line, RSTART + RLENGTH)
            }
        }' "$1"
}

# The anchors of a page's headings: lower case, punctuation dropped, spaces to hyphens, a
# repeated one numbered from -1 as GitHub numbers them. (Letters outside ASCII are dropped
# too, where GitHub keeps them: a link to such a heading fails here, never passes wrongly.)
anchors() {
    awk '
        /^[ \t]*```/ { fenced = !fenced; next }
        fenced || !/^#+[ \t]/ { next }
        {
            text = $0
            sub(/^#+[ \t]+/, "", text)
            sub(/[ \t]+$/, "", text)
            text = tolower(text)
            gsub(/[^a-z0-9 _-]/, "", text)
            gsub(/ /, "-", text)
            if (text in seen) { seen[text]++; print text "-" seen[text] }
            else { seen[text] = 0; print text }
        }' "$1"
}

failures=0
checked=0
for page in "$root"/README.md "$root"/docs/*.md; do
    [ -f "$page" ] || continue
    folder=$(dirname "$page")
    name=${page#"$root"/}
    set -f
    for target in $(targets "$page"); do
        case $target in
            *://* | mailto:*) continue ;;
        esac
        checked=$((checked + 1))
        file=${target%%#*}
        anchor=
        case $target in *'#'*) anchor=${target#*#} ;; esac
        if [ -z "$file" ]; then path=$page; else path=$folder/$file; fi
        if [ ! -e "$path" ]; then
            echo "$name: link $target: there is no $file"
            failures=$((failures + 1))
        elif [ -n "$anchor" ]; then
            if [ -d "$path" ] || ! anchors "$path" | grep -qxF -- "$anchor"; then
                echo "$name: link $target: ${file:-$name} has no heading with anchor #$anchor"
                failures=$((failures + 1))
            fi
        fi
    done
    set +f
done
if [ "$failures" -ne 0 ]; then
    echo "$failures of $checked relative links do not resolve"
    exit 1
fi
echo "all $checked relative links resolve"
