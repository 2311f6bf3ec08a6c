#!/usr/bin/python3
"""Checks the docs against the committed measurements and sources, and names every difference
on standard error, one line each (status 1):

- for each bench/results/<name>.json, docs/performance.md holds the sentences and the tables
  that tools/ratio.py prints from it (the batch's and the prefetches' too, where the JSON has
  them) and shows bench/results/<name>.svg, which records the hash of that JSON;
- docs/performance.md opens with the summary table that tools/summary_table.py prints from
  every file of bench/results;
- for each bench/results/bounds/<name>.json, docs/performance.md holds what
  tools/bounds_table.py prints from it: the description, the tables and both sentences; for
  each bench/results/index/<name>.json, its tables and the sentence on the targets, and shows
  bench/results/index/<name>.svg, which records the hash of that JSON; for each
  bench/results/choice/<name>.json, the table and the sentence of the index's run-time choice;
  for each bench/results/ahead/<name>.json, the tables and sentences of the depths of the
  bounds' prefetches; for each bench/results/range/<name>.json, the table and the sentence of
  the index's equalRange;
- for each bench/results/build/<name>.jsonl, docs/performance.md holds the tables and the
  sentence that tools/build_table.py prints from it; for each bench/results/file/<name>.jsonl,
  those that tools/file_table.py prints;
- README.md's textbook loop is the tests' (tests/support/textbook.h), character for character;
- README.md, a tour, is at most 250 lines.

With --plots it checks instead that tools/plot.py regenerates each plot byte for byte. Those
bytes depend on matplotlib and FreeType, which each plot records: a plot drawn with other
versions than this machine's is skipped, saying so, and where every plot is skipped, or
matplotlib is missing, the check ends with status 77 (skipped, for CTest).

Usage: tools/check_docs.py [--plots]
"""
import glob
import os
import re
import sys

import bounds_table
import build_table
import file_table
import plot
import ratio
import summary_table

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TEXTBOOK = os.path.join("tests", "support", "textbook.h")
SKIPPED = 77
README_LINES = 250


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as stream:
        return stream.read()


def results():
    """Returns the paths of the committed measurements, relative to the root."""
    found = sorted(glob.glob(os.path.join(ROOT, "bench", "results", "*.json")))
    return [os.path.relpath(result, ROOT) for result in found]


def bounds_results(folder="bounds"):
    """Returns the paths of the committed measurements of the bounds (or of the index, in
    "index"), relative to the root."""
    found = sorted(glob.glob(os.path.join(ROOT, "bench", "results", folder, "*.json")))
    return [os.path.relpath(result, ROOT) for result in found]


def lacking(name, tool, figures, performance):
    """Yields one line for each (what, text) of `figures` that docs/performance.md lacks, where
    tools/`tool` prints `text` from the results `name`."""
    for what, expected in figures:
        if expected not in performance:
            yield f"docs/performance.md lacks {what} of {name}, as tools/{tool} prints it"


def build_problems(name, text, performance):
    """Yields one line for each figure of the fresh builds' runs `name` that the docs lack."""
    try:
        _, runs = build_table.parse(text)
    except ratio.BadInput as error:
        yield f"{name}: {error}"
        return
    yield from lacking(name, "build_table.py",
                       (("the table of builds", build_table.build_table(runs)),
                        ("the table of queries", build_table.query_table(runs)),
                        ("the sentence on the target", build_table.build_target(runs))),
                       performance)


def file_problems(name, text, performance):
    """Yields one line for each figure of the mapped files' runs `name` that the docs lack."""
    try:
        _, runs = file_table.parse(text)
    except ratio.BadInput as error:
        yield f"{name}: {error}"
        return
    yield from lacking(name, "file_table.py",
                       (("the table of openings", file_table.open_table(runs)),
                        ("the table of queries", file_table.query_table(runs)),
                        ("the sentence on the targets", file_table.targets(runs))),
                       performance)


