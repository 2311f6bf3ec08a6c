#!/usr/bin/python3
"""Compiles PROBE.cpp with the command that compile_commands.json in BUILD_DIR gives for
SOURCE, so that a check sees what that source's flags let it reach. Exits with the compiler's
status; its messages go to standard error.

Usage: tools/compile_like.py BUILD_DIR SOURCE PROBE.cpp
"""
import json
import os
import shlex
import subprocess
import sys


def main():
    if sys.argv[1:] in (["-h"], ["--help"]):
        print(__doc__.strip())
        return
    if len(sys.argv) != 4:
        sys.exit(f"usage: {sys.argv[0]} BUILD_DIR SOURCE PROBE.cpp")
    build, source, probe = sys.argv[1:]
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as stream:
        commands = json.load(stream)
    source = os.path.realpath(source)
    for entry in commands:
        if os.path.realpath(os.path.join(entry["directory"], entry["file"])) == source:
            words = shlex.split(entry["command"])
            words[words.index("-o") + 1] = os.devnull
            words[words.index("-c") + 1] = os.path.realpath(probe)
            sys.exit(subprocess.run(words, cwd=entry["directory"], check=False).returncode)
    sys.exit(f"{sys.argv[0]}: no compile command for {source} in {build}")


if __name__ == "__main__":
    main()
