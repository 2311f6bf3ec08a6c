#!/usr/bin/python3
"""Reads bounds_bench's JSON output and prints where it was measured, then a Markdown table
with a row for each element type and pattern of keys and a column for each number of elements:
lowerBound's time per key over std::lower_bound's, and lowerBoundEach's, timed side by side
(as "single / batch"; in bold where std::lower_bound is faster, with the spread of the
repetitions where a ratio lies within it of 1.0, as tools/ratio.py prints them). Then one
sentence on the targets for random keys of the compiler that built it, and one on where
std::lower_bound is faster. Where the JSON has them, a last table gives lowerBoundEach's time
in groups of 8 and of 16, forced at every size, over a loop of lowerBound's.

For the static index's results (BM_index, which tools/measure.sh --index keeps apart) it prints
the index's single and batch queries over std::lower_bound's, its build time per element and
memory over the elements' own, and a sentence on each target. For the depths of the drop-in's
prefetches (BM_ahead, tools/measure.sh --ahead) it prints each depth's time over
std::ranges::lower_bound's, by the array's bytes and by its number of elements, and from which
size on prefetching pays. For StaticIndex::equalRange (BM_indexRange, tools/measure.sh --range)
it prints its time, and that of the two bounds asked apart, over one lowerBound's.

Usage: tools/bounds_table.py [RESULTS.json]   (without a file, or with -, reads standard input)

Input of any other shape gets one line on standard error, status 1 and nothing on standard
output.
"""
import collections
import sys

import ratio

# The largest size of the single search's first target column.
IN_CACHE_UP_TO = 1 << 20
# Each compiler's targets for random keys: single search up to 2^20 elements, larger, batch.
TARGETS = {"g++": (0.60, 0.90, 0.45), "clang++": (0.95, 0.95, 0.50)}


def parse(text):
    """Returns the context, {"<type>_<pattern>": {size: counters}} and the same of the groups
    ({"<type>_<lanes>": ...}, maybe empty) of bounds_bench's JSON."""
    parsed = parse_all(text)
    ratio.expect(parsed.bounds, f"no {ratio.BOUNDS} results in the input")
    return parsed.context, parsed.bounds, parsed.groups


# What bounds_bench's JSON holds: where it was measured, and the rows of each family, each
# {"<row>": {size: counters}}, maybe empty.
Parsed = collections.namedtuple("Parsed", "context bounds groups index ahead range")


def parse_all(text):
    """Returns the Parsed of bounds_bench's JSON, which holds the bounds, the index or the depths
    of prefetches."""
    context, benchmarks = ratio.load(text, "bounds_bench")
    families = {family: ratio.rows(benchmarks, family)
                for family in (ratio.BOUNDS, ratio.GROUPS, ratio.INDEX, ratio.AHEAD, ratio.RANGE)}
    for family in (ratio.BOUNDS, ratio.GROUPS, ratio.INDEX):
        for row in families[family]:
            ratio.expect(row.count("_") == 1, f"{family}/{row}: expected <type>_<variant>")
    ratio.expect(any(families[family] for family in (ratio.BOUNDS, ratio.INDEX, ratio.AHEAD,
                                                     ratio.RANGE)),
                 f"no {ratio.BOUNDS}, {ratio.INDEX}, {ratio.AHEAD} or {ratio.RANGE} results in "
                 "the input")
    return Parsed(context, families[ratio.BOUNDS], families[ratio.GROUPS], families[ratio.INDEX],
                  families[ratio.AHEAD], families[ratio.RANGE])


# The index's targets for random int32 keys, by compiler: single up to 65,536 elements and from
# 2^20, batch the same.
INDEX_TARGETS = {"g++": (0.12, 0.12, 0.10, 0.04), "clang++": (0.40, 0.12, 0.30, 0.04)}
# On ascending keys, single and batch, for every type and size.
INDEX_ASCENDING_TARGET = 1.0
SMALL_UP_TO = 65536
# Memory over the elements' own size, by element size, from 1,000 elements; build time at 2^24.
MEMORY_TARGETS = {4: 1.10, 8: 1.16}
ELEMENT_BYTES = {"int32": 4, "uint32": 4, "float": 4, "int64": 8, "uint64": 8, "double": 8}
BUILD_TARGET_NS = 2.0
BUILD_AT = 1 << 24


def index_table(index):
    """Returns the Markdown table of the index's ratios, single / batch."""
    return table(index)


