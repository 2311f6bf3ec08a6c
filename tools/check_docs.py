#!/usr/bin/python3
"""Checks that the README's performance figures are what the committed measurements give: for
each bench/results/<compiler>.json, README.md must hold the sentence and the two tables that
tools/ratio.py prints from it, and tools/plot.py must regenerate bench/results/<compiler>.svg
byte for byte. Exits 1 and names every difference, one line each.
"""
import glob
import os
import sys
import tempfile

import plot  # exits with one line when matplotlib is missing
import ratio

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(TOOLS)


def problems():
    """Yields one line for each figure that does not match its data."""
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as readme_file:
        readme = readme_file.read()
    results = sorted(glob.glob(os.path.join(ROOT, "bench", "results", "*.json")))
    if not results:
        yield "no measurements in bench/results"
    for result in results:
        name = os.path.relpath(result, ROOT)
        with open(result, encoding="utf-8") as stream:
            try:
                context, found = ratio.parse(stream.read())
            except ratio.BadInput as error:
                yield f"{name}: {error}"
                continue
        if ratio.describe(context) not in readme:
            yield f"README.md lacks the description of {name}: {ratio.describe(context)}"
        if ratio.table(found) not in readme:
            yield f"README.md lacks the table of ratios of {name}, as tools/ratio.py prints it"
        if ratio.slower(found) not in readme:
            yield f"README.md lacks the sentence on where {name} is slower: {ratio.slower(found)}"
        if ratio.times(found) not in readme:
            yield f"README.md lacks the table of times of {name}, as tools/ratio.py prints it"
        svg = result[:-len(".json")] + ".svg"
        if f"]({os.path.relpath(svg, ROOT)})" not in readme:
            yield f"README.md does not show {os.path.relpath(svg, ROOT)}"
        with tempfile.TemporaryDirectory() as scratch:
            regenerated = os.path.join(scratch, "plot.svg")
            plot.save(plot.draw(context, found), regenerated)
            with open(regenerated, "rb") as new, open(svg, "rb") as old:
                if new.read() != old.read():
                    yield f"tools/plot.py does not regenerate {os.path.relpath(svg, ROOT)}"


def main():
    found = list(problems())
    for problem in found:
        print(problem, file=sys.stderr)
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
