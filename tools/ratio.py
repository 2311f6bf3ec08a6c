#!/usr/bin/python3
"""Reads binary_search_bench's JSON output and prints where it was measured, then two Markdown
tables with a row for each pattern of keys and a column for each number of elements: the ratio
of binarySearch's time per search to std::lower_bound's, timed side by side (in bold where
std::lower_bound is faster), and the two times. With --benchmark_repetitions it takes the
medians of the repetitions' times, and every ratio is the ratio of two medians, so that each
cell divides the times printed beside it. Where the repetitions' spread is known (their
standard deviation), a ratio that lies within it of 1.0 is printed with it, as "1.03 ±0.05",
and is not counted as faster or slower.

Usage: tools/ratio.py [RESULTS.json]   (without a file, or with -, reads standard input)

Input of any other shape gets one line on standard error, status 1 and nothing on standard
output.
"""
import json
import math
import os
import signal
import sys

SIDE_BY_SIDE = "BM_sideBySide"
PREFETCH = "BM_prefetch"
BOUNDS = "BM_bounds"  # bounds_bench's, which tools/bounds_table.py reads
GROUPS = "BM_groups"
INDEX = "BM_index"
SHAPES = "BM_indexShapes"
AHEAD = "BM_ahead"
RANGE = "BM_indexRange"
# The depths of prefetches that BM_ahead times, in steps ahead of the one compared.
AHEAD_DEPTHS = (0, 1, 2, 3)
# The shapes of the index's batch that BM_indexShapes times, in the order its tables show them.
SHAPE_COUNTERS = ("apart16_ns", "interleaved4_ns", "interleaved8_ns", "interleaved16_ns",
                  "interleaved32_ns")
COUNTERS = ("binarySearch_ns", "lower_bound_ns", "ratio")
# Counters that newer results carry: the batch search, and the two forms of the single search.
BATCH_COUNTERS = ("batch_ns", "batch_ratio")
PREFETCH_COUNTERS = ("plain_ns", "prefetching_ns", "ratio")
BOUNDS_COUNTERS = ("lowerBound_ns", "lower_bound_ns", "batch_ns", "ratio", "batch_ratio")
FAMILY_COUNTERS = {SIDE_BY_SIDE: COUNTERS, PREFETCH: PREFETCH_COUNTERS, BOUNDS: BOUNDS_COUNTERS,
                   GROUPS: ("single_ns", "groups_ns", "ratio"),
                   INDEX: ("lower_bound_ns", "index_ns", "index_batch_ns", "ratio", "batch_ratio",
                           "build_ns_per_element", "bytes_ratio"),
                   SHAPES: SHAPE_COUNTERS,
                   RANGE: ("lowerBound_ns", "equalRange_ns", "bounds_ns"),
                   AHEAD: ("lower_bound_ns", "element_bytes",
                           *(f"ahead{depth}_ns" for depth in AHEAD_DEPTHS))}
# How the tables name the benchmark's patterns of keys; any other is named as it stands.
PATTERNS = {
    "random": "random keys, half present",
    "present": "random keys, all present",
    "duplicates": "runs of 16 equal values, half present",
    "ascending": "keys in ascending order, half present",
    "hot_window": "keys from a window of 1,024 elements, half present",
}


# The tables' corner: rows are patterns of keys, columns numbers of elements.
HEADING = "keys \\ elements"


class BadInput(Exception):
    """The input is not binary_search_bench's JSON output; the message says why."""


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def expect(condition, message):
    if not condition:
        raise BadInput(message)


def check_counters(run_name, bench, counters):
    for counter in counters:
        value = bench.get(counter)
        expect(is_number(value), f"{run_name}: no number {counter}")
        expect(math.isfinite(value) and value > 0,
               f"{run_name}: {counter} is {value}, not a positive number")


