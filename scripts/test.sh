#!/usr/bin/env bash
# What CI runs: install what is missing, build with AddressSanitizer and UBSan, compile every
# source for Windows as well, start the throwaway database, run every test, stop the database
# whatever happened.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh
cmake --preset asan
cmake --build --preset asan -j "$(nproc)"
python3 scripts/wincheck.py build/asan

# QUARVEL_DB_PORT moves the test server (and the tests with it) off the default port.
export QUARVEL_TEST_DB_PORT=${QUARVEL_DB_PORT:-33306}
export QUARVEL_TEST_DB_CA=${QUARVEL_DB_DIR:-$PWD/build/testdb}/tls/ca.pem
scripts/testdb.sh start
trap 'scripts/testdb.sh stop' EXIT

status=0
(cd build/asan && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600) || status=$?

# The tests where threads meet, again under ThreadSanitizer (tests/tsan.supp says what it is
# told to leave out, and why). The grid's parallel sort is not among them: it splits its work
# with QtConcurrent::blockingMap, whose hand-over to the pool's threads happens inside an
# uninstrumented Qt, and every piece would be reported.
tsan_tests=(tst_StopRun tst_Streaming tst_Completion tst_RunSql tst_Scripts tst_LostConnection
  tst_ResultTabs tst_Export tst_ValueViewer)
cmake --preset tsan
cmake --build --preset tsan -j "$(nproc)" --target "${tsan_tests[@]}"
pattern=$(IFS='|'; echo "^(${tsan_tests[*]})\$")
(cd build/tsan && QT_QPA_PLATFORM=offscreen ctest -R "$pattern" --output-on-failure --timeout 900) ||
  status=$?
exit $status
