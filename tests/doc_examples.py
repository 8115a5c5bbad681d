#!/usr/bin/env python3
"""Runs every shell example of the README and the manual pages and compares
what it prints with the text.

An example is a code block whose lines start with "$ " (the command, as a
user types it) followed by what it prints, standard output and standard
error together. The examples of one document run in order in one scratch
directory, so a later example sees the files an earlier one changed; the
directory starts with the document's own app.xml (its first XML block) and
examples/config.xml. A manual page's block without "$ " lines is a script:
it must succeed and print nothing. A block right after the line
"<!-- output of examples/run-example.sh -->" is compared with that script's
output instead; one right after "<!-- not run: REASON -->" is skipped, and
the reason names the test that runs it. Time stamps of trace lines are
masked. The README's C++ and CMake blocks must be the library example's
files (examples/library/), less their comments and blank lines, since the
library tests build and run those files.

usage: doc_examples.py SOURCE-DIR BUILD-DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

STAMP = re.compile(r"^\[\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\]", re.M)
GROFF = [("\\(aq", "'"), ("\\(dq", '"'), ("\\-", "-"), ("\\e", "\\"), ("\\&", "")]


def markdown_blocks(text):
    """Yields (marker, lines) for each fenced block; marker is the HTML
    comment on the line before the fence, if any."""
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        if lines[i].startswith("```"):
            marker = lines[i - 1].strip() if i > 0 else ""
            kind = lines[i][3:].strip()
            j = i + 1
            while not lines[j].startswith("```"):
                j += 1
            yield marker, kind, lines[i + 1:j]
            i = j
        i += 1


def manual_blocks(text):
    lines = text.split("\n")
    for i, line in enumerate(lines):
        if line == ".EX":
            j = lines.index(".EE", i)
            body = []
            for raw in lines[i + 1:j]:
                for escape, plain in GROFF:
                    raw = raw.replace(escape, plain)
                body.append(raw)
            marker = lines[i - 1].strip() if i > 0 else ""
            if marker == ".RS":
                marker = lines[i - 2].strip()
            kind = "xml" if body and body[0].startswith("<") else ""
            yield marker, kind, body


def sessions(block):
    """Splits a block into (command, expected output) pairs."""
    pairs = []
    for line in block:
        if line.startswith("$ "):
            pairs.append((line[2:], []))
        elif pairs:
            pairs[-1][1].append(line)
    return [(command, "\n".join(out)) for command, out in pairs]


def code_lines(text, comment):
    """The lines of a source text without comments and blank lines."""
    lines = []
    for line in text.split("\n"):
        line = line.split(comment)[0].rstrip() if not line.startswith("#include") else line
        if line:
            lines.append(line)
    return lines


def check_library_blocks(source, blocks):
    """Counts the README's C++ and CMake blocks that differ from the files."""
    files = {"cpp": ("examples/library/setport.cpp", "//"),
             "cmake": ("examples/library/CMakeLists.txt", "#")}
    failures = 0
    for _, kind, block in blocks:
        if kind not in files:
            continue
        path, comment = files[kind]
        with open(os.path.join(source, path)) as f:
            wanted = code_lines(f.read(), comment)
        if code_lines("\n".join(block), comment) != wanted:
            failures += 1
            print(f"README.md: the {kind} block differs from {path}")
    return failures


def run(command, cwd, env):
    done = subprocess.run(["bash", "-c", command], cwd=cwd, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=120)
    return STAMP.sub("[STAMP]", done.stdout.decode("utf-8", "replace")).rstrip("\n")


def check_document(name, blocks, source, build, env, scripts=False):
    failures = 0
    ran = 0
    with tempfile.TemporaryDirectory() as work:
        shutil.copy(os.path.join(source, "examples/config.xml"), work)
        seeded = False
        for marker, kind, block in blocks:
            if kind == "xml" and block[0].startswith("<?xml") and not seeded:
                with open(os.path.join(work, "app.xml"), "w") as f:
                    f.write("\n".join(block) + "\n")
                seeded = True
                continue
            if marker.startswith("<!-- not run"):
                continue
            if not any(line.startswith("$ ") for line in block):
                if scripts and kind != "xml" and block:
                    # A script example: it runs quietly and succeeds.
                    ran += 1
                    got = run("set -e\n" + "\n".join(block) + "\necho done", work, env)
                    if got != "done":
                        failures += 1
                        print(f"{name}: the script\n" + "\n".join(block) + f"\nprinted\n{got}\n")
                continue
            if marker == "<!-- output of examples/run-example.sh -->":
                pairs = [("examples/run-example.sh", "\n".join(block))]
                script = os.path.join(source, "examples/run-example.sh") + " " + build
                commands = [(script, pairs[0][1])]
            else:
                commands = sessions(block)
            for command, expected in commands:
                ran += 1
                got = run(command, work, env)
                if got != STAMP.sub("[STAMP]", expected):
                    failures += 1
                    print(f"{name}: $ {command}\n--- expected\n{expected}\n--- got\n{got}\n")
    print(f"{name}: {ran} commands run, {failures} differ")
    return failures


def main():
    source, build = sys.argv[1], sys.argv[2]
    bin_dir = tempfile.mkdtemp()
    try:
        for program in ("src/treeval/treeval", "src/absname/absname", "examples/trace_demo"):
            os.symlink(os.path.join(build, program),
                       os.path.join(bin_dir, os.path.basename(program)))
        env = dict(os.environ, LC_ALL="C", PATH=bin_dir + ":" + os.environ["PATH"])
        failures = 0
        with open(os.path.join(source, "README.md")) as f:
            readme = f.read()
        failures += check_document("README.md", markdown_blocks(readme), source, build, env)
        failures += check_library_blocks(source, markdown_blocks(readme))
        for page in ("docs/treeval.1", "docs/absname.1"):
            with open(os.path.join(source, page)) as f:
                failures += check_document(page, manual_blocks(f.read()), source, build, env,
                                           scripts=True)
    finally:
        shutil.rmtree(bin_dir)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