def parse_runs(text, types, fields, tool, check=lambda run, where: None):
    """Returns the context (compiler, flags, processor) and the runs of `tool`'s JSON lines in
    `text`: each an object of one of `types`, with a positive number of elements and positive
    `fields`, all from one compiler and machine, checked further by `check(run, where)`."""
    runs = []
    context = {}
    for number, line in enumerate(text.splitlines(), 1):
        if not line.strip():
            continue
        where = f"line {number}"
        try:
            run = json.loads(line)
        except ValueError:
            raise BadInput(f"{where} is not JSON") from None
        expect(isinstance(run, dict), f"{where} is not a JSON object")
        expect(run.get("type") in types, f"{where}: no type " + " or ".join(types))
        check(run, where)
        elements = run.get("elements")
        expect(isinstance(elements, int) and not isinstance(elements, bool) and elements > 0,
               f"{where}: no positive number of elements")
        check_counters(where, run, fields)
        compiler = {key: run.get(key) for key in ("compiler", "compiler_flags", "processor")}
        expect(not context or compiler == context, f"{where} comes from another compiler or machine")
        context = compiler
        runs.append(run)
    expect(runs, f"no runs of {tool} in the input")
    return context, runs


# Each ratio that the tables print: the counter it is named by, and the two times it divides.
RATIOS = {SIDE_BY_SIDE: {"ratio": ("binarySearch_ns", "lower_bound_ns"),
                         "batch_ratio": ("batch_ns", "lower_bound_ns")},
          PREFETCH: {"ratio": ("prefetching_ns", "plain_ns")},
          BOUNDS: {"ratio": ("lowerBound_ns", "lower_bound_ns"),
                   "batch_ratio": ("batch_ns", "lower_bound_ns")},
          GROUPS: {"ratio": ("groups_ns", "single_ns")},
          INDEX: {"ratio": ("index_ns", "lower_bound_ns"),
                  "batch_ratio": ("index_batch_ns", "lower_bound_ns")},
          SHAPES: {},
          RANGE: {"ratio": ("equalRange_ns", "lowerBound_ns"),
                  "bounds_ratio": ("bounds_ns", "lowerBound_ns")},
          AHEAD: {f"ahead{depth}_ratio": (f"ahead{depth}_ns", "lower_bound_ns")
                  for depth in AHEAD_DEPTHS}}


def derive(bench, spread, family):
    """Returns the counters of the median `bench` with each ratio recomputed from its two median
    times, and, from the repetitions' standard deviations `spread` (or None), each ratio's
    spread as "<ratio>_spread" (0 where unknown)."""
    counters = dict(bench)
    for name, (numerator, denominator) in RATIOS[family].items():
        if numerator in counters:
            counters[name] = counters[numerator] / counters[denominator]
            deviation = (spread or {}).get(name)
            counters[f"{name}_spread"] = deviation if is_number(deviation) else 0.0
    if family == SHAPES:
        # Times compared with each other rather than with a baseline keep their own spreads.
        for name in SHAPE_COUNTERS:
            deviation = (spread or {}).get(name)
            counters[f"{name}_spread"] = deviation if is_number(deviation) else 0.0
    return counters


