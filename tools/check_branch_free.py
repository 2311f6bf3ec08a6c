#!/usr/bin/python3
"""Checks that binarySearch's narrowing loop has no conditional jump but its own test in a
compiled benchmark: disassembles the binary, finds each innermost loop that prefetches (only
binarySearch prefetches), and fails if one holds more than one conditional jump.

Usage: bench/check_branch_free.py BINARY
"""
import re
import subprocess
import sys

LINE = re.compile(r"\s+([0-9a-f]+):\s+(\S+)\s*(.*)")
TARGET = re.compile(r"([0-9a-f]+) <")


def instructions(binary):
    """Returns [(address, mnemonic, operands)] of the binary's code."""
    listing = subprocess.run(["objdump", "-d", "--no-show-raw-insn", binary], check=True,
                             capture_output=True, text=True).stdout
    found = []
    for line in listing.splitlines():
        match = LINE.match(line)
        if match:
            found.append((int(match.group(1), 16), match.group(2), match.group(3)))
    return found


def prefetching_loops(code):
    """Yields each loop, from a backward jump's target to the jump, that prefetches and holds no
    smaller such loop."""
    index = {address: position for position, (address, _, _) in enumerate(code)}
    loops = []
    for position, (address, mnemonic, operands) in enumerate(code):
        target = TARGET.match(operands)
        if mnemonic.startswith("j") and target and int(target.group(1), 16) < address:
            start = index.get(int(target.group(1), 16))
            body = code[start:position + 1] if start is not None else []
            if any(mnemonic.startswith("prefetch") for _, mnemonic, _ in body):
                loops.append(body)
    for body in loops:
        first, last = body[0][0], body[-1][0]
        if not any(other is not body and first <= other[0][0] and other[-1][0] <= last
                   and len(other) < len(body) for other in loops):
            yield body


def main():
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} BINARY")
    loops = list(prefetching_loops(instructions(sys.argv[1])))
    if not loops:
        sys.exit(f"{sys.argv[0]}: no prefetching loop in {sys.argv[1]}")
    failed = False
    for body in loops:
        jumps = [f"{mnemonic} at {address:x}" for address, mnemonic, _ in body
                 if mnemonic.startswith("j") and mnemonic != "jmp"]
        if len(jumps) > 1:
            failed = True
            print(f"loop at {body[0][0]:x} has {len(jumps)} conditional jumps: "
                  + ", ".join(jumps), file=sys.stderr)
    print(f"{len(loops)} narrowing loops, {'not ' if failed else ''}all branch-free "
          "but for their own test")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
