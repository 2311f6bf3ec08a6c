#!/usr/bin/python3
"""Writes each C++ code block of README.md into the folder named by the one argument, as
block-1.cpp, block-2.cpp, ..., each as it stands, with an empty main added where it has none,
so that a compiler can check that every sample compiles as shown. Prints the files' names.

Usage: tools/readme_cpp.py FOLDER
"""
import os
import re
import sys

BLOCK = re.compile(r"^```cpp\n(.*?)^```$", re.MULTILINE | re.DOTALL)


def main():
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} FOLDER")
    readme = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "README.md")
    with open(readme, encoding="utf-8") as stream:
        blocks = BLOCK.findall(stream.read())
    if not blocks:
        sys.exit(f"{sys.argv[0]}: README.md has no C++ code block")
    for number, block in enumerate(blocks, start=1):
        if not re.search(r"\bint main\(", block):
            block += "\nint main() {}\n"
        path = os.path.join(sys.argv[1], f"block-{number}.cpp")
        with open(path, "w", encoding="utf-8") as output:
            output.write(block)
        print(path)


if __name__ == "__main__":
    main()
