#!/usr/bin/python3
"""Reads binary_search_bench's JSON output on standard input and prints where it was measured,
then, for each size, the time per search of binarySearch and of std::lower_bound, timed side by
side, and their ratio, as a Markdown table. With --benchmark_repetitions it takes the medians of
the repetitions.

Input of any other shape gets one line on standard error, status 1 and nothing on standard
output.
"""
import json
import sys

SIDE_BY_SIDE = "BM_sideBySide"
COUNTERS = ("binarySearch_ns", "lower_bound_ns", "ratio")


class BadInput(Exception):
    """The input is not binary_search_bench's JSON output; the message says why."""


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def expect(condition, message):
    if not condition:
        raise BadInput(message)


def rows(benchmarks):
    """Returns {size: side-by-side counters}, the medians where there are repetitions."""
    expect(isinstance(benchmarks, list), '"benchmarks" is not a list')
    found = {}
    for bench in benchmarks:
        expect(isinstance(bench, dict), 'an entry of "benchmarks" is not an object')
        run_name = bench.get("run_name")
        expect(isinstance(run_name, str), f"a benchmark has no run_name string: {bench!r:.80}")
        function, _, size_text = run_name.partition("/")
        aggregate = bench.get("aggregate_name")
        if function != SIDE_BY_SIDE or aggregate not in (None, "median"):
            continue
        if bench.get("error_occurred"):
            raise BadInput(f"{run_name} failed: {bench.get('error_message')}")
        expect(size_text.isdigit(), f"{run_name}: the size is not a number")
        for counter in COUNTERS:
            expect(is_number(bench.get(counter)), f"{run_name}: no number {counter}")
        size = int(size_text)
        if aggregate == "median" or size not in found:
            found[size] = bench
    return found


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


def parse(text):
    """Returns the context and the side-by-side rows of the benchmark JSON `text`; raises
    BadInput when it has none or is of another shape."""
    expect(text.strip(), "no input: expected binary_search_bench's JSON output")
    try:
        data = json.loads(text)
    except json.JSONDecodeError as error:
        raise BadInput(f"the input is not JSON: {error}") from None
    expect(isinstance(data, dict), "the input is not a JSON object")
    expect("benchmarks" in data, 'the input has no "benchmarks"')
    context = data.get("context", {})
    check_context(context)
    found = rows(data["benchmarks"])
    expect(found, f"no {SIDE_BY_SIDE} results in the input")
    return context, found


def load(stream):
    """Returns parse() of `stream`'s text; on bad input, exits with one line on standard
    error."""
    try:
        return parse(stream.read())
    except BadInput as error:
        sys.exit(f"{sys.argv[0]}: {error}")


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


def table(found):
    """Returns the Markdown table of the side-by-side rows."""
    lines = ["| elements | binarySearch (ns) | std::lower_bound (ns) | ratio |",
             "|---:|---:|---:|---:|"]
    for size, bench in sorted(found.items()):
        lines.append(f"| {size} | {bench['binarySearch_ns']:.1f} | "
                     f"{bench['lower_bound_ns']:.1f} | {bench['ratio']:.3f} |")
    return "\n".join(lines)


def main():
    context, found = load(sys.stdin)
    largest = max(bench["ratio"] for bench in found.values())
    print(f"{describe(context)}\n\n{table(found)}\n\nlargest ratio: {largest:.3f}")


if __name__ == "__main__":
    main()
