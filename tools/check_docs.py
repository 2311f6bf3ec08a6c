#!/usr/bin/python3
"""Checks the docs against the committed measurements and sources, and names every difference
on standard error, one line each (status 1):

- for each bench/results/<name>.json, docs/performance.md holds the sentences and the tables
  that tools/ratio.py prints from it (the batch's and the prefetches' too, where the JSON has
  them) and shows bench/results/<name>.svg; README.md holds the sentence on where
  std::lower_bound is faster;
- each plot records the hash of its JSON; where it also records this machine's matplotlib,
  tools/plot.py must regenerate it byte for byte (another version draws other bytes from the
  same data, so there the hash is the check);
- README.md's textbook loop is the tests' (tests/support/textbook.h), character for character.

Usage: tools/check_docs.py
"""
import glob
import os
import re
import sys
import tempfile

import plot  # exits with one line when matplotlib is missing
import ratio

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TEXTBOOK = os.path.join("tests", "support", "textbook.h")


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as stream:
        return stream.read()


def figure_problems(name, text, readme, performance):
    """Yields one line for each figure of the results `name` (JSON `text`) that does not match."""
    try:
        context, found = ratio.parse(text)
    except ratio.BadInput as error:
        yield f"{name}: {error}"
        return
    figures = [("the description", ratio.describe(context)),
               ("the table of ratios", ratio.table(found)),
               ("the sentence on where it is slower", ratio.slower(found)),
               ("the table of times", ratio.times(found))]
    if ratio.has_batch(found):
        figures.append(("the table of the batch", ratio.batch_table(found)))
    if ratio.PREFETCH in found:
        figures.append(("the table of the prefetches", ratio.prefetch_table(found)))
    for what, expected in figures:
        if expected not in performance:
            yield f"docs/performance.md lacks {what} of {name}, as tools/ratio.py prints it"
    if ratio.slower(found) not in readme:
        yield f"README.md lacks the sentence on where {name} is slower: {ratio.slower(found)}"
    svg = name[:-len(".json")] + ".svg"
    if f"](../{svg})" not in performance:
        yield f"docs/performance.md does not show {svg}"
    try:
        with open(os.path.join(ROOT, svg), "rb") as stream:
            committed = stream.read()
    except OSError as error:
        yield f"{svg}: {error.strerror}"
        return
    recorded = plot.stamp_of(committed)
    if recorded is None:
        yield f"{svg} records no data hash: regenerate it with tools/plot.py"
    elif recorded[0] != plot.digest(text):
        yield f"{svg} was drawn from other data than {name}: regenerate it with tools/plot.py"
    elif recorded[1] == plot.matplotlib.__version__:
        with tempfile.TemporaryDirectory() as scratch:
            regenerated = os.path.join(scratch, "plot.svg")
            plot.save(plot.draw(context, found), regenerated, plot.stamp(text))
            with open(regenerated, "rb") as new:
                if new.read() != committed:
                    yield f"tools/plot.py does not regenerate {svg} from {name}"


def problems():
    """Yields one line for each part of the docs that does not match its source."""
    readme = read("README.md")
    performance = read(os.path.join("docs", "performance.md"))
    results = sorted(glob.glob(os.path.join(ROOT, "bench", "results", "*.json")))
    if not results:
        yield "no measurements in bench/results"
    for result in results:
        name = os.path.relpath(result, ROOT)
        yield from figure_problems(name, read(name), readme, performance)
    loop = re.search(r"// README: textbook loop\n(.*?)// README: end\n", read(TEXTBOOK), re.DOTALL)
    if not loop:
        yield f"{TEXTBOOK} has no block between '// README: textbook loop' and '// README: end'"
    elif f"```cpp\n#include <cstdint>\n\n{loop.group(1)}```" not in readme:
        yield f"README.md's textbook loop is not the one of {TEXTBOOK}"


def main():
    if len(sys.argv) > 1:
        print(__doc__.strip())
        sys.exit(0 if sys.argv[1] in ("-h", "--help") else 1)
    found = list(problems())
    for problem in found:
        print(problem, file=sys.stderr)
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