def rows(benchmarks, family=SIDE_BY_SIDE):
    """Returns {pattern: {size: counters}} of the benchmarks of `family`, the medians where there
    are repetitions (see derive), in the order the patterns come (the prefetch benchmark has one
    pattern, "random")."""
    expect(isinstance(benchmarks, list), '"benchmarks" is not a list')
    found = {}
    spreads = {}
    for bench in benchmarks:
        expect(isinstance(bench, dict), 'an entry of "benchmarks" is not an object')
        run_name = bench.get("run_name")
        expect(isinstance(run_name, str), f"a benchmark has no run_name string: {bench!r:.80}")
        aggregate = bench.get("aggregate_name")
        if run_name.split("/")[0] == family and aggregate == "stddev":
            spreads[run_name] = bench
        if run_name.split("/")[0] != family or aggregate not in (None, "median"):
            continue
        if bench.get("error_occurred"):
            raise BadInput(f"{run_name} failed: {bench.get('error_message')}")
        parts = run_name.split("/")
        if family == PREFETCH:
            parts.insert(1, "random")
        expect(len(parts) == 3 and parts[1], f"{run_name}: expected {family}/<pattern>/<size>")
        expect(parts[2].isdigit(), f"{run_name}: the size is not a number")
        check_counters(run_name, bench, FAMILY_COUNTERS[family])
        if family == SIDE_BY_SIDE and "batch_ns" in bench:
            check_counters(run_name, bench, BATCH_COUNTERS)
        sizes = found.setdefault(parts[1], {})
        if aggregate == "median" or int(parts[2]) not in sizes:
            sizes[int(parts[2])] = bench
    return {pattern: {size: derive(bench, spreads.get(bench["run_name"]), family)
                      for size, bench in by_size.items()}
            for pattern, by_size in found.items()}


def caches(context):
    """Returns [(name, bytes)] for the data caches that the context lists, smallest first."""
    found = []
    for cache in context.get("caches", []):
        if cache.get("type") in ("Data", "Unified"):
            suffix = "d" if cache["type"] == "Data" else ""
            found.append((f"L{cache['level']}{suffix}", cache["size"]))
    return sorted(found, key=lambda cache: cache[1])


def check_context(context):
    expect(isinstance(context, dict), '"context" is not an object')
    cache_list = context.get("caches", [])
    expect(isinstance(cache_list, list), '"caches" is not a list')
    for cache in cache_list:
        expect(isinstance(cache, dict) and isinstance(cache.get("type"), str)
               and is_number(cache.get("level")) and is_number(cache.get("size")),
               "a cache is not an object with a type, a level and a size")
    for key in ("compiler", "compiler_flags", "processor"):
        expect(isinstance(context.get(key, ""), str), f"the context's {key} is not a string")


def load(text, bench="binary_search_bench"):
    """Returns the context and the list of benchmarks of the JSON output `text` of `bench`;
    raises BadInput when it is of another shape."""
    expect(text.strip(), f"no input: expected {bench}'s JSON output")
    try:
        data = json.loads(text, parse_constant=reject_constant)
    except json.JSONDecodeError as error:
        raise BadInput(f"the input is not JSON: {error}") from None
    except RecursionError:
        raise BadInput("the input nests too deeply to be benchmark results") from None
    expect(isinstance(data, dict), "the input is not a JSON object")
    expect("benchmarks" in data, 'the input has no "benchmarks"')
    context = data.get("context", {})
    check_context(context)
    return context, data["benchmarks"]


def parse(text):
    """Returns the context and the side-by-side rows of the benchmark JSON `text`; raises
    BadInput when it has none or is of another shape."""
    context, benchmarks = load(text)
    found = rows(benchmarks)
    expect(found, f"no {SIDE_BY_SIDE} results in the input")
    prefetch = rows(benchmarks, PREFETCH)
    if prefetch:
        found[PREFETCH] = prefetch["random"]
    return context, found


def reject_constant(name):
    """NaN and Infinity are not JSON, though Python's reader takes them."""
    raise BadInput(f"the input holds {name}, which is not a number")


class UsageError(Exception):
    """The command line is not one the tool takes; the message says why."""


def command_line(arguments, usage, doc, outputs=0):
    """Returns (input path or None for standard input, [output paths]) from `arguments`: at most
    one input and exactly `outputs` paths after -o. Prints `doc` and exits on -h or --help."""
    if any(argument in ("-h", "--help") for argument in arguments):
        print(doc.strip())
        sys.exit(0)
    inputs, written = [], []
    words = iter(arguments)
    for word in words:
        if word in ("-o", "--output"):
            written.append(next(words, None))
            if written[-1] is None:
                raise UsageError(f"{word} needs a file name; {usage}")
        elif word.startswith("-") and word != "-":
            raise UsageError(f"unknown option {word}; {usage}")
        else:
            inputs.append(word)
    if len(inputs) > 1 or len(written) != outputs:
        raise UsageError(usage)
    return (None if not inputs or inputs[0] == "-" else inputs[0]), written


