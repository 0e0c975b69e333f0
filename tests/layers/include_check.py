#!/usr/bin/env python3
"""Checks that each library of src/ reaches exactly the headers the table of libraries allows.

usage: include_check.py COMPILE_COMMANDS PROBES SRC_DIR

For every probe (library, source, header, expectation) a file holding only
`#include "HEADER"` is preprocessed with the compile command of SOURCE: "found" must
succeed, "missing" must fail because that header is not found. Also no file of SRC_DIR
may name a header by a path that climbs out of its folder ("../"), which would walk
around the include roots. Prints each wrong probe and exits 1 when there is any.
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

# Options of a compile command that name an output or a dependency file, with their value.
DROPPED_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
DROPPED = {"-c", "-MD", "-MMD"}


def preprocess_command(entry, probe):
    """The compile command of entry, turned into one that preprocesses probe only."""
    words = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    source = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    out = []
    skip = False
    for word in words:
        if skip:
            skip = False
        elif word in DROPPED_WITH_VALUE:
            skip = True
        elif word in DROPPED:
            pass
        elif os.path.realpath(os.path.join(entry["directory"], word)) == source:
            out.append(probe)
        else:
            out.append(word)
    return out + ["-E", "-o", os.devnull]


def not_found(output, header):
    return header in output and ("No such file" in output or "file not found" in output)


def climbing_includes(src_dir):
    found = []
    pattern = re.compile(r'^\s*#\s*include\s*"\.\./', re.MULTILINE)
    for folder, _, files in os.walk(src_dir):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                if pattern.search(f.read()):
                    found.append(path)
    return found


def main():
    commands_path, probes_path, src_dir = sys.argv[1:4]
    with open(commands_path) as f:
        entries = {os.path.realpath(os.path.join(e["directory"], e["file"])): e for e in json.load(f)}
    with open(probes_path) as f:
        probes = [line.split() for line in f if line.strip()]

    wrong = []
    with tempfile.TemporaryDirectory() as scratch:
        probe = os.path.join(scratch, "probe.cc")
        for library, source, header, expect in probes:
            entry = entries.get(os.path.realpath(source))
            if entry is None:
                wrong.append(f"{library}: no compile command for {source}")
                continue
            with open(probe, "w") as f:
                f.write(f'#include "{header}"\n')
            run = subprocess.run(preprocess_command(entry, probe), cwd=entry["directory"],
                                 capture_output=True, text=True)
            output = run.stdout + run.stderr
            if expect == "found" and run.returncode != 0:
                wrong.append(f"tx_{library} cannot include {header}, which it may:\n{output}")
            elif expect == "missing" and not not_found(output, header):
                wrong.append(f"tx_{library} can include {header}, which it may not"
                             + (f":\n{output}" if run.returncode != 0 else ""))
    for path in climbing_includes(src_dir):
        wrong.append(f"{path} includes a header by a path that climbs out of its folder")

    for line in wrong:
        print(line)
    print(f"{len(probes)} probes, {len(wrong)} wrong")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
