#!/usr/bin/python3
"""Checks that binarySearch's loop has no conditional jump but its own test, as each compiler
builds it at each optimization level: compiles a call of binarySearch into an object file,
disassembles the function, and fails if a loop in it (from a backward jump's target to the
jump) holds more than one conditional jump.

Usage: tools/check_branch_free.py COMPILER FLAGS...   (for example: g++ -O2)
"""
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = """#include <binary_search/binary_search.h>
extern "C" std::int32_t searched(const std::int32_t* items, std::int32_t low, std::int32_t high,
                                 std::int32_t key) {
  return binsearch::binarySearch(items, low, high, key);
}
"""
LINE = re.compile(r"\s+([0-9a-f]+):\s+(\S+)\s*(.*)")
TARGET = re.compile(r"([0-9a-f]+) <")


def disassemble(compiler, flags):
    """Returns [(address, mnemonic, operands)] of the compiled function."""
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "searched.cpp")
        with open(source, "w", encoding="utf-8") as stream:
            stream.write(SOURCE)
        objects = os.path.join(scratch, "searched.o")
        subprocess.run([compiler, "-std=c++20", *flags, "-I", os.path.join(ROOT, "include"),
                        "-c", source, "-o", objects], check=True)
        listing = subprocess.run(["objdump", "-d", "--no-show-raw-insn", objects], check=True,
                                 capture_output=True, text=True).stdout
    found = []
    for line in listing.splitlines():
        match = LINE.match(line)
        if match:
            found.append((int(match.group(1), 16), match.group(2), match.group(3)))
    return found


def loops(code):
    """Yields each loop, from a backward jump's target to the jump, as a list of instructions."""
    index = {address: position for position, (address, _, _) in enumerate(code)}
    for position, (address, mnemonic, operands) in enumerate(code):
        target = TARGET.match(operands)
        if mnemonic.startswith("j") and target and int(target.group(1), 16) <= address:
            start = index.get(int(target.group(1), 16))
            if start is not None:
                yield code[start:position + 1]


def main():
    if len(sys.argv) < 2:
        sys.exit(f"usage: {sys.argv[0]} COMPILER FLAGS...")
    build = " ".join(sys.argv[1:])
    found = list(loops(disassemble(sys.argv[1], sys.argv[2:])))
    if not found:
        sys.exit(f"{sys.argv[0]}: no loop in binarySearch as {build} builds it")
    failed = False
    for body in found:
        jumps = [f"{mnemonic} at {address:x}" for address, mnemonic, _ in body
                 if mnemonic.startswith("j") and mnemonic != "jmp"]
        if len(jumps) > 1:
            failed = True
            print(f"{build}: the loop at {body[0][0]:x} has {len(jumps)} conditional jumps: "
                  + ", ".join(jumps), file=sys.stderr)
    if not failed:
        print(f"{build}: {len(found)} loop(s), each without a branch but its own test")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