def index_times(index):
    """Returns the Markdown table of ns per key on random keys: std::lower_bound, then the
    index's single and batch queries, then the same through AVX2 where they were measured."""
    rows = {row.split("_")[0]: by_size for row, by_size in index.items()
            if row.endswith("_random")}

    def cell(bench):
        times = [bench["lower_bound_ns"], bench["index_ns"], bench["index_batch_ns"]]
        if "index_avx2_ns" in bench:
            times += [bench["index_avx2_ns"], bench["index_avx2_batch_ns"]]
        return " / ".join(f"{time:.1f}" for time in times)
    return ratio.grid(rows, "ns per key \\ elements", cell)


def parse_shapes(text):
    """Returns the rows of BM_indexShapes in bounds_bench's JSON, maybe empty."""
    _, benchmarks = ratio.load(text, "bounds_bench")
    return ratio.rows(benchmarks, ratio.SHAPES)


def shapes_table(shapes):
    """Returns the Markdown table of the index's batch in each shape: ns per key, the median and
    the repetitions' standard deviation, a row for each element type and shape."""
    rows = {f"{element}, {name[:-len('_ns')]}": {size: {"time": bench[name],
                                                        "spread": bench[f"{name}_spread"]}
                                                 for size, bench in by_size.items()}
            for element, by_size in shapes.items() for name in ratio.SHAPE_COUNTERS}
    return ratio.grid(rows, "ns per key, shape \\ elements",
                      lambda cell: f"{cell['time']:.1f} ±{cell['spread']:.1f}")


def index_costs(index):
    """Returns the Markdown table of the build time per element and bytes() over the elements'
    size, a row for each element type (from its random keys' runs)."""
    rows = {row.split("_")[0]: by_size for row, by_size in index.items()
            if row.endswith("_random")}
    return ratio.grid(rows, "build ns per element, memory \\ elements",
                      lambda bench: f"{bench['build_ns_per_element']:.2f}, "
                                    f"{bench['bytes_ratio']:.3f}")


def index_targets(context, index):
    """Returns one sentence on each of the index's targets: time on random int32 keys for the
    compiler that built it, memory and build time for every type measured."""
    parts = []
    limits = INDEX_TARGETS.get(context.get("compiler", "").split(" ")[0])
    cells = index.get("int32_random", {})
    if limits is None:
        parts.append("no time targets are set for this compiler")
    else:
        kinds = [("single", "ratio", lambda size: size <= SMALL_UP_TO, limits[0], "up to 65,536"),
                 ("single", "ratio", lambda size: size >= 1 << 20, limits[1], "from 2^20"),
                 ("batch", "batch_ratio", lambda size: size <= SMALL_UP_TO, limits[2],
                  "up to 65,536"),
                 ("batch", "batch_ratio", lambda size: size >= 1 << 20, limits[3], "from 2^20")]
        for what, counter, applies, limit, where in kinds:
            sizes = [size for size in sorted(cells) if applies(size)]
            missed = [f"{ratio.size_label(size)} ({cells[size][counter]:.3f})" for size in sizes
                      if cells[size][counter] > limit]
            parts.append(f"int32 {what} ≤ {limit:.2f} {where}: {len(sizes) - len(missed)} of "
                         f"{len(sizes)}" + (f", missed at {', '.join(missed)}" if missed else ""))
    ascending = [(row, size, by_size[size]) for row, by_size in index.items()
                 if row.endswith("_ascending") for size in sorted(by_size)]
    if ascending:
        missed = [f"{row.split('_')[0]} at {ratio.size_label(size)} "
                  f"({bench['ratio']:.2f} / {bench['batch_ratio']:.2f})"
                  for row, size, bench in ascending
                  if max(bench["ratio"], bench["batch_ratio"]) > INDEX_ASCENDING_TARGET]
        parts.append(f"ascending keys, single and batch ≤ {INDEX_ASCENDING_TARGET:.2f}: "
                     f"{len(ascending) - len(missed)} of {len(ascending)}"
                     + (f", missed by {', '.join(missed)}" if missed else ""))
    for row, by_size in index.items():
        element = row.split("_")[0]
        if not row.endswith("_random") or element not in ELEMENT_BYTES:
            continue
        limit = MEMORY_TARGETS[ELEMENT_BYTES[element]]
        sizes = [size for size in sorted(by_size) if size >= 1000]
        over = [f"{ratio.size_label(size)} ({by_size[size]['bytes_ratio']:.3f})" for size in sizes
                if by_size[size]["bytes_ratio"] > limit]
        parts.append(f"{element} memory ≤ {limit:.2f}: {len(sizes) - len(over)} of {len(sizes)}"
                     + (f", over at {', '.join(over)}" if over else ""))
        if BUILD_AT in by_size:
            build = by_size[BUILD_AT]["build_ns_per_element"]
            verdict = "met" if build < BUILD_TARGET_NS else "missed"
            parts.append(f"{element} build < {BUILD_TARGET_NS:.0f} ns per element at "
                         f"{ratio.size_label(BUILD_AT)}: {verdict} ({build:.2f})")
    return "Index targets: " + "; ".join(parts) + "."


