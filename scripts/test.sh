#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds and runs every test: first the unit tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, a 60 s libFuzzer run of the GIF writer,
# then all tests (unit and end-to-end) in the normal build, a release build (as packagers
# build it). Warnings are errors in every build here. Ends with CTest's summary line.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test || exit 1
jobs=$(nproc)
# One compiler cache for every checkout under the same parent folder.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd .. && pwd)} CCACHE_NOHASHDIR=1

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
# Suppressions name the leaking library function; the X11 children of platform_tests add
# fast_unwind_on_malloc=0 themselves (slow, needed only there to see libdbus's names).
export LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
echo "== source formatting"
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror || status=1

echo "== licence line in every source file"
missing=$(git ls-files '*.c' '*.cpp' '*.h' '*.h.in' '*.py' '*.sh' '*.cmake' 'CMakeLists.txt' '*/CMakeLists.txt' .ci/run \
  | while read -r f; do head -n 2 "$f" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' || echo "$f"; done)
[ -z "$missing" ] || { echo "no SPDX line in:"; echo "$missing"; status=1; }

echo "== unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
if bash scripts/build.sh build-asan -DFOTOMARCO_SANITIZE=ON -DFOTOMARCO_TESTS=ON -DFOTOMARCO_BENCH=OFF -DFOTOMARCO_WERROR=ON; then
  ctest --test-dir build-asan -L unit --output-on-failure -j "$jobs" || status=1
else
  status=1
fi
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

echo "== libFuzzer run of the GIF writer (60 s)"
if cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DFOTOMARCO_FUZZ=ON \
     -DFOTOMARCO_TESTS=ON -DFOTOMARCO_BENCH=OFF -DFOTOMARCO_WERROR=ON > build-fuzz.configure.log 2>&1 \
   && cmake --build build-fuzz -j "$jobs" --target lzw_fuzz > build-fuzz.build.log 2>&1; then
  mkdir -p build-fuzz/corpus
  (cd build-fuzz && bin/lzw_fuzz -max_total_time=60 -print_final_stats=1 corpus > lzw_fuzz.log 2>&1) \
    || { tail -n 60 build-fuzz/lzw_fuzz.log; status=1; }
else
  cat build-fuzz.configure.log build-fuzz.build.log 2>/dev/null | tail -n 60
  status=1
fi

echo "== all tests"
# The normal tree is a release build (-O3: the optimiser's warnings show), so a packager's
# release build with its tests is tested without a build of its own.
if bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DFOTOMARCO_SANITIZE=OFF -DFOTOMARCO_TESTS=ON \
     -DFOTOMARCO_BENCH=ON -DFOTOMARCO_WERROR=ON; then
  ctest --test-dir build --output-on-failure -j "$jobs" || status=1
else
  status=1
fi
exit $status
