#!/usr/bin/env bash
# Threads under ThreadSanitizer: builds the thread tests under the tsan
# preset and runs them (8 threads over the corpus and the fixtures on
# separate FilterProcs, then the reference host's worker pool).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$(nproc)" --target riffmeta_thread_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" build/tsan/bin/riffmeta_thread_tests
