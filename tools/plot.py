#!/usr/bin/python3
"""Reads binary_search_bench's JSON output on standard input and draws it into the SVG file
named by the one argument: above, the time per search of binarySearch and std::lower_bound,
timed side by side, against the number of elements; below, their ratio. The cache sizes of the
measuring machine are marked on the element axis. The same input always gives the same bytes.

Usage: tools/plot.py OUTPUT.svg < results.json
Needs matplotlib (Debian: python3-matplotlib, seen by /usr/bin/python3).
"""
import os
import sys
import tempfile

import ratio

try:
    import matplotlib
    import matplotlib.ticker
except ImportError:
    sys.exit(f"{sys.argv[0]}: needs matplotlib: sudo apt-get install python3-matplotlib, "
             "and run with /usr/bin/python3")

ELEMENT_BYTES = 4  # the arrays hold 32-bit integers


def draw(context, found):
    """Returns the figure for the side-by-side rows `found`, measured as `context` says."""
    matplotlib.use("svg")
    from matplotlib import pyplot

    # No random ids, no date: the SVG is a function of the data.
    pyplot.rcParams["svg.hashsalt"] = "binary_search"
    pyplot.rcParams["font.size"] = 9

    sizes = sorted(found)
    ours = [found[size]["binarySearch_ns"] for size in sizes]
    theirs = [found[size]["lower_bound_ns"] for size in sizes]
    ratios = [found[size]["ratio"] for size in sizes]

    figure, (times, ratio_axes) = pyplot.subplots(
        2, 1, sharex=True, figsize=(7, 6), gridspec_kw={"height_ratios": [2, 1]})
    build = context.get("compiler", "unrecorded compiler")
    if context.get("compiler_flags"):
        build += f" {context['compiler_flags']}"
    figure.suptitle(f"binarySearch against std::lower_bound ({build})")

    times.plot(sizes, ours, marker="o", label="binarySearch")
    times.plot(sizes, theirs, marker="s", label="std::lower_bound")
    times.set_xscale("log", base=2)
    times.set_yscale("log", base=2)
    times.yaxis.set_major_formatter(matplotlib.ticker.ScalarFormatter())
    times.set_ylabel("time per search (ns)")
    times.set_title("Time per search, timed side by side, keys half present", fontsize=9)
    times.legend(loc="upper left")
    times.grid(True, which="major", color="0.9")

    ratio_axes.plot(sizes, ratios, marker="o", color="C2", label="binarySearch / std::lower_bound")
    ratio_axes.axhline(1.0, color="0.4", linestyle="--", linewidth=1, label="equal time (1.0)")
    ratio_axes.set_ylabel("time ratio")
    ratio_axes.set_ylim(0, max(1.2, max(ratios) * 1.1))
    ratio_axes.set_xlabel("elements in the array (32-bit integers, log scale)")
    ratio_axes.legend(loc="lower right")
    ratio_axes.grid(True, which="major", color="0.9")

    for name, size in ratio.caches(context):
        elements = size / ELEMENT_BYTES
        for axes in (times, ratio_axes):
            axes.axvline(elements, color="0.6", linestyle=":", linewidth=1)
        times.annotate(f"{name} {ratio.size_text(size)}", xy=(elements, 1),
                       xycoords=("data", "axes fraction"), xytext=(2, -2),
                       textcoords="offset points", rotation=90, va="top", fontsize=8, color="0.4")
    figure.tight_layout()
    return figure


def save(figure, path):
    """Writes `figure` to `path` through a temporary file beside it, so that a failure leaves no
    partial file behind."""
    directory = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(dir=directory, prefix=".plot-", suffix=".svg")
    try:
        with os.fdopen(handle, "wb") as output:
            figure.savefig(output, format="svg", metadata={"Date": None})
        # mkstemp makes the file private; give it the mode that any new file gets.
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(temporary, 0o666 & ~umask)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def main():
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} OUTPUT.svg < results.json")
    context, found = ratio.load(sys.stdin)
    save(draw(context, found), sys.argv[1])


if __name__ == "__main__":
    main()
