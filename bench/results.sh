# SPDX-License-Identifier: MIT
# Sourced by the bench scripts that write a section of bench/RESULTS.md.
#   replace_section <title> <section file> <results file>
# puts the section (which starts with the line "## <title>") in place of the
# results file's section of that title, or at its end; the rest of the file
# stays as it was.
replace_section() {
    local title=$1 section=$2 results=$3 rest
    rest=$(mktemp)
    if [ -f "$results" ]; then
        awk -v title="## $title" '$0 == title { skip = 1; next } /^## / { skip = 0 } !skip' \
            "$results" > "$rest"
    else
        echo "# Benchmark results" > "$rest"
    fi
    { cat "$rest"; echo; cat "$section"; } | cat -s > "$results"
    rm -f "$rest"
}