def read_input(path):
    """Returns the text of the file `path`, or of standard input when it is None. Refuses a
    terminal, where the tool would wait for input that nobody types."""
    if path is None:
        if sys.stdin.isatty():
            raise UsageError("reads the benchmark's JSON from a file argument or standard "
                             "input, which is a terminal; see --help")
        return sys.stdin.read()
    with open(path, encoding="utf-8") as stream:
        return stream.read()


def run(main):
    """Runs `main`, turning bad input, a bad command line and a missing file into one line on
    standard error and status 1, and a closed pipe into a quiet end, as coreutils do."""
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    try:
        main()
    except (BadInput, UsageError, OSError, UnicodeDecodeError) as error:
        sys.exit(f"{os.path.basename(sys.argv[0])}: {error}")


def size_text(size):
    """Returns a byte count as KiB, MiB or GiB."""
    for unit in ("KiB", "MiB", "GiB"):
        size /= 1024
        if size < 1024 or unit == "GiB":
            return f"{size:g} {unit}"
    return ""


def describe(context):
    """Returns one sentence on the build and the machine that the results come from."""
    compiler = context.get("compiler", "an unrecorded compiler")
    flags = context.get("compiler_flags")
    build = f"{compiler} ({flags})" if flags else compiler
    machine = context.get("processor", "an unrecorded processor")
    cpus = context.get("num_cpus")
    mhz = context.get("mhz_per_cpu")
    if cpus and mhz:
        machine += f", {cpus} CPUs at {mhz} MHz"
    cache_list = ", ".join(f"{name} {size_text(size)}" for name, size in caches(context))
    if cache_list:
        machine += f"; caches {cache_list}"
    return f"Measured with {build} on {machine}."


def sizes_of(found):
    """Returns every size that `found` measures, smallest first."""
    return sorted({size for by_size in found.values() for size in by_size})


def size_label(size):
    """Returns a number of elements as a column heads it: 1,000 or 2^22."""
    if size >= 1 << 20 and size & (size - 1) == 0:
        return f"2^{size.bit_length() - 1}"
    return f"{size:,}"


