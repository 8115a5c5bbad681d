#!/usr/bin/env python3
"""Times one get and one set with treeval and with the tools a user could
pick instead (xmllint, xmlstarlet, augtool), for the README's comparison:
medians of ROUNDS runs of each command in turn, processor time and peak
memory as bench/runone reports them. A set works on a fresh copy each run.

usage: bench/compare.py BUILD-DIR DOCUMENT [ROUNDS]
       (DOCUMENT from bench/gendoc wide SIZE; it must hold item 5000)
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

ITEM = '/config/item[@id="5000"]/name'
AUG_ITEM = '/config/item[#attribute/id="5000"]/name/#text'


def augtool(path, *command):
    return ["augtool", "-r", "/", "--noautoload", "-t", "Xml incl " + path] + list(command)


def main():
    build, document = sys.argv[1], os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    runone = os.path.join(build, "bench/runone")
    treeval = os.path.join(build, "src/treeval/treeval")
    work = tempfile.mkdtemp()
    copy = os.path.join(work, "set.xml")
    cases = {
        "get treeval": ([treeval, document, ITEM], False),
        "get xmllint --xpath": (["xmllint", "--xpath", ITEM + "/text()", document], False),
        "get xmlstarlet sel": (["xmlstarlet", "sel", "-T", "-t", "-v", ITEM, document], False),
        "get augtool": (augtool(document, "get", "/files" + document + AUG_ITEM), False),
        "set treeval": ([treeval, copy, ITEM, "x"], True),
        "set xmlstarlet ed -L": (["xmlstarlet", "ed", "-L", "-u", ITEM, "-v", "x", copy], True),
        "set augtool": (augtool(copy, "-s", "set /files" + copy + AUG_ITEM + " x"), True),
    }
    results = {name: [] for name in cases}
    try:
        for _ in range(rounds):
            for name, (command, fresh) in cases.items():
                if shutil.which(command[0]) is None and not os.path.exists(command[0]):
                    continue
                if fresh:
                    shutil.copy(document, copy)
                out = subprocess.run([runone] + command, capture_output=True, text=True).stdout
                wall, rss, status, cpu = out.split()
                results[name].append((float(cpu), int(rss) / 1024, int(status), float(wall)))
    finally:
        shutil.rmtree(work)
    print("| command | processor s | peak RSS MiB | wall s | exit statuses |")
    print("|---|---:|---:|---:|---|")
    for name, runs in results.items():
        if not runs:
            print(f"| {name} | not installed | | | |")
            continue
        cpu, rss, wall = (statistics.median(r[i] for r in runs) for i in (0, 1, 3))
        statuses = sorted({r[2] for r in runs})
        print(f"| {name} | {cpu:.3f} | {rss:.0f} | {wall:.3f} | {statuses} |")


if __name__ == "__main__":
    main()
