#!/usr/bin/python3
"""Prints the one-line shell command of README.md's section titled HEADING (its first ```sh
block), so that CI runs README's commands exactly as a newcomer reads them.

Usage: tools/readme_command.py HEADING
"""
import os
import re
import sys


def main():
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} HEADING")
    readme = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "README.md")
    with open(readme, encoding="utf-8") as stream:
        text = stream.read()
    section = re.search(rf"^#+ {re.escape(sys.argv[1])}\n(.*?)(?=^#)", text + "\n#",
                        re.MULTILINE | re.DOTALL)
    block = section and re.search(r"^```sh\n(.*?)\n```$", section.group(1),
                                  re.MULTILINE | re.DOTALL)
    if not block or "\n" in block.group(1):
        sys.exit(f"{sys.argv[0]}: README.md has no section '{sys.argv[1]}' with a one-line "
                 "sh block")
    print(block.group(1))


if __name__ == "__main__":
    main()
