#!/usr/bin/python3
"""Reads README.md for the checks, so that they run and compile what a newcomer reads.

Usage:
  tools/readme.py command HEADING   prints the one-line sh block of the section HEADING
  tools/readme.py cpp FOLDER        writes each C++ block of README.md and docs/reference.md to
                                    FOLDER/block-N.cpp (an empty main added where it has none)
                                    and prints their names
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CPP = re.compile(r"^```cpp\n(.*?)^```$", re.MULTILINE | re.DOTALL)


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as stream:
        return stream.read()


def readme():
    return read("README.md")


def command(heading):
    section = re.search(rf"^#+ {re.escape(heading)}\n(.*?)(?=^#)", readme() + "\n#",
                        re.MULTILINE | re.DOTALL)
    block = section and re.search(r"^```sh\n(.*?)\n```$", section.group(1),
                                  re.MULTILINE | re.DOTALL)
    if not block or "\n" in block.group(1):
        raise ValueError(f"README.md has no section '{heading}' with a one-line sh block")
    print(block.group(1))


def cpp(folder):
    blocks = CPP.findall(readme())
    if not blocks:
        raise ValueError("README.md has no C++ code block")
    blocks += CPP.findall(read(os.path.join("docs", "reference.md")))
    for number, block in enumerate(blocks, start=1):
        if not re.search(r"\bint main\(", block):
            block += "\nint main() {}\n"
        path = os.path.join(folder, f"block-{number}.cpp")
        with open(path, "w", encoding="utf-8") as output:
            output.write(block)
        print(path)


def main():
    actions = {"command": command, "cpp": cpp}
    if len(sys.argv) == 2 and sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return
    if len(sys.argv) != 3 or sys.argv[1] not in actions:
        sys.exit(f"{sys.argv[0]}: usage: tools/readme.py command HEADING | cpp FOLDER")
    try:
        actions[sys.argv[1]](sys.argv[2])
    except (OSError, ValueError) as error:
        sys.exit(f"{sys.argv[0]}: {error}")


if __name__ == "__main__":
    main()
