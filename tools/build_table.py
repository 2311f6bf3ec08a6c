#!/usr/bin/python3
"""Reads the JSON lines of bench/index_build's runs (as tools/measure_build.sh writes them) and
prints where they were measured, then two Markdown tables with a row for each element type and
page size and a column for each number of elements: the first build's ns per element in a fresh
process (median of the runs, slowest run in brackets), and the queries' ns per key (single /
batch, medians) with the time in huge pages over the time in 4 KiB pages. Last, one sentence on
the build's target.

Usage: tools/build_table.py [RUNS.jsonl]   (without a file, or with -, reads standard input)

Input of any other shape gets one line on standard error, status 1 and nothing on standard
output.
"""
import statistics
import sys

import ratio

# The build's target: ns per element of the first build in a process.
BUILD_TARGET = 3.0
FIELDS = ("build_ns_per_element", "single_ns", "batch_ns")
TYPES = ("int32", "uint64")


def parse(text):
    """Returns the context of the runs and {(type, huge pages): {elements: [run, ...]}}."""
    def check(run, where):
        ratio.expect(isinstance(run.get("huge_pages"), bool), f"{where}: no huge_pages")

    context, found = ratio.parse_runs(text, TYPES, FIELDS, "index_build", check)
    runs = {}
    for run in found:
        runs.setdefault((run["type"], run["huge_pages"]), {}).setdefault(run["elements"], []).append(run)
    return context, dict(sorted(runs.items(), key=lambda item: (item[0][0], not item[0][1])))


def row_name(key):
    element, huge = key
    return f"{element}, {'huge pages' if huge else '4 KiB pages'}"


def sizes_of(runs):
    return sorted({size for by_size in runs.values() for size in by_size})


def median(runs, field):
    return statistics.median(run[field] for run in runs)


def table(runs, heading, rows):
    """Returns a Markdown table of `rows` ((name, {size: cell text})) under `heading`, a column
    for each size of `runs`, a dash where a size was not measured."""
    sizes = sizes_of(runs)
    lines = [f"| {heading} | " + " | ".join(ratio.size_label(size) for size in sizes) + " |",
             "|---|" + "---:|" * len(sizes)]
    for name, cells in rows:
        lines.append(f"| {name} | " + " | ".join(cells.get(size, "-") for size in sizes) + " |")
    return "\n".join(lines)


def build_table(runs):
    """Returns the table of the build's ns per element: median (slowest)."""
    rows = [(row_name(key), {size: f"{median(found, 'build_ns_per_element'):.2f} "
                                   f"({max(run['build_ns_per_element'] for run in found):.2f})"
                             for size, found in by_size.items()})
            for key, by_size in runs.items()]
    return table(runs, "ns per element \\ elements", rows)


def query_table(runs):
    """Returns the table of the queries' ns per key, single / batch, and for each type the
    time in huge pages over the time in 4 KiB pages."""
    rows = []
    for element in TYPES:
        huge, small = runs.get((element, True), {}), runs.get((element, False), {})
        for key in ((element, True), (element, False)):
            if key in runs:
                rows.append((row_name(key), {
                    size: f"{median(found, 'single_ns'):.0f} / {median(found, 'batch_ns'):.0f}"
                    for size, found in runs[key].items()}))
        if huge and small:
            rows.append((f"{element}, huge over 4 KiB", {
                size: f"{median(huge[size], 'single_ns') / median(small[size], 'single_ns'):.2f}"
                      f" / {median(huge[size], 'batch_ns') / median(small[size], 'batch_ns'):.2f}"
                for size in huge if size in small}))
    return table(runs, "single / batch \\ elements", rows)


def build_target(runs):
    """Returns one sentence on the build's target, for each page size: how many cells from 2^20
    elements meet it by their median, and the slowest run."""
    parts = []
    for huge in (True, False):
        cells = [(key[0], size, found) for key, by_size in runs.items() if key[1] == huge
                 for size, found in sorted(by_size.items()) if size >= 1 << 20]
        if not cells:
            continue
        met = sum(median(found, "build_ns_per_element") <= BUILD_TARGET for _, _, found in cells)
        slowest = max(run["build_ns_per_element"] for _, _, found in cells for run in found)
        parts.append(f"{'huge pages' if huge else '4 KiB pages'}: {met} of {len(cells)} cells "
                     f"by their median, slowest run {slowest:.2f}")
    return f"Build ≤ {BUILD_TARGET:.2f} ns per element from 2^20: " + "; ".join(parts) + "."


def main():
    path, _ = ratio.command_line(sys.argv[1:], "usage: tools/build_table.py [RUNS.jsonl]", __doc__)
    context, runs = parse(ratio.read_input(path))
    count = len(next(iter(next(iter(runs.values())).values())))
    print(f"{context['compiler']} ({context['compiler_flags']}), {context['processor']}; "
          f"{count} fresh processes a cell.")
    print(f"\nThe first build in a process, ns per element, median (slowest run):\n\n"
          f"{build_table(runs)}\n\nQueries on the index just built, ns per key, single / batch "
          f"(2^20 random keys, medians):\n\n{query_table(runs)}\n\n{build_target(runs)}")


if __name__ == "__main__":
    ratio.run(main)
