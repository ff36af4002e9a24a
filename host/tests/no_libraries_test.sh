#!/usr/bin/env bash
# otogi when the libraries it opens on first use cannot be loaded: libcurl, SDL_mixer and
# libsecret replaced (LD_LIBRARY_PATH) by a library that has none of their functions.
#
#   no_libraries_test.sh OTOGI EMPTY_LIBRARY SCENARIO WORK_DIR
#
# The first frame does not need any of them; the update fails with its retry message (the
# scenario taps the retry), the sound stays silent, each library's failure is said once.
set -u
otogi=$1 empty=$2 scenario=$3 work=$4
rm -rf "$work"
mkdir -p "$work/lib"
for name in libcurl.so.4 libSDL2_mixer-2.0.so.0 libsecret-1.so.0; do
  cp "$empty" "$work/lib/$name"
done
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# A port nothing listens on: with libcurl the update would fail too, but for another reason.
LD_LIBRARY_PATH="$work/lib" "$otogi" --headless --lang en --server http://127.0.0.1:9/ \
  --data-dir "$work/data" --script "$scenario" --screenshot-dir "$work/shots" \
  --log "$work/log.txt" >"$work/out.txt" 2>&1
rc=$?
[ "$rc" = 0 ] || fail "the run ended with $rc: $(tail -3 "$work/out.txt")"
grep -q "first frame after" "$work/log.txt" || fail "no first frame"
n=$(grep -c "^libcurl cannot be loaded (.*libcurl.so.4: undefined symbol: .*); the HTTP client is not available$" "$work/log.txt")
[ "$n" = 1 ] || fail "libcurl's failure said $n times, not once"
n=$(grep -c "HttpClient: GET .* failed: libcurl cannot be loaded (" "$work/log.txt")
[ "$n" -ge 2 ] || fail "the update and its retry did not both fail on libcurl ($n)"
grep -q "^SDL_mixer cannot be loaded (.*); sound is not available$" "$work/log.txt" ||
  fail "the mixer's failure was not said"
[ -s "$work/shots/update-failed.png" ] || fail "no screenshot of the failed update"
# None of the libraries opened on first use is linked: each is loaded only when wanted.
for lib in libcurl libSDL2_mixer libsecret libSDL2_image libSDL2_ttf libfontconfig; do
  ldd "$otogi" | grep -q "$lib" && fail "$lib is linked, so it is loaded at every start"
done
[ "$failures" -eq 0 ] && echo "ok   otogi without libcurl, SDL_mixer and libsecret"
[ "$failures" -eq 0 ]
