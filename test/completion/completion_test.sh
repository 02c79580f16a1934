#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed bash completions, loaded as bash-completion loads them when a
# command is first completed (from <prefix>/share/bash-completion/completions),
# against a table of command lines: each line is split into words as readline
# splits it, the cursor at its end, and the candidates must be exactly those
# given. File names come from a scratch directory holding a.kmap, b.zmap,
# c.xkb and the directory sub; layout, variant, model and option names from
# the small registry REGISTRY, which the lines name with --xkb-root; locale
# names from the Compose files of the X locale directory LOCALE_DIR, where
# it has them.
#
# Usage: completion_test.sh PREFIX BASH_COMPLETION REGISTRY LOCALE_DIR GROUP...
#   BASH_COMPLETION: bash-completion's main script (bash_completion);
#   GROUP: keyconv, kmap2zmap, zmapdump, xkb2zmap, or xkb2zmap-models-options (the
#   names that come from xkb2zmap --list models and --list options; exit
#   status 77, skipped, where xkb2zmap has no such lists yet).
set -u
export LC_ALL=C
prefix=$(cd "$1" && pwd)
bash_completion=$2
registry=$(cd "$3" && pwd)
locale_dir=$4
shift 4
export XDG_DATA_DIRS=$prefix/share BASH_COMPLETION_USER_DIR=/nonexistent
# shellcheck source=/dev/null
source "$bash_completion"
PATH=$prefix/bin:$PATH

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The files to complete in a directory of their own, the rest beside it.
mkdir "$work/files"
cd "$work/files" || exit 1
touch a.kmap b.zmap c.xkb
mkdir sub