# The index's run-time choice of its block search: its time over the fastest forced form's.
CHOICE_TARGET = 1.03


def choices(index):
    """Returns the rows of `index` that timed the forced base form beside the default."""
    return {row: by_size for row, by_size in index.items()
            if all("index_base_ns" in bench for bench in by_size.values())}


def choice_ratios(bench):
    """Returns the default's time over the fastest forced form's (the base form, and AVX2 where
    it was measured), single and batch."""
    single = min(bench["index_base_ns"], bench.get("index_avx2_ns", bench["index_base_ns"]))
    batch = min(bench["index_base_batch_ns"],
                bench.get("index_avx2_batch_ns", bench["index_base_batch_ns"]))
    return bench["index_ns"] / single, bench["index_batch_ns"] / batch


def choice_table(index):
    """Returns the Markdown table of choice_ratios, single / batch, a row for each element type
    and pattern that timed the forced forms."""
    return ratio.grid({label(row): by_size for row, by_size in choices(index).items()},
                      "elements, keys \\ elements",
                      lambda bench: " / ".join(f"{value:.2f}" for value in choice_ratios(bench)))


def choice_target(index):
    """Returns one sentence on how many cells meet the choice's target, and the figures of
    those that miss."""
    cells = [(row, size, choice_ratios(bench)) for row, by_size in choices(index).items()
             for size, bench in sorted(by_size.items())]
    missed = [f"{label(row)} at {ratio.size_label(size)} ({single:.2f} / {batch:.2f})"
              for row, size, (single, batch) in cells if max(single, batch) > CHOICE_TARGET]
    own = [value for row, by_size in choices(index).items()
           for bench in by_size.values() for value in own_ratios(row, bench)]
    return (f"The default within {CHOICE_TARGET:.2f} of the fastest forced form, single and "
            f"batch: {len(cells) - len(missed)} of {len(cells)} cells"
            + (f", missed by {'; '.join(missed)}" if missed else "") +
            f". Over the form that it runs, forced (AVX2 for 8-byte elements where it was "
            f"measured, else the base form), the default took {min(own):.2f} to {max(own):.2f} "
            f"of its time.")


def own_ratios(row, bench):
    """Returns the default's time over that of the form it chooses, forced, single and batch."""
    avx2 = ELEMENT_BYTES.get(row.split("_")[0]) == 8 and "index_avx2_ns" in bench
    form = "index_avx2" if avx2 else "index_base"
    return bench["index_ns"] / bench[f"{form}_ns"], bench["index_batch_ns"] / bench[f"{form}_batch_ns"]


# The sizes of the arrays, in bytes, over which the threshold of the prefetches is measured.
MEBIBYTE = 1 << 20
AHEAD_BYTES = [mebibytes * MEBIBYTE for mebibytes in (1, 2, 4, 8, 16, 32)]
# The numbers of elements at which the depths are compared: inside the caches, and past them.
AHEAD_SIZES = (30000, 1000000, 20000000, 1 << 26)


def ahead_label(row, by_size):
    """Returns a row's name with the bytes of its element."""
    bytes_ = int(next(iter(by_size.values()))["element_bytes"])
    return f"{row}, {bytes_} B"


def ahead_by_bytes(ahead):
    """Returns {row label: {bytes: counters}} of the runs over 1 to 32 MiB of elements."""
    return {ahead_label(row, by_size): {size * int(bench["element_bytes"]): bench
                                        for size, bench in by_size.items()
                                        if size * int(bench["element_bytes"]) in AHEAD_BYTES}
            for row, by_size in ahead.items()}


def depth_cell(bench, depths, spreads=False):
    """Returns the ratios of `depths` over std's, the fastest in bold, each with its spread
    where `spreads`."""
    ratios = [bench[f"ahead{depth}_ratio"] for depth in depths]
    texts = [f"**{value:.2f}**" if value == min(ratios) else f"{value:.2f}" for value in ratios]
    if spreads:
        texts = [f"{text} ±{bench[f'ahead{depth}_ratio_spread']:.2f}"
                 for text, depth in zip(texts, depths)]
    return " / ".join(texts)


