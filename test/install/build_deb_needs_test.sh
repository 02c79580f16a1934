#!/bin/sh
# SPDX-License-Identifier: MIT
# packaging/build-deb stops before building when a package it needs is
# missing, naming it: here dpkg-query says that `file` and dpkg-dev are not
# installed.
# Usage: build_deb_needs_test.sh SOURCE_DIR
set -u
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat > "$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
for last; do :; done
case $last in
    file | dpkg-dev) exit 1 ;;
esac
printf 'install ok installed'
STUB
# A cmake that only notes that it was called: nothing is built.
printf '#!/bin/sh\ntouch "%s/cmake-ran"\nexit 1\n' "$work" > "$work/bin/cmake"
chmod +x "$work/bin/dpkg-query" "$work/bin/cmake"
PATH="$work/bin:$PATH" "$source_dir/packaging/build-deb" "$work/build" > "$work/out" 2> "$work/err"
status=$?
failed=0
if [ "$status" -ne 1 ]; then
    echo "FAIL: status $status, not 1"
    failed=1
fi
if ! grep -qx 'build-deb: missing packages: dpkg-dev file' "$work/err"; then
    echo "FAIL: the missing packages are not named:"
    cat "$work/err"
    failed=1
fi
if [ -e "$work/cmake-ran" ]; then
    echo "FAIL: it went on to configure the build"
    failed=1
fi
exit "$failed"
