#!/usr/bin/env python3
"""Two otogi-server binaries (say, before and after a change to the transport) side by side:
both serve the test content from stores of their own, and quick_rps loads them in turn,
interleaved round by round, at 1 and at 64 kept-alive connections, on a story list answer,
a file and a whole catalogue answer (which uses the store). Prints requests per second (min/median/max over the rounds), p99 latency,
errors, and the ratio B/A of each round (min/median/max).

  server/tools/quick-rps.py OLD_BINARY NEW_BINARY [ROUNDS] [SECONDS]

quick_rps is compiled from quick_rps.cpp beside this script (g++) into a temporary folder.
"""
import os, statistics, subprocess, sys, tempfile, time

here = os.path.dirname(os.path.abspath(__file__))
content = os.path.join(here, "..", "tests", "data", "content-basic")
a_bin, b_bin = sys.argv[1], sys.argv[2]
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
seconds = sys.argv[4] if len(sys.argv) > 4 else "2"

tmp = tempfile.mkdtemp(prefix="otogi-quick-rps-")
probe = os.path.join(tmp, "quick_rps")
subprocess.check_call(["g++", "-O2", "-std=c++20", "-pthread",
                       os.path.join(here, "quick_rps.cpp"), "-o", probe])

def start(binary, name):
    p = subprocess.Popen([binary, "--content", content, "--store", os.path.join(tmp, name + ".db"),
                          "--listen", "127.0.0.1:0", "--quiet"],
                         stdout=subprocess.PIPE, text=True, env=dict(os.environ, TZ="UTC"))
    line = p.stdout.readline()
    return p, int(line.rsplit(":", 1)[1].strip("/\n"))

servers = {"A": start(a_bin, "a"), "B": start(b_bin, "b")}
loads = [("story list", "/server/getTaleDataList.cgi?pid=1&tid=1&sam=0"),
         ("file", "/data/tale/1/1/720_1280/Story_01_001_01_Page.jpg"),
         ("catalogue", "/server/getData.cgi?id=quick-rps-device&lud=0")]
runs = {}
try:
    for r in range(rounds):
        for what, path in loads:
            for conns in (1, 64):
                order = ("A", "B") if r % 2 == 0 else ("B", "A")
                for which in order:
                    out = subprocess.check_output(
                        [probe, str(servers[which][1]), str(conns), seconds, path], text=True)
                    rps, p50, p99, errors = out.split()
                    runs.setdefault((what, conns, which), []).append(
                        (float(rps), float(p50), float(p99), int(errors)))
finally:
    for p, _ in servers.values():
        p.terminate()
        p.wait()

def mmm(values, fmt="%.0f"):
    return "/".join(fmt % v for v in (min(values), statistics.median(values), max(values)))

print("requests per second min/median/max over %d rounds of %s s; p99 median in ms" % (rounds, seconds))
for what, _ in loads:
    for conns in (1, 64):
        a = runs[(what, conns, "A")]
        b = runs[(what, conns, "B")]
        ratios = [y[0] / x[0] for x, y in zip(a, b)]
        print("%-10s %2d conn  A %s (p99 %.2f ms, errors %d)  B %s (p99 %.2f ms, errors %d)  B/A %s" % (
            what, conns, mmm([x[0] for x in a]), statistics.median(x[2] for x in a) / 1000,
            sum(x[3] for x in a), mmm([x[0] for x in b]), statistics.median(x[2] for x in b) / 1000,
            sum(x[3] for x in b), mmm(ratios, "%.2f")))
