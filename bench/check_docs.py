#!/usr/bin/python3
"""Checks that the README's performance figures are what the committed measurements give: for
each bench/results/<compiler>.json, README.md must hold the sentence and the table that
bench/ratio.py prints from it, and bench/plot.py must regenerate bench/results/<compiler>.svg
byte for byte. Exits 1 and names every difference.
"""
import glob
import os
import subprocess
import sys
import tempfile

import ratio

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)


def problems():
    """Yields one line for each figure that does not match its data."""
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as readme_file:
        readme = readme_file.read()
    results = sorted(glob.glob(os.path.join(BENCH, "results", "*.json")))
    if not results:
        yield "no measurements in bench/results"
    for result in results:
        name = os.path.relpath(result, ROOT)
        with open(result, encoding="utf-8") as stream:
            context, found = ratio.load(stream)
        if ratio.describe(context) not in readme:
            yield f"README.md lacks the description of {name}: {ratio.describe(context)}"
        if ratio.table(found) not in readme:
            yield f"README.md lacks the table of {name}, as bench/ratio.py prints it"
        svg = result[:-len(".json")] + ".svg"
        with tempfile.TemporaryDirectory() as scratch, open(result, "rb") as stream:
            regenerated = os.path.join(scratch, "plot.svg")
            subprocess.run([sys.executable, os.path.join(BENCH, "plot.py"), regenerated],
                           stdin=stream, check=True)
            with open(regenerated, "rb") as new, open(svg, "rb") as old:
                if new.read() != old.read():
                    yield f"bench/plot.py does not regenerate {os.path.relpath(svg, ROOT)}"
        if f"]({os.path.relpath(svg, ROOT)})" not in readme:
            yield f"README.md does not show {os.path.relpath(svg, ROOT)}"


def main():
    found = list(problems())
    for problem in found:
        print(problem, file=sys.stderr)
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
