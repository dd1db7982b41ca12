#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: first the unit tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, then all tests (unit and
# end-to-end) in the normal build. Ends with CTest's summary line.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test || exit 1
jobs=$(nproc)
# One compiler cache for every checkout under the same parent folder.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd .. && pwd)} CCACHE_NOHASHDIR=1

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
echo "== source formatting"
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror || status=1

echo "== unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
if bash scripts/build.sh build-asan -DFOTOMARCO_SANITIZE=ON -DFOTOMARCO_TESTS=ON -DFOTOMARCO_BENCH=OFF; then
  ctest --test-dir build-asan -L unit --output-on-failure -j "$jobs" || status=1
else
  status=1
fi
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

echo "== all tests"
if bash scripts/build.sh build -DFOTOMARCO_SANITIZE=OFF -DFOTOMARCO_TESTS=ON -DFOTOMARCO_BENCH=ON; then
  ctest --test-dir build --output-on-failure -j "$jobs" || status=1
else
  status=1
fi
exit $status