failures=0
cases=0
# expect LINE CANDIDATES: completing at the end of LINE offers CANDIDATES
# (sorted, separated by one space; empty for none).
expect()
{
    local line=$1 want=$2
    local -a words=()
    local token
    # The words are taken as they are, never as patterns.
    local -
    set -f
    # Blanks separate words; a run of = or : is a word of its own, as the
    # default COMP_WORDBREAKS has it.
    for token in $line; do
        while [[ $token =~ ^([^=:]*)([=:]+)(.*)$ ]]; do
            [[ ${BASH_REMATCH[1]} ]] && words+=("${BASH_REMATCH[1]}")
            words+=("${BASH_REMATCH[2]}")
            token=${BASH_REMATCH[3]}
        done
        [[ $token ]] && words+=("$token")
    done
    [[ $line == *' ' ]] && words+=("")
    # The completion runs as in an interactive shell: patterns on.
    set +f
    ((cases++))

    local command=${words[0]}
    if ! complete -p "${command##*/}" &>/dev/null && ! __load_completion "$command"; then
        echo "FAIL: '$line': no completion for ${command##*/} is installed"
        ((failures++))
        return
    fi
    local registration function
    registration=$(complete -p "${command##*/}")
    function=${registration#*-F }
    function=${function%% *}

    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    # Readline hands over the word being completed without the quote that
    # opens it; COMP_WORDS keeps it.
    local current=${COMP_WORDS[COMP_CWORD]}
    current=${current#[\'\"]}
    "$function" "$command" "$current" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort -u | paste -sd ' ')
    if [[ $got != "$want" ]]; then
        echo "FAIL: '$line': offers '$got', expected '$want'"
        ((failures++))
    fi
}

# keyconv: --header only as the first word; everything else is a file.
cases_keyconv()
{
    expect 'keyconv ' '--header a.kmap b.zmap c.xkb sub'
    expect 'keyconv --he' '--header'
    expect 'keyconv --header ' 'a.kmap b.zmap c.xkb sub'
    expect 'keyconv a.kmap --he' ''
    expect 'keyconv a.kmap ' 'a.kmap b.zmap c.xkb sub'
}

# kmap2zmap: the options of its --help, short ones too; -I takes a
# directory; everything else is a file.
cases_kmap2zmap()
{
    expect 'kmap2zmap --s' '--strict'
    expect 'kmap2zmap --n' '--no-default-compose'
    expect 'kmap2zmap --v' '--verbose --version'
    expect 'kmap2zmap --verb' '--verbose'
    expect 'kmap2zmap -I' '-I'
    expect 'kmap2zmap -q' '-q'
    expect 'kmap2zmap -I ' 'sub'
    expect 'kmap2zmap ' 'a.kmap b.zmap c.xkb sub'
    expect 'kmap2zmap -q a.kmap ' 'a.kmap b.zmap c.xkb sub'
    expect 'kmap2zmap --version ' ''
    expect 'kmap2zmap -- --s' ''
    expect_options kmap2zmap
    # As getopt_long reads the words: abbreviations, bundles, and nothing
    # after an option that kmap2zmap refuses.
    expect 'kmap2zmap --he' '--header --help'
    expect 'kmap2zmap -qI ' 'sub'
    expect 'kmap2zmap --vers ' ''
    expect 'kmap2zmap --bogus ' ''
    expect 'kmap2zmap --he ' ''
    expect 'kmap2zmap --header=' ''

    # Keymaps by their names, from the keymap directories: the test's own.
    complete -p kmap2zmap &>/dev/null || __load_completion kmap2zmap
    _kmap2zmap_keymap_dirs() { printf '%s\n' "$work/keymaps" "$work/missing"; }
    local k=$work/keymaps
    mkdir -p $k/i386/qwertz $k/i386/odd $k/include
    touch $k/i386/qwertz/de-latin1.kmap.gz $k/i386/qwertz/de-latin1-nodeadkeys.map \
        $k/include/linux-keys.inc.gz $k/i386/odd/'*.map' $k/i386/odd/'$HOME.kmap'
    expect 'kmap2zmap de-l' 'de-latin1 de-latin1-nodeadkeys'
    expect 'kmap2zmap --strict de' 'de-latin1 de-latin1-nodeadkeys'
    # Names are never patterns nor expanded: "*" offers no files.
    expect 'kmap2zmap ' '$HOME * a.kmap b.zmap c.xkb de-latin1 de-latin1-nodeadkeys sub'
    expect 'kmap2zmap *' '*'
    expect 'kmap2zmap ./de' ''
    rm -r $k
}

# zmapdump: the options of its --help, zmap files first (all files where
# none matches).
cases_zmapdump()
{
    expect 'zmapdump --c' '--char --check'
    expect 'zmapdump ' 'b.zmap sub'
    expect 'zmapdump --check ' 'b.zmap sub'
    expect 'zmapdump --key ' ''
    expect 'zmapdump --key=' ''
    expect 'zmapdump --char ' ''
    expect 'zmapdump --symbols ' ''
    expect 'zmapdump --version ' ''
    expect 'zmapdump -- ' 'b.zmap sub'
    expect 'zmapdump -- --c' ''
    expect_options zmapdump
    expect 'zmapdump --geometry ' 'ansi iso'
    expect 'zmapdump --svg --geo=a' 'ansi'
    expect 'zmapdump --svg --geom i' 'iso'
    expect 'zmapdump --che ' 'b.zmap sub'
    expect 'zmapdump --sym ' ''
    expect 'zmapdump --ch ' ''
    expect 'zmapdump --bogus ' ''
    expect 'zmapdump --check=' ''
}

# xkb2zmap: the options of its --help; the names of the registry.
cases_xkb2zmap()
{
    local r="--xkb-root $registry"
    expect 'xkb2zmap --ver' '--verbose --version'
    expect 'xkb2zmap --no' '--no-compose'
    expect 'xkb2zmap --x' '--xkb-root'
    expect "xkb2zmap $r " 'aa ab zz'
    expect "xkb2zmap --xkb-root=$registry a" 'aa ab'
    expect "xkb2zmap $r aa " 'a.kmap b.zmap c.xkb sub'
    expect "xkb2zmap $r aa out.zmap " ''
    expect "xkb2zmap $r -- " 'aa ab zz'
    expect "xkb2zmap $r --header -- aa " 'a.kmap b.zmap c.xkb sub'
    # Variants: of the layout on the command line, or of every layout.
    expect "xkb2zmap $r --variant " 'one three two'
    expect "xkb2zmap $r aa --variant " 'one two'
    expect "xkb2zmap $r zz --variant=t" 'three'
    expect "xkb2zmap $r --variant one " 'aa ab zz'
    expect "xkb2zmap $r --help " ''
    expect "xkb2zmap $r --list " 'layouts models options'
    expect "xkb2zmap --list --x" '--xkb-root'
    expect "xkb2zmap $r --list=m" 'models'
    expect "xkb2zmap --list $r " ''
    expect 'xkb2zmap --keymap ' 'c.xkb sub'
    expect 'xkb2zmap --compose ' 'a.kmap b.zmap c.xkb sub'
    expect 'xkb2zmap --xkb-root ' 'sub'
    expect 'xkb2zmap --locale-dir ' 'sub'
    expect 'xkb2zmap --time-limit ' ''
    # The system's keyboard: the output alone.
    expect 'xkb2zmap --sy' '--system'
    expect 'xkb2zmap --system ' 'a.kmap b.zmap c.xkb sub'
    expect 'xkb2zmap --keyboard-file ' 'a.kmap b.zmap c.xkb sub'
    expect 'xkb2zmap --system out.zmap ' ''
    # Many layouts into a directory, or all of them.
    expect "xkb2zmap $r --batch " 'sub'
    expect "xkb2zmap $r --batch sub aa a" 'aa ab'
    expect "xkb2zmap $r --all sub " ''
    expect_options xkb2zmap
    # As getopt_long reads the words: no --layout, abbreviations.
    expect "xkb2zmap $r --layout a" ''
    expect "xkb2zmap $r --lay" ''
    expect 'xkb2zmap --v' '--variant --verbose --version'
    expect "xkb2zmap $r --var " 'one three two'
    expect "xkb2zmap $r --verb " 'aa ab zz'
    expect "xkb2zmap $r --ver " ''
    expect "xkb2zmap $r -h " ''
    expect "xkb2zmap $r --list=" 'layouts models options'
    # A layout's variants where the word has a "(", in the quotes it needs.
    expect "xkb2zmap $r 'aa(" 'aa(one) aa(two)'
    expect "xkb2zmap $r \"zz(t" 'zz(three)'
    expect "xkb2zmap $r --batch sub aa 'zz(" 'zz(one) zz(three)'
    expect "xkb2zmap $r 'ab(" ''
    # Registry names are never patterns nor expanded.
    local odd=$work/odd-registry
    mkdir -p "$odd/rules"
    cat > "$odd/rules/evdev.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<xkbConfigRegistry version="1.1">
  <layoutList>
    <layout><configItem><name>*</name><description>Star</description></configItem></layout>
    <layout><configItem><name>$HOME</name><description>Home</description></configItem></layout>
    <layout>
      <configItem><name>a</name><description>A</description></configItem>
      <variantList>
        <variant><configItem><name>/etc/*</name><description>A, path</description></configItem></variant>
      </variantList>
    </layout>
  </layoutList>
</xkbConfigRegistry>
XML
    expect "xkb2zmap --xkb-root $odd " '$HOME * a'
    expect "xkb2zmap --xkb-root $odd 'a(" 'a(/etc/*)'
    expect "xkb2zmap --xkb-root $odd --variant /etc/" '/etc/*'
    rm -r "$odd"
    if [[ -f $locale_dir/compose.dir ]]; then
        expect 'xkb2zmap --locale en_US.UTF' 'en_US.UTF-8'
    else
        echo "note: no $locale_dir/compose.dir (Debian: libx11-data), --locale not completed"
    fi
}

# The options offered for "-" are those that the installed program's --help
# names, and "--": in its usage lines, and first on the lines that explain
# one ("  -q, --quiet  ..."), not in the prose.
expect_options()
{
    local help want
    help=$("$1" --help)
    want=$({
        grep -E "^(Usage:)? +$1 " <<< "$help"
        sed -nE 's/^ +(-[A-Za-z]|--[a-z][a-z-]*)(, (--[a-z][a-z-]*))?.*/ \1 \3/p' <<< "$help"
    } | grep -oE -- '(^|[ [])--?[A-Za-z][a-z-]*' | tr -d ' [' | sort -u | paste -sd ' ')
    expect "$1 -" "-- $want"
}

