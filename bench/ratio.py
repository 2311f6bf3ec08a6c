#!/usr/bin/env python3
"""Reads binary_search_bench's JSON output on standard input and prints where it was measured,
then, for each size, the time per search of binarySearch and of std::lower_bound, timed side by
side, and their ratio, as a Markdown table. With --benchmark_repetitions it takes the medians of
the repetitions.
"""
import json
import sys

SIDE_BY_SIDE = "BM_sideBySide"


def rows(benchmarks):
    """Returns {size: side-by-side counters}, the medians where there are repetitions."""
    found = {}
    for bench in benchmarks:
        function, _, size = bench.get("run_name", "").partition("/")
        aggregate = bench.get("aggregate_name")
        if function != SIDE_BY_SIDE or aggregate not in (None, "median"):
            continue
        if bench.get("error_occurred"):
            sys.exit(f"{sys.argv[0]}: {bench['run_name']} failed: {bench.get('error_message')}")
        if aggregate == "median" or int(size) not in found:
            found[int(size)] = bench
    return found


def load(stream):
    """Returns the context and the side-by-side rows of the benchmark JSON on `stream`; exits
    with one line on standard error when there are none."""
    text = stream.read()
    if not text.strip():
        sys.exit(f"{sys.argv[0]}: no input: expected binary_search_bench's JSON output")
    try:
        data = json.loads(text)
    except json.JSONDecodeError as error:
        sys.exit(f"{sys.argv[0]}: the input is not JSON: {error}")
    found = rows(data.get("benchmarks", [])) if isinstance(data, dict) else {}
    if not found:
        sys.exit(f"{sys.argv[0]}: no {SIDE_BY_SIDE} results in the input")
    return data.get("context", {}), found


def size_text(size):
    """Returns a byte count as KiB, MiB or GiB."""
    for unit in ("KiB", "MiB", "GiB"):
        size /= 1024
        if size < 1024 or unit == "GiB":
            return f"{size:g} {unit}"
    return ""


def caches(context):
    """Returns [(name, bytes)] for the data caches that the context lists, smallest first."""
    found = []
    for cache in context.get("caches", []):
        if cache.get("type") in ("Data", "Unified"):
            suffix = "d" if cache["type"] == "Data" else ""
            found.append((f"L{cache['level']}{suffix}", cache["size"]))
    return sorted(found, key=lambda cache: cache[1])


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
    print(describe(context))
    print()
    print(table(found))
    print(f"\nlargest ratio: {max(bench['ratio'] for bench in found.values()):.3f}")


if __name__ == "__main__":
    main()