def parsed_problems(name, text, performance, missing, figures):
    """Yields one line for each figure of bounds_bench's results `name` that the docs lack:
    the description, and each (what, text) of `figures(parsed)`; or one line saying that the
    results hold no `missing` where `figures` finds nothing to check."""
    try:
        parsed = bounds_table.parse_all(text)
    except ratio.BadInput as error:
        yield f"{name}: {error}"
        return
    found = figures(parsed)
    if not found:
        yield f"{name}: no {missing}"
        return
    yield from lacking(name, "bounds_table.py",
                       (("the description", ratio.describe(parsed.context)), *found), performance)


def index_problems(name, text, performance):
    """Yields one line for each figure of the index's results `name` that the docs lack."""
    yield from parsed_problems(
        name, text, performance, f"{ratio.INDEX} results",
        lambda parsed: parsed.index and (
            ("the table", bounds_table.index_table(parsed.index)),
            ("the table of times", bounds_table.index_times(parsed.index)),
            ("the table of costs", bounds_table.index_costs(parsed.index)),
            ("the sentence on the targets",
             bounds_table.index_targets(parsed.context, parsed.index)),
            ("the table of the batch's shapes",
             bounds_table.shapes_table(bounds_table.parse_shapes(text)))))
    yield from svg_problems(name, text, performance)


def choice_problems(name, text, performance):
    """Yields one line for each figure of the run-time choice's results `name` that the docs
    lack."""
    yield from parsed_problems(
        name, text, performance, "index_base_ns beside the default's times",
        lambda parsed: bounds_table.choices(parsed.index) and (
            ("the table", bounds_table.choice_table(parsed.index)),
            ("the sentence on the target", bounds_table.choice_target(parsed.index))))


def ahead_problems(name, text, performance):
    """Yields one line for each figure of the depths of prefetches `name` that the docs lack."""
    yield from parsed_problems(
        name, text, performance, f"{ratio.AHEAD} results",
        lambda parsed: parsed.ahead and (
            ("the tables and sentences", bounds_table.ahead_text(parsed.ahead)),))


def range_problems(name, text, performance):
    """Yields one line for each figure of equalRange's results `name` that the docs lack."""
    yield from parsed_problems(
        name, text, performance, f"{ratio.RANGE} results",
        lambda parsed: parsed.range and (
            ("the table and the sentence", bounds_table.range_text(parsed.range)),))


def bounds_problems(name, text, performance):
    """Yields one line for each figure of the bounds' results `name` that the docs lack."""
    try:
        context, found, groups = bounds_table.parse(text)
    except ratio.BadInput as error:
        yield f"{name}: {error}"
        return
    yield from lacking(name, "bounds_table.py",
                       (("the description", ratio.describe(context)),
                        ("the table", bounds_table.table(found)),
                        ("the sentence on the targets", bounds_table.targets(context, found)),
                        ("the sentence on where it is slower", bounds_table.slower(found)),
                        ("the table of the groups",
                         bounds_table.groups_table(groups) if groups else "")),
                       performance)


def svg_of(name):
    return name[:-len(".json")] + ".svg"


def committed_svg(svg):
    """Returns the bytes of the committed plot `svg`; raises OSError where it is missing."""
    with open(os.path.join(ROOT, svg), "rb") as stream:
        return stream.read()


def figure_problems(name, text, performance):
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
    yield from lacking(name, "ratio.py", figures, performance)
    yield from svg_problems(name, text, performance)


def svg_problems(name, text, performance):
    """Yields one line for each way in which the plot of `name` is not what the docs need."""
    svg = svg_of(name)
    if f"](../{svg})" not in performance:
        yield f"docs/performance.md does not show {svg}"
    try:
        recorded = plot.stamp_of(committed_svg(svg))
    except OSError as error:
        yield f"{svg}: {error.strerror}"
        return
    if recorded is None:
        yield f"{svg} records no data hash: regenerate it with tools/plot.py"
    elif recorded[0] != plot.digest(text):
        yield f"{svg} was drawn from other data than {name}: regenerate it with tools/plot.py"


