#!/usr/bin/env python3
"""usage: bench/server_requests.py TRACE [--prefix PREFIX] [--tsv | --table | --targets]

Counts Wine server requests in marked stretches of a server trace, and prints
them to standard output; writes no file. bench/run.sh runs it on
build/bench/requests-trace.txt.

TRACE is the standard error of `wineserver -f -d1`. A program marks a stretch
by asking the server to open two events that do not exist, named
PREFIX LABEL#N:begin and PREFIX LABEL#N:end (N operations in the stretch; the
prefix is "morvane-bench-mark:" unless told). Every request the marking
thread makes after the begin mark's reply and before the end mark is counted,
by request name, and so is every file descriptor the server passes to it
("*fd*" lines); requests of other threads and processes in the same stretch
(the mount manager's, for one) are counted apart. Stretches with the same
label add up. Prints, per label, the requests and descriptor passes per
operation and their breakdown by name; with --tsv, one line per label:
LABEL<TAB>operations<TAB>requests/op<TAB>fd passes/op<TAB>elsewhere/op<TAB>breakdown.
Labels of the form KIND|CASE|WHO (WHO fast=0, fast=1 or engine, as
morvane-bench --requests marks them) make, with --table, one row per kind and
case with a column per WHO and the plug-in's breakdowns below it, and with
--targets one TARGET line per kind and case for run.sh's summary (the page
turn of fast=1 held to the engine's 0, the others reported).
  -h, --help   this text
"""
import re
import sys
from collections import Counter, OrderedDict

REQUEST = re.compile(r'^([0-9a-f]{4,8}): ([a-z_0-9]+)\( ')
REPLY = re.compile(r'^([0-9a-f]{4,8}): ([a-z_0-9]+)\(\) = ')
FD = re.compile(r'^([0-9a-f]{4,8}): \*fd\* ')


def main(argv):
    prefix = "morvane-bench-mark:"
    mode = "text"
    args = []
    if any(a in ("-h", "--help") for a in argv[1:]):
        print(__doc__.strip())
        return 0
    i = 1
    while i < len(argv):
        if argv[i] == "--prefix" and i + 1 < len(argv):
            prefix = argv[i + 1]
            i += 2
        elif argv[i] in ("--tsv", "--table", "--targets"):
            mode = argv[i][2:]
            i += 1
        elif argv[i].startswith("-"):
            what = "--prefix needs a value" if argv[i] == "--prefix" else "unknown option " + argv[i]
            sys.stderr.write("server_requests: %s (see bench/server_requests.py --help)\n" % what)
            return 2
        else:
            args.append(argv[i])
            i += 1
    if len(args) != 1:
        sys.stderr.write("server_requests: give one TRACE (see bench/server_requests.py --help)\n")
        return 2
    mark = re.compile(r'name=L"' + re.escape(prefix) + r'(?P<label>[^"]*)#(?P<n>\d+):(?P<edge>begin|end)"')
    stats = OrderedDict()  # label -> [operations, Counter(mine), fd, Counter(elsewhere)]
    open_stretch = None     # (label, thread, n, waiting for the begin reply)
    with open(args[0], "r", errors="replace") as trace:
        for line in trace:
            if prefix in line and "open_event(" in line:
                m = mark.search(line)
                r = REQUEST.match(line)
                if m and r:
                    label, n = m.group("label"), int(m.group("n"))
                    if m.group("edge") == "begin":
                        entry = stats.setdefault(label, [0, Counter(), 0, Counter()])
                        entry[0] += n
                        open_stretch = [label, r.group(1), True]
                    else:
                        open_stretch = None
                    continue
            if not open_stretch:
                continue
            label, thread, waiting = open_stretch
            entry = stats[label]
            if waiting:
                if REPLY.match(line) and line.startswith(thread + ":"):
                    open_stretch[2] = False
                continue
            r = REQUEST.match(line)
            if r:
                if r.group(1) == thread:
                    entry[1][r.group(2)] += 1
                else:
                    entry[3][r.group(2)] += 1
            elif FD.match(line) and line.startswith(thread + ":"):
                entry[2] += 1
    rows = OrderedDict()  # (kind, case) -> {who: (requests, fds, elsewhere, breakdown)}
    for label, (ops, mine, fds, elsewhere) in stats.items():
        ops = max(ops, 1)
        total = sum(mine.values())
        other = sum(elsewhere.values())
        parts = ", ".join("%s %g" % (k, v / ops) for k, v in sorted(mine.items(), key=lambda kv: (-kv[1], kv[0])))
        others = ", ".join("%s %g" % (k, v / ops) for k, v in sorted(elsewhere.items(), key=lambda kv: (-kv[1], kv[0])))
        fields = label.split("|")
        if len(fields) == 3:
            rows.setdefault((fields[0], fields[1]), {})[fields[2]] = (total / ops, fds / ops, other / ops, parts, others)
        if mode == "tsv":
            print("%s\t%d\t%g\t%g\t%g\t%s%s" % (label, ops, total / ops, fds / ops, other / ops, parts,
                                               (" | elsewhere: " + others) if others else ""))
        elif mode == "text":
            print("%s (%d operations): %g requests and %g descriptor passes per operation%s"
                  % (label, ops, total / ops, fds / ops,
                     ", %g more elsewhere (other threads and processes)" % (other / ops) if other else ""))
            if parts:
                print("    " + parts)
            if others:
                print("    elsewhere: " + others)

    def cell(row, who):
        if who not in row:
            return "-"
        requests, fds, other, _, _ = row[who]
        return "%g [%g]%s" % (requests, fds, " +%g" % other if other else "")

    if mode == "table":
        print("%-26s %-16s %-16s %-16s %-16s" % ("operation", "case", "fast=0", "fast=1", "engine"))
        for (kind, case), row in rows.items():
            print("%-26s %-16s %-16s %-16s %-16s" % (kind, case, cell(row, "fast=0"), cell(row, "fast=1"),
                                                     cell(row, "engine")))
            for who in ("fast=1", "fast=0"):
                if who in row and row[who][3]:
                    print("    %s: %s%s" % (who, row[who][3], ("; elsewhere: " + row[who][4]) if row[who][4] else ""))
    elif mode == "targets":
        for (kind, case), row in rows.items():
            value = lambda who: "%g" % row[who][0] if who in row else "-"
            if kind == "page turn":
                # The page turn of a kept document is held to the engine's
                # count; the ordinary mode copies and opens for every page.
                print("TARGET|server requests per page turn (engine by path: %s)|%s|-|%s|0"
                      % (value("engine"), case, value("fast=1")))
                print("TARGET|server requests per page, listing cached (engine: %s; reported)|%s|%s|%s|-"
                      % (value("engine"), case, value("fast=0"), value("fast=1")))
            else:
                engine = value("engine")
                if kind == "open" and ("listing, not yet open", case) in rows:
                    # Opening is held to the same baseline as the listing.
                    listing = rows[("listing, not yet open", case)]
                    engine = "%g" % listing["engine"][0] if "engine" in listing else "-"
                print("TARGET|server requests per %s (engine: %s; reported)|%s|%s|%s|-"
                      % (kind, engine, case, value("fast=0"), value("fast=1")))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
