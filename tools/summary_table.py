#!/usr/bin/python3
"""Prints the summary table of docs/performance.md from the committed measurements: for each
capability and compiler, the range of its time over its standard counterpart's (the ratios of
median times that the detailed tables print) on random keys, in three bands of sizes, and the
processor that the results record.

Usage: tools/summary_table.py [RESULTS]   (RESULTS: the folder of bench/results, its default)

A missing or malformed file of results gets one line on standard error, status 1 and nothing
on standard output.
"""
import os
import sys

import bounds_table
import ratio

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
COMPILERS = (("g++", "gcc"), ("clang++", "clang"))
# The bands, by number of elements: up to the largest size that every cache level here holds
# for 4-byte elements, then up to 2^22, then larger.
BANDS = (("up to 65,536", lambda size: size <= 65536),
         ("65,537 to 2^22", lambda size: 65536 < size <= 1 << 22),
         ("over 2^22", lambda size: size > 1 << 22))


# The readers of the results: each returns the context and the rows of one capability.
def side_by_side(text):
    context, found = ratio.parse(text)
    return context, {"random": ratio.searches(found)["random"]}


def bounds(text):
    parsed = bounds_table.parse_all(text)
    return parsed.context, parsed.bounds


def index(text):
    parsed = bounds_table.parse_all(text)
    return parsed.context, parsed.index


def machine(context):
    """Returns the processor and its clock that `context` records, briefly: "Intel Xeon, 2600
    MHz"."""
    name = context.get("processor", "an unrecorded processor")
    name = " ".join(name.replace("(R)", "").replace(" Processor", "").split())
    mhz = context.get("mhz_per_cpu")
    return f"{name}, {mhz} MHz" if mhz else name


# Each row: the capability, its counterpart, its file under RESULTS ({} the compiler's name),
# the reader of that file, and the ratio it takes from the rows of random keys.
ROWS = (
    ("`binarySearch`, int32", "`std::lower_bound` and a check", "{}.json", side_by_side,
     "ratio"),
    ("`binarySearchEach`, int32", "the same, a key at a time", "{}.json", side_by_side,
     "batch_ratio"),
    ("`lowerBound`, 5 element types", "`std::lower_bound`", "bounds/{}.json", bounds, "ratio"),
    ("`lowerBoundEach`, 5 element types", "`std::lower_bound`, a key at a time",
     "bounds/{}.json", bounds, "batch_ratio"),
    ("`binsearch::ranges::lower_bound`, records and descending",
     "`std::ranges::lower_bound`", "ordered/{}.json", bounds, "ratio"),
    ("`binarySearch(items, key)`, int32 and uint64", "`std::binary_search`", "find/{}.json",
     bounds, "ratio"),
    ("`StaticIndex::lowerBound`, 3 element types", "`std::lower_bound`", "index/{}.json", index,
     "ratio"),
    ("`StaticIndex::lowerBoundEach`, 3 element types", "`std::lower_bound`, a key at a time",
     "index/{}.json", index, "batch_ratio"),
)


def band_cell(found, keep, counter):
    """Returns "lowest–highest" of the ratio `counter` over the random keys' rows of `found`
    at the sizes that `keep` holds, or a dash where none was measured."""
    values = [bench[counter] for row, by_size in found.items() if row.endswith("random")
              for size, bench in by_size.items() if keep(size)]
    if not values:
        return "-"
    low, high = min(values), max(values)
    return f"{low:.2f}" if f"{low:.2f}" == f"{high:.2f}" else f"{low:.2f}–{high:.2f}"


def summary(folder):
    """Returns the Markdown table of every row of ROWS under both compilers."""
    lines = ["| capability | against | compiler | " + " | ".join(name for name, _ in BANDS) +
             " | measured on |", "|---|---|---|" + "---:|" * len(BANDS) + "---|"]
    for capability, counterpart, pattern, reader, counter in ROWS:
        for compiler, name in COMPILERS:
            path = os.path.join(folder, pattern.format(name))
            with open(path, encoding="utf-8") as stream:
                text = stream.read()
            try:
                context, found = reader(text)
            except (ratio.BadInput, KeyError) as error:
                raise ratio.BadInput(f"{path}: {error}") from None
            cells = [band_cell(found, keep, counter) for _, keep in BANDS]
            lines.append(f"| {capability} | {counterpart} | {compiler} | " + " | ".join(cells) +
                         f" | {machine(context)} |")
    return "\n".join(lines)


def main():
    usage = "usage: tools/summary_table.py [RESULTS]"
    arguments = sys.argv[1:]
    if any(argument in ("-h", "--help") for argument in arguments):
        print(__doc__.strip())
        return
    if len(arguments) > 1 or any(a.startswith("-") for a in arguments):
        raise ratio.UsageError(usage)
    folder = arguments[0] if arguments else os.path.join(ROOT, "bench", "results")
    print(summary(folder))


if __name__ == "__main__":
    ratio.run(main)
