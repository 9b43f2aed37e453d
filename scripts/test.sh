#!/usr/bin/env bash
# Sets up the machine (installing missing Debian packages) and checks the formatting of the
# sources, then builds and runs every test twice: in a normal build with warnings as errors, and
# under AddressSanitizer with UndefinedBehaviorSanitizer. Last, the tests that run worker threads
# are built and run under ThreadSanitizer. Any failure or sanitizer report fails the run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=setup.sh
source "$root/scripts/setup.sh"
veskora_setup

echo "== formatting"
bash "$root/scripts/check-format.sh"

jobs=$(nproc)
# Tests run without a display, on Qt's offscreen platform, in a UTF-8 C locale, and with a
# private session bus where one can be started so nothing reaches the user's desktop.
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY

run_suite() {
  local build=$1; shift
  cmake -S "$root" -B "$build" -G Ninja -DVESKORA_WERROR=ON -DVESKORA_BUILD_BENCH=OFF "$@" >/dev/null
  cmake --build "$build" -j "$jobs"
  if command -v dbus-run-session >/dev/null 2>&1; then
    dbus-run-session -- ctest --test-dir "$build" -j "$jobs" --output-on-failure
  else
    ctest --test-dir "$build" -j "$jobs" --output-on-failure
  fi
}

echo "== normal build"
run_suite "$root/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
run_suite "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DVESKORA_SANITIZE=ON

# Only the tests whose code runs on worker threads, labelled `tsan` where they are registered
# (tests/*/*.cmake): the background thread (scan, digests, duplicates, copy and delete), the
# parallel row passes, the flat scan's readers, the thumbnail queue and workers, the decoders,
# and the windows that drive them. Any report ends that test with a failure. Qt's own event dispatcher is used instead of GLib's, and no session bus is
# given: both run threads of uninstrumented libraries that the sanitizer would report on.
echo "== ThreadSanitizer build (threaded tests)"
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
tsan_build="$root/build-tsan"
cmake -S "$root" -B "$tsan_build" -G Ninja -DVESKORA_WERROR=ON -DVESKORA_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESKORA_TSAN=ON >/dev/null
# Each test program is the target of the same name.
mapfile -t tsan_tests < <(ctest --test-dir "$tsan_build" -N -L '^tsan$' |
  sed -n 's/^ *Test *#[0-9]*: *//p')
if [ "${#tsan_tests[@]}" -eq 0 ]; then
  echo "no test is labelled tsan" >&2
  exit 1
fi
cmake --build "$tsan_build" -j "$jobs" --target "${tsan_tests[@]}"
env -u DBUS_SESSION_BUS_ADDRESS QT_NO_GLIB=1 \
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$root/scripts/tsan.supp" \
  ctest --test-dir "$tsan_build" -L '^tsan$' -j "$jobs" --output-on-failure
