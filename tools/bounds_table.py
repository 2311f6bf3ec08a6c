#!/usr/bin/python3
"""Reads bounds_bench's JSON output and prints where it was measured, then a Markdown table
with a row for each element type and pattern of keys and a column for each number of elements:
lowerBound's time per key over std::lower_bound's, and lowerBoundEach's, timed side by side
(as "single / batch"; in bold where std::lower_bound is faster, with the spread of the
repetitions where a ratio lies within it of 1.0, as tools/ratio.py prints them). Then one
sentence on the targets for random keys of the compiler that built it, and one on where
std::lower_bound is faster. Where the JSON has them, a last table gives lowerBoundEach's time
in groups of 8 and of 16, forced at every size, over a loop of lowerBound's.

Usage: tools/bounds_table.py [RESULTS.json]   (without a file, or with -, reads standard input)

Input of any other shape gets one line on standard error, status 1 and nothing on standard
output.
"""
import sys

import ratio

# The largest size of the single search's first target column.
IN_CACHE_UP_TO = 1 << 20
# Each compiler's targets for random keys: single search up to 2^20 elements, larger, batch.
TARGETS = {"g++": (0.60, 0.90, 0.45), "clang++": (0.95, 0.95, 0.50)}


def parse(text):
    """Returns the context, {"<type>_<pattern>": {size: counters}} and the same of the groups
    ({"<type>_<lanes>": ...}, maybe empty) of bounds_bench's JSON."""
    context, benchmarks = ratio.load(text, "bounds_bench")
    found = ratio.rows(benchmarks, ratio.BOUNDS)
    ratio.expect(found, f"no {ratio.BOUNDS} results in the input")
    groups = ratio.rows(benchmarks, ratio.GROUPS)
    for family, rows in ((ratio.BOUNDS, found), (ratio.GROUPS, groups)):
        for row in rows:
            ratio.expect(row.count("_") == 1, f"{family}/{row}: expected <type>_<variant>")
    return context, found, groups


def groups_table(groups):
    """Returns the Markdown table of the groups' time over the loop's, a row for each type and
    number of lanes."""
    return ratio.grid({f"{row.split('_')[0]}, groups of {row.split('_')[1]}": by_size
                       for row, by_size in groups.items()},
                      "elements, groups \\ elements", ratio.ratio_cell)


def label(row):
    element, pattern = row.split("_")
    return f"{element}, {pattern} keys"


def table(found):
    """Returns the Markdown table of both ratios, single / batch."""
    sizes = ratio.sizes_of(found)
    lines = ["| elements, keys \\ elements | " +
             " | ".join(ratio.size_label(size) for size in sizes) + " |",
             "|---|" + "---:|" * len(sizes)]
    for row, by_size in found.items():
        cells = [f"{ratio.ratio_cell(by_size[size])} / "
                 f"{ratio.ratio_cell(by_size[size], 'batch_ratio')}" if size in by_size else "-"
                 for size in sizes]
        lines.append(f"| {label(row)} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def targets_of(context):
    """Returns the targets of the compiler named in `context`, or None for another one."""
    name = context.get("compiler", "").split(" ")[0]
    return TARGETS.get(name)


def targets(context, found):
    """Returns one sentence saying, for random keys, how many cells meet each target of the
    compiler that built the results, and the figures of those that miss."""
    limits = targets_of(context)
    if limits is None:
        return "No targets are set for this compiler."
    small, large, batch = limits
    kinds = [(f"single ≤ {small:.2f} up to {ratio.size_label(IN_CACHE_UP_TO)} elements", "ratio",
              lambda size: size <= IN_CACHE_UP_TO, small),
             (f"single ≤ {large:.2f} above", "ratio", lambda size: size > IN_CACHE_UP_TO, large),
             (f"batch ≤ {batch:.2f}", "batch_ratio", lambda size: True, batch)]
    parts = []
    for text, counter, applies, limit in kinds:
        cells = [(row, size, bench[counter]) for row, by_size in found.items()
                 if row.endswith("_random") for size, bench in sorted(by_size.items())
                 if applies(size)]
        missed = [f"{row.split('_')[0]} at {ratio.size_label(size)} ({value:.3f})"
                  for row, size, value in cells if value > limit]
        part = f"{text}: {len(cells) - len(missed)} of {len(cells)}"
        parts.append(part + (f", missed by {', '.join(missed)}" if missed else ""))
    return "Targets on random keys met: " + "; ".join(parts) + "."


def slower(found):
    """Returns one sentence naming the cells where std::lower_bound is faster than the single
    search by more than the spread."""
    losses = [f"{label(row)} at {ratio.size_label(size)} ({bench['ratio']:.2f})"
              for row, by_size in found.items() for size, bench in sorted(by_size.items())
              if bench["ratio"] > 1 and not ratio.within_spread(bench)]
    cells = sum(len(by_size) for by_size in found.values())
    if not losses:
        return f"std::lower_bound is faster than lowerBound in none of the {cells} cells."
    return (f"std::lower_bound is faster than lowerBound in {len(losses)} of {cells} cells: "
            + "; ".join(losses) + ".")


def main():
    path, _ = ratio.command_line(sys.argv[1:], "usage: tools/bounds_table.py [RESULTS.json]",
                                 __doc__)
    context, found, groups = parse(ratio.read_input(path))
    print(f"{ratio.describe(context)}\n\nTime per key over std::lower_bound's, "
          f"lowerBound / lowerBoundEach:\n\n{table(found)}\n\n{targets(context, found)}\n\n"
          f"{slower(found)}")
    if groups:
        print("\nTime of lowerBoundEach in groups forced at every size over a loop of "
              f"lowerBound's, random keys:\n\n{groups_table(groups)}")


if __name__ == "__main__":
    ratio.run(main)
