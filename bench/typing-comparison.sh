#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every layout and variant of the XKB registry, converted by xkb2zmap's own
# conversion (the C.UTF-8 Compose file, as without --compose), typing
# key-event scripts through the zmap and through libxkbcommon with the same
# Compose table (test/support/typing_comparison.h): the share of scripts
# that type the same, per part and overall, every difference by cause, the
# pairs below 99%. The registry test runs the same comparison on a subset.
#
# Usage: bench/typing-comparison.sh [BUILD]
#   BUILD (default build-bench, configured with -DKEYCONV_BUILD_BENCHMARKS=ON)
#   holds bench/typing_comparison.
# Environment: TYPING_COMPARISON_PAIRS=1 adds a line per pair;
# TYPING_COMPARISON_DIFFERENCES=NAME lists every differing script of NAME.
set -euo pipefail
export LC_ALL=C
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$repo/build-bench}")
tool=$build/bench/typing_comparison
[ -x "$tool" ] || { echo "typing-comparison.sh: no $tool" >&2; exit 1; }
"$tool"