def grid(found, heading, cell, label=size_label):
    """Returns a Markdown table with a row for each pattern and a column for each size (headed
    by `label(size)`), each cell `cell(counters)`, or a dash where a size was not measured."""
    sizes = sizes_of(found)
    lines = [f"| {heading} | " + " | ".join(label(size) for size in sizes) + " |",
             "|---|" + "---:|" * len(sizes)]
    for pattern, by_size in found.items():
        cells = [cell(by_size[size]) if size in by_size else "-" for size in sizes]
        lines.append(f"| {PATTERNS.get(pattern, pattern)} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def within_spread(bench, counter="ratio"):
    """Whether the ratio `counter` lies within its spread of 1.0, so that neither side is faster
    by more than the repetitions vary."""
    return abs(bench[counter] - 1) <= bench.get(f"{counter}_spread", 0)


def ratio_cell(bench, counter="ratio"):
    """Returns a ratio as a cell: in bold where it is above 1.0 by more than its spread, with
    its spread where it lies within that of 1.0."""
    text = f"{bench[counter]:.2f}"
    if within_spread(bench, counter):
        spread = bench.get(f"{counter}_spread", 0)
        return f"{text} ±{spread:.2f}" if spread else text
    return f"**{text}**" if bench[counter] > 1 else text


def searches(found):
    """Returns the side-by-side rows of `found`, without the prefetch benchmark's."""
    return {pattern: by_size for pattern, by_size in found.items() if pattern != PREFETCH}


def table(found):
    """Returns the Markdown table of the ratios: binarySearch's time over std::lower_bound's."""
    return grid(searches(found), HEADING, ratio_cell)


def has_batch(found):
    return all("batch_ns" in bench for by_size in searches(found).values()
               for bench in by_size.values())


def batch_table(found):
    """Returns the Markdown table of binarySearchEach's time per key over std::lower_bound's,
    with both times: ratio (batch ns / std::lower_bound ns)."""
    return grid(searches(found), HEADING, lambda bench: f"{ratio_cell(bench, 'batch_ratio')} "
                f"({bench['batch_ns']:.1f} / {bench['lower_bound_ns']:.1f})")


def prefetch_table(found):
    """Returns the Markdown table of the single search's forms on random keys, a row for each
    number of elements: both times and their ratio (in bold where prefetching is slower)."""
    by_size = found[PREFETCH]
    lines = ["| elements | bytes | with prefetches, ns | without, ns | ratio |",
             "|---:|---:|---:|---:|---:|"]
    for size in sorted(by_size):
        bench = by_size[size]
        lines.append(f"| {size_label(size)} | {size_text(size * 4)} | "
                     f"{bench['prefetching_ns']:.1f} | {bench['plain_ns']:.1f} | "
                     f"{ratio_cell(bench)} |")
    return "\n".join(lines)


def times(found):
    """Returns the Markdown table of both times per search, in nanoseconds."""
    return grid(searches(found), HEADING,
                lambda bench: f"{bench['binarySearch_ns']:.1f} / {bench['lower_bound_ns']:.1f}")


def cells_where(found, keep):
    """Returns (count, text) of the side-by-side cells where `keep(bench)` holds, listed by
    pattern with their ratios."""
    listed, count = [], 0
    for pattern, by_size in searches(found).items():
        sizes = [f"{size_label(size)} ({ratio_cell(bench).strip('*')})"
                 for size, bench in sorted(by_size.items()) if keep(bench)]
        count += len(sizes)
        if sizes:
            listed.append(f"{PATTERNS.get(pattern, pattern)} at " + ", ".join(sizes))
    return count, "; ".join(listed)


def slower(found):
    """Returns one sentence naming every cell where std::lower_bound is faster by more than the
    spread, and one naming the cells within the spread of 1.0, where there are any."""
    cells = sum(len(by_size) for by_size in searches(found).values())
    count, losses = cells_where(found, lambda bench: bench["ratio"] > 1 and not within_spread(bench))
    even, ties = cells_where(found, within_spread)
    if count:
        sentence = f"std::lower_bound is faster in {count} of {cells} cells: {losses}."
    else:
        sentence = f"std::lower_bound is faster in none of the {cells} cells."
    if even:
        sentence += f" Within the spread of the repetitions in {even}: {ties}."
    return sentence


def largest(found):
    """Returns the largest ratio with its pattern and size."""
    return max((bench["ratio"], pattern, size)
               for pattern, by_size in searches(found).items() for size, bench in by_size.items())


def main():
    path, _ = command_line(sys.argv[1:], "usage: tools/ratio.py [RESULTS.json]", __doc__)
    context, found = parse(read_input(path))
    ratio, pattern, size = largest(found)
    print(f"{describe(context)}\n\nTime of binarySearch over time of std::lower_bound:\n\n"
          f"{table(found)}\n\n{slower(found)}\n\n"
          "Time per search in ns, binarySearch / std::lower_bound:\n\n"
          f"{times(found)}\n\nlargest ratio: {ratio:.2f} ({PATTERNS.get(pattern, pattern)}, "
          f"{size_label(size)} elements)")
    if has_batch(found):
        print("\nTime per key of binarySearchEach over std::lower_bound's (ns / ns):\n\n"
              f"{batch_table(found)}")
    if PREFETCH in found:
        print("\nThe single search on random keys, with and without prefetches:\n\n"
              f"{prefetch_table(found)}")


if __name__ == "__main__":
    run(main)
