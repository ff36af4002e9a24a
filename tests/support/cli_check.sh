# The check of a command-line test, sourced by the CLI test scripts:
#
#   check NAME EXPECTED_RC EXPECTED_TEXT -- COMMAND...
#
# runs COMMAND, and passes when it exits with EXPECTED_RC and (unless EXPECTED_TEXT is empty)
# its output holds EXPECTED_TEXT. Failures are counted in $failures; the script ends with
# `[ "$failures" -eq 0 ]`.
failures=0

check() {
  local name=$1 want_rc=$2 want_text=$3
  shift 4
  local out rc
  out=$("$@" 2>&1)
  rc=$?
  if [ "$rc" != "$want_rc" ]; then
    echo "FAIL $name: exit $rc, expected $want_rc"; echo "$out" | tail -5; failures=$((failures + 1)); return
  fi
  if [ -n "$want_text" ] && ! grep -qF -- "$want_text" <<<"$out"; then
    echo "FAIL $name: no \"$want_text\" in:"; echo "$out" | tail -5; failures=$((failures + 1)); return
  fi
  echo "ok   $name"
}