# The bytes of elements past which the bounds ask for the next step's (kAheadAboveBytes), and
# the targets of what they run: over std::ranges::lower_bound's time, at most AHEAD_FAR_TARGET
# at AHEAD_FAR_SIZES elements and AHEAD_TARGET at every size.
AHEAD_ABOVE_BYTES = 2 * MEBIBYTE
AHEAD_FAR_SIZES = (20000000, 1 << 26)
AHEAD_FAR_TARGET = 0.85
AHEAD_TARGET = 1.0


def chosen_ratio(size, bench):
    """Returns the ratio of the depth that the bounds run over `size` elements."""
    ahead = size * int(bench["element_bytes"]) > AHEAD_ABOVE_BYTES
    return bench["ahead1_ratio" if ahead else "ahead0_ratio"]


def ahead_targets(ahead):
    """Returns one sentence on how many cells of the depth that the bounds run meet each target,
    and the figures of those that miss."""
    parts = []
    for text, applies, limit in (
            (f"≤ {AHEAD_FAR_TARGET:.2f} at 20,000,000 and 2^26 elements",
             lambda size: size in AHEAD_FAR_SIZES, AHEAD_FAR_TARGET),
            (f"≤ {AHEAD_TARGET:.2f} at every size", lambda size: True, AHEAD_TARGET)):
        cells = [(row, size, chosen_ratio(size, bench)) for row, by_size in ahead.items()
                 for size, bench in sorted(by_size.items()) if applies(size)]
        missed = [f"{row} at {ratio.size_label(size)} ({value:.2f})"
                  for row, size, value in cells if value > limit]
        parts.append(f"{text}: {len(cells) - len(missed)} of {len(cells)}"
                     + (f", missed by {', '.join(missed)}" if missed else ""))
    return ("What the bounds run (one step ahead past 2 MiB, none up to it) against "
            "std::ranges::lower_bound: " + "; ".join(parts) + ".")


def prefetch_pays(bench):
    """Whether one step ahead is faster than none by more than both ratios' spreads."""
    return (bench["ahead1_ratio"] + bench["ahead1_ratio_spread"] <
            bench["ahead0_ratio"] - bench["ahead0_ratio_spread"])


def ahead_threshold(ahead):
    """Returns one sentence naming, for each row, the smallest array, in MiB, from which one step
    ahead is faster than none by more than the spread at every larger size measured."""
    parts = []
    for row, by_size in ahead.items():
        first = None
        for size, bench in sorted(by_size.items(), reverse=True):
            if not prefetch_pays(bench):
                break
            first = size * int(bench["element_bytes"])
        parts.append(f"{row} " + ("at no size measured" if first is None
                                  else f"from {first / MEBIBYTE:.3g} MiB"))
    return ("One step ahead is faster than none by more than the spread, at that size and every "
            "larger one: " + "; ".join(parts) + ".")


def ahead_text(ahead):
    """Returns what the tables show of the depths of prefetches: both tables, the sentence on
    where prefetching pays and the one on the targets."""
    by_bytes = ratio.grid(ahead_by_bytes(ahead), "element \\ bytes",
                          lambda bench: depth_cell(bench, (0, 1), spreads=True),
                          lambda size: f"{size / MEBIBYTE:g} MiB")
    by_size = ratio.grid({ahead_label(row, by_size): {size: bench
                                                      for size, bench in by_size.items()
                                                      if size in AHEAD_SIZES}
                          for row, by_size in ahead.items()},
                         "element \\ elements", lambda bench: depth_cell(bench, ratio.AHEAD_DEPTHS))
    return ("The bounds' loop asking for the elements 0 / 1 steps ahead, time per key over "
            "std::ranges::lower_bound's, random keys, by the array's size in bytes (the fastest "
            f"in bold, ±the spread of the repetitions):\n\n{by_bytes}\n\n"
            f"{ahead_threshold(ahead)}\n\nThe same 0 / 1 / 2 / 3 steps ahead, by the number of "
            f"elements:\n\n{by_size}\n\n{ahead_targets(ahead)}")


# equalRange's target: at most this many times one lowerBound's time, from RANGE_FROM elements.
RANGE_TARGET = 1.3
RANGE_FROM = 1 << 20