def check_plots():
    """Regenerates every plot where this machine has the versions it was drawn with, and
    returns (problems, skipped): a line for each plot that differs, and for each one skipped."""
    problems, skipped = [], []
    here = plot.versions()
    for name in results() + bounds_results("index"):
        svg = svg_of(name)
        text = read(name)
        committed = committed_svg(svg)
        recorded = plot.stamp_of(committed)
        if recorded is None or recorded[0] != plot.digest(text):
            problems.append(f"{svg} does not record the hash of {name}: run tools/check_docs.py")
        elif recorded[1] != here:
            skipped.append(f"{svg} was drawn with matplotlib {recorded[1][0]}, FreeType "
                           f"{recorded[1][1]}; this machine has {here[0]}, {here[1]}")
        else:
            if plot.svg_bytes(plot.figure_of(text), plot.stamp(text)) != committed:
                problems.append(f"tools/plot.py does not regenerate {svg} from {name}")
    return problems, skipped


def problems():
    """Yields one line for each part of the docs that does not match its source."""
    readme = read("README.md")
    performance = read(os.path.join("docs", "performance.md"))
    if not results():
        yield "no measurements in bench/results"
    try:
        summary = summary_table.summary(os.path.join(ROOT, "bench", "results"))
    except (ratio.BadInput, OSError) as error:
        yield f"the summary table: {error}"
    else:
        if summary not in performance.split("\n## ")[0]:
            yield "docs/performance.md does not open with the table of tools/summary_table.py"
    for name in results():
        yield from figure_problems(name, read(name), performance)
    if not bounds_results():
        yield "no measurements in bench/results/bounds"
    for name in bounds_results():
        yield from bounds_problems(name, read(name), performance)
    for name in bounds_results("ordered"):
        yield from bounds_problems(name, read(name), performance)
    for name in bounds_results("find"):
        yield from bounds_problems(name, read(name), performance)
    if not bounds_results("index"):
        yield "no measurements in bench/results/index"
    for name in bounds_results("index"):
        yield from index_problems(name, read(name), performance)
    for name in bounds_results("choice"):
        yield from choice_problems(name, read(name), performance)
    for name in bounds_results("ahead"):
        yield from ahead_problems(name, read(name), performance)
    for name in bounds_results("range"):
        yield from range_problems(name, read(name), performance)
    builds = sorted(glob.glob(os.path.join(ROOT, "bench", "results", "build", "*.jsonl")))
    if not builds:
        yield "no measurements in bench/results/build"
    for path in builds:
        name = os.path.relpath(path, ROOT)
        yield from build_problems(name, read(name), performance)
    files = sorted(glob.glob(os.path.join(ROOT, "bench", "results", "file", "*.jsonl")))
    if not files:
        yield "no measurements in bench/results/file"
    for path in files:
        name = os.path.relpath(path, ROOT)
        yield from file_problems(name, read(name), performance)
    lines = readme.count("\n")
    if lines > README_LINES:
        yield f"README.md has {lines} lines, more than the {README_LINES} of a tour"
    loop = re.search(r"// README: textbook loop\n(.*?)// README: end\n", read(TEXTBOOK), re.DOTALL)
    if not loop:
        yield f"{TEXTBOOK} has no block between '// README: textbook loop' and '// README: end'"
    elif f"```cpp\n#include <cstdint>\n\n{loop.group(1)}```" not in readme:
        yield f"README.md's textbook loop is not the one of {TEXTBOOK}"


def main():
    arguments = sys.argv[1:]
    if arguments in (["-h"], ["--help"]):
        print(__doc__.strip())
        sys.exit(0)
    if arguments not in ([], ["--plots"]):
        sys.exit(f"{os.path.basename(sys.argv[0])}: usage: tools/check_docs.py [--plots]")
    if arguments:
        try:
            found, skipped = check_plots()
        except ratio.UsageError as error:  # matplotlib is missing
            print(f"SKIPPED: {error}")
            sys.exit(SKIPPED)
        for line in skipped:
            print(f"SKIPPED: {line}")
        if skipped and not found and len(skipped) == len(results()) + len(bounds_results("index")):
            sys.exit(SKIPPED)
    else:
        found = list(problems())
    for problem in found:
        print(problem, file=sys.stderr)
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
