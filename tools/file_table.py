#!/usr/bin/python3
"""Reads the JSON lines of bench/index_file's runs (as tools/measure_file.sh writes them) and
prints where they were measured, then two Markdown tables with a row for each element type and
number of elements: the time to write the file and to open it, mapped, as a StaticIndexView in
each mode (medians of the runs, the slowest run in brackets), and the view's queries beside the index's
own (ns per key, medians), with the view's time over the index's and the index's own spread
between runs (its slowest run over its fastest). Last, one sentence on the targets.

Usage: tools/file_table.py [RUNS.jsonl]   (without a file, or with -, reads standard input)

Input of any other shape gets one line on standard error, status 1 and nothing on standard
output.
"""
import statistics
import sys

import ratio

FIELDS = ("write_gb_s", "open_header_us", "checksum_gb_s", "full_gb_s", "index_ns", "view_ns",
          "index_batch_ns", "view_batch_ns")
TYPES = ("int32", "uint64")
# The targets: at 2^24 elements the index writes its file at 1 GB/s or more, and a view opens
# in under 1 ms without the checksum and checks it at 5 GB/s or more.
TARGET_ELEMENTS = 1 << 24
WRITE_TARGET_GB_S = 1.0
HEADER_TARGET_US = 1000.0
CHECKSUM_TARGET_GB_S = 5.0


def parse(text):
    """Returns the context of the runs and {(type, elements): [run, ...]}, in order."""
    context, found = ratio.parse_runs(text, TYPES, FIELDS, "index_file")
    runs = {}
    for run in found:
        runs.setdefault((run["type"], run["elements"]), []).append(run)
    return context, dict(sorted(runs.items()))


def median(found, field):
    return statistics.median(run[field] for run in found)


def spread(found, field):
    """Returns the slowest run's `field` over the fastest's."""
    return max(run[field] for run in found) / min(run[field] for run in found)


def open_table(runs):
    """Returns the table of the writing in GB/s and the openings: header alone in µs, checksum
    and full in GB/s."""
    lines = ["| elements | file, MiB | write, GB/s | header only, µs | checksum, GB/s | "
             "full, GB/s |",
             "|---|---:|---:|---:|---:|---:|"]
    for (element, size), found in runs.items():
        mebibytes = found[0].get("file_bytes", 0) / (1 << 20)
        lines.append(
            f"| {element}, {ratio.size_label(size)} | {mebibytes:.1f} | "
            f"{median(found, 'write_gb_s'):.2f} ({min(r['write_gb_s'] for r in found):.2f}) | "
            f"{median(found, 'open_header_us'):.2f} ({max(r['open_header_us'] for r in found):.2f})"
            f" | {median(found, 'checksum_gb_s'):.2f} ({min(r['checksum_gb_s'] for r in found):.2f})"
            f" | {median(found, 'full_gb_s'):.2f} ({min(r['full_gb_s'] for r in found):.2f}) |")
    return "\n".join(lines)


def query_table(runs):
    """Returns the table of the queries: index and view, single and batch, the view over the
    index, and the index's own spread between runs."""
    lines = ["| elements | index | view | view / index | index's spread |",
             "|---|---:|---:|---:|---:|"]
    for (element, size), found in runs.items():
        lines.append(
            f"| {element}, {ratio.size_label(size)} "
            f"| {median(found, 'index_ns'):.1f} / {median(found, 'index_batch_ns'):.1f} "
            f"| {median(found, 'view_ns'):.1f} / {median(found, 'view_batch_ns'):.1f} "
            f"| {median(found, 'view_ns') / median(found, 'index_ns'):.2f} / "
            f"{median(found, 'view_batch_ns') / median(found, 'index_batch_ns'):.2f} "
            f"| {spread(found, 'index_ns'):.2f} / {spread(found, 'index_batch_ns'):.2f} |")
    return "\n".join(lines)


def within(found, kind):
    """Returns whether the view's median time lies within the index's spread of the index's."""
    ratio_ = median(found, f"view{kind}_ns") / median(found, f"index{kind}_ns")
    return abs(ratio_ - 1) <= spread(found, f"index{kind}_ns") - 1


def targets(runs):
    """Returns one sentence on the targets."""
    parts = []
    large = [found for (_, size), found in runs.items() if size == TARGET_ELEMENTS]
    if large:
        slowest = max(run["open_header_us"] for found in large for run in found)
        checksum = min(run["checksum_gb_s"] for found in large for run in found)
        write = min(run["write_gb_s"] for found in large for run in found)
        parts.append(f"at 2^24 elements the index writes its file at {write:.2f} GB/s or more "
                     f"(target {WRITE_TARGET_GB_S:.2f}), the header alone opens in at most "
                     f"{slowest:.2f} µs "
                     f"(target under {HEADER_TARGET_US:.0f} µs) and the checksum runs at "
                     f"{checksum:.2f} GB/s or more (target {CHECKSUM_TARGET_GB_S:.2f})")
    single = sum(within(found, "") for found in runs.values())
    batch = sum(within(found, "_batch") for found in runs.values())
    parts.append(f"the view's median lies within the index's own spread of the index's in "
                 f"{single} of {len(runs)} cells for single queries and {batch} of {len(runs)} "
                 f"for batches")
    return "Targets: " + "; ".join(parts) + "."


def main():
    path, _ = ratio.command_line(sys.argv[1:], "usage: tools/file_table.py [RUNS.jsonl]", __doc__)
    context, runs = parse(ratio.read_input(path))
    count = len(next(iter(runs.values())))
    print(f"{context['compiler']} ({context['compiler_flags']}), {context['processor']}; "
          f"{count} fresh processes a cell.")
    print(f"\nWriting the file, and opening it mapped as a view, median (slowest run):\n\n"
          f"{open_table(runs)}\n\n"
          f"Queries, ns per key, single / batch (2^20 random keys, medians):\n\n"
          f"{query_table(runs)}\n\n{targets(runs)}")


if __name__ == "__main__":
    ratio.run(main)