cases_xkb2zmap-models-options()
{
    local r="--xkb-root $registry"
    # An xkb2zmap from before `--list models` and `--list options` refuses
    # any word after --list with this message, which no later one gives:
    # such a build has no names to offer.
    if xkb2zmap $r --list models 2>&1 >/dev/null | grep -q '^xkb2zmap: --list takes no layout and no output$'; then
        echo "skipped: this xkb2zmap lists layouts only (no --list models, no --list options)"
        exit 77
    fi
    expect "xkb2zmap $r --model " 'pc105 pc86'
    expect "xkb2zmap $r --model=pc1" 'pc105'
    # Option names hold a colon, which readline takes as a word break: the
    # candidates are what follows the last colon of the word.
    expect "xkb2zmap $r --options " 'compose:ralt grp:alt_shift grp:caps'
    expect "xkb2zmap $r --options grp:" 'alt_shift caps'
    expect "xkb2zmap $r --options=grp:c" 'caps'
    expect "xkb2zmap $r --options compose:ralt,g" 'ralt,grp:alt_shift ralt,grp:caps'
    expect "xkb2zmap $r --options compose:ralt,grp:a" 'alt_shift'
}

for group in "$@"; do
    if ! declare -F "cases_$group" > /dev/null; then
        echo "FAIL: no group of cases named '$group'"
        ((failures++))
        continue
    fi
    "cases_$group"
done

echo "$cases command lines completed, $failures failed"
((failures == 0))
