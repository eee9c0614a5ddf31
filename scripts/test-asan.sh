#!/bin/sh
# The whole suite against a build with AddressSanitizer and
# UndefinedBehaviorSanitizer (make test-asan). Either sanitizer's report ends
# the process that made it, so no test passes over one.
set -eu
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}abort_on_error=0:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1"
exec "$(dirname "$0")/test.sh" "$@"