def range_text(ranges):
    """Returns the table of StaticIndex::equalRange and of the two bounds asked apart, each over
    one lowerBound's time, and the sentence on equalRange's target."""
    table = ratio.grid(ranges, "element \\ elements",
                       lambda bench: f"{ratio.ratio_cell(bench)} / "
                                     f"{ratio.ratio_cell(bench, 'bounds_ratio')}")
    cells = [(row, size, bench["ratio"]) for row, by_size in ranges.items()
             for size, bench in sorted(by_size.items()) if size >= RANGE_FROM]
    missed = [f"{row} at {ratio.size_label(size)} ({value:.2f})"
              for row, size, value in cells if value > RANGE_TARGET]
    return ("StaticIndex::equalRange, and lowerBound and upperBound asked one after the other, "
            "time per key over one lowerBound's, random keys:\n\n"
            f"{table}\n\nequalRange ≤ {RANGE_TARGET:.2f} of lowerBound from "
            f"{ratio.size_label(RANGE_FROM)} elements: {len(cells) - len(missed)} of {len(cells)}"
            + (f", missed by {', '.join(missed)}" if missed else "") + ".")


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


def is_find(found):
    """Returns true for the rows of binarySearch against std::binary_search (<type>find_...),
    which tools/measure.sh --find keeps apart."""
    return all(row.split("_")[0].endswith("find") for row in found)


def names(found):
    """Returns the standard search, the single search and the batch that `found` times."""
    if is_find(found):
        return "std::binary_search", "binarySearch", "binarySearchEach"
    return "std::lower_bound", "lowerBound", "lowerBoundEach"


# binarySearch's target under both compilers: no slower than std::binary_search at any size.
FIND_TARGET = 1.0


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
    if is_find(found):
        kinds = [(f"single ≤ {FIND_TARGET:.2f} at every size", "ratio", lambda size: True,
                  FIND_TARGET)]
    else:
        kinds = [(f"single ≤ {small:.2f} up to {ratio.size_label(IN_CACHE_UP_TO)} elements",
                  "ratio", lambda size: size <= IN_CACHE_UP_TO, small),
                 (f"single ≤ {large:.2f} above", "ratio", lambda size: size > IN_CACHE_UP_TO,
                  large),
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
    """Returns one sentence naming the cells where the standard search is faster than the
    single search by more than the spread."""
    standard, single, _ = names(found)
    losses = [f"{label(row)} at {ratio.size_label(size)} ({bench['ratio']:.2f})"
              for row, by_size in found.items() for size, bench in sorted(by_size.items())
              if bench["ratio"] > 1 and not ratio.within_spread(bench)]
    cells = sum(len(by_size) for by_size in found.values())
    if not losses:
        return f"{standard} is faster than {single} in none of the {cells} cells."
    return (f"{standard} is faster than {single} in {len(losses)} of {cells} cells: "
            + "; ".join(losses) + ".")


def main():
    path, _ = ratio.command_line(sys.argv[1:], "usage: tools/bounds_table.py [RESULTS.json]",
                                 __doc__)
    text = ratio.read_input(path)
    context, found, groups, index, ahead, ranges = parse_all(text)
    print(ratio.describe(context))
    if ahead:
        print(f"\n{ahead_text(ahead)}")
    if ranges:
        print(f"\n{range_text(ranges)}")
    if found:
        standard, single, batch = names(found)
        print(f"\nTime per key over {standard}'s, {single} / {batch}:\n\n"
              f"{table(found)}\n\n{targets(context, found)}\n\n{slower(found)}")
    if index:
        print(f"\nTime per key over std::lower_bound's, StaticIndex::lowerBound / "
              f"lowerBoundEach:\n\n{index_table(index)}\n\nNanoseconds per key, random keys: "
              f"std::lower_bound / lowerBound / lowerBoundEach, then both through "
              f"BlockSearch::kAvx2 where the processor has AVX2:\n\n{index_times(index)}\n\n"
              f"The index's build, in ns per "
              f"element, and bytes() over the elements' own size:\n\n{index_costs(index)}\n\n"
              f"{index_targets(context, index)}")
    if choices(index):
        print("\nThe index's default block search, chosen at run time, over the fastest form "
              f"forced, single / batch:\n\n{choice_table(index)}\n\n{choice_target(index)}")
    shapes = parse_shapes(text)
    if shapes:
        print("\nStaticIndex::lowerBoundEach in each shape of its batch, random keys, ns per key "
              f"(median ±standard deviation):\n\n{shapes_table(shapes)}")
    if groups:
        print("\nTime of lowerBoundEach in groups forced at every size over a loop of "
              f"lowerBound's, random keys:\n\n{groups_table(groups)}")


if __name__ == "__main__":
    ratio.run(main)
