#!/usr/bin/python3
"""Reads binary_search_bench's JSON output and draws it as SVG into OUTPUT.svg (or, for -o -,
onto standard output): the ratio of binarySearch's time per search to std::lower_bound's, timed
side by side, against the number of elements, one line for each pattern of keys, with a line
at 1.0 (below it binarySearch is faster). The cache sizes of the measuring machine are marked
on the element axis. The same input always gives the same bytes under the same matplotlib and
FreeType; the SVG records all three, as
"data sha256 <hash of the JSON>; matplotlib <version>; freetype <version>".

Given bounds_bench's static index results (BM_index), it draws instead the index's single and
batch queries over std::lower_bound's, a line for each element type and pattern of keys.

Usage: tools/plot.py [RESULTS.json] -o OUTPUT.svg|-   (without a file, or with -, reads
standard input)
Needs matplotlib (Debian: python3-matplotlib, seen by /usr/bin/python3).
"""
import hashlib
import io
import os
import re
import sys
import tempfile

import bounds_table
import ratio

ELEMENT_BYTES = 4  # the arrays hold 32-bit integers
NEEDS = ("needs matplotlib: sudo apt-get install python3-matplotlib, and run with the Python "
         "that sees it (Debian's is /usr/bin/python3)")


def matplotlib_module():
    """Returns matplotlib, or raises ratio.UsageError naming the package that brings it."""
    try:
        import matplotlib
    except ImportError:
        raise ratio.UsageError(NEEDS) from None
    return matplotlib


def versions():
    """Returns (matplotlib version, FreeType version) of this machine: the plot's bytes depend
    on both."""
    matplotlib = matplotlib_module()
    from matplotlib import ft2font
    return matplotlib.__version__, ft2font.__freetype_version__


def new_figure(context, height, title):
    """Returns (figure, axes) of the given height, titled `title` and the build that `context`
    records."""
    matplotlib = matplotlib_module()
    matplotlib.use("svg")
    from matplotlib import pyplot

    # No random ids, no date: the SVG is a function of the data.
    pyplot.rcParams["svg.hashsalt"] = "binary_search"
    pyplot.rcParams["font.size"] = 9

    figure, axes = pyplot.subplots(figsize=(7, height))
    build = context.get("compiler", "unrecorded compiler")
    if context.get("compiler_flags"):
        build += f" {context['compiler_flags']}"
    figure.suptitle(f"{title} against std::lower_bound\n({build})")
    return figure, axes


def finish_axes(axes, highest, xlabel, columns):
    """Draws the line at 1.0, the scales, the labels and the legend of a figure of ratios."""
    axes.axhline(1.0, color="0.4", linestyle="--", linewidth=1, label="equal time (1.0)")
    axes.set_xscale("log", base=2)
    axes.set_ylim(0, highest * 1.1)
    axes.set_ylabel("time per key, ratio to std::lower_bound")
    axes.set_xlabel(xlabel)
    axes.set_title("Below 1.0 faster than std::lower_bound; medians, timed side by side",
                   fontsize=9)
    axes.legend(loc="upper center", bbox_to_anchor=(0.5, -0.14), ncol=columns, fontsize=8)
    axes.grid(True, which="major", color="0.9")


def draw(context, found):
    """Returns the figure for the side-by-side rows `found`, measured as `context` says."""
    figure, axes = new_figure(context, 6.5,
                              "binarySearch (solid) and binarySearchEach (dotted)")

    markers = "os^vD*"
    highest = 1.0
    batch = ratio.has_batch(found)
    for number, (pattern, by_size) in enumerate(ratio.searches(found).items()):
        sizes = sorted(by_size)
        lines = [("ratio", "-", ratio.PATTERNS.get(pattern, pattern))]
        if batch:
            lines.append(("batch_ratio", ":", None))  # the pattern's colour, named once
        for counter, style, label in lines:
            ratios = [by_size[size][counter] for size in sizes]
            highest = max(highest, *ratios)
            axes.plot(sizes, ratios, marker=markers[number % len(markers)], linestyle=style,
                      color=f"C{number}", label=label)
    if batch:
        axes.plot([], [], color="0.3", linestyle="-", label="binarySearch")
        axes.plot([], [], color="0.3", linestyle=":", label="binarySearchEach")
    finish_axes(axes, highest, "elements in the array (32-bit integers, log scale)", 2)

    for name, size in ratio.caches(context):
        elements = size / ELEMENT_BYTES
        axes.axvline(elements, color="0.6", linestyle=":", linewidth=1)
        axes.annotate(f"{name} {ratio.size_text(size)}", xy=(elements, 0), xycoords=("data", "axes fraction"),
                      xytext=(2, 2), textcoords="offset points", rotation=90, va="bottom",
                      fontsize=8, color="0.4")
    figure.tight_layout()
    return figure


def draw_index(context, index):
    """Returns the figure of the static index's rows `index` (bounds_bench's BM_index)."""
    figure, axes = new_figure(context, 6,
                              "StaticIndex::lowerBound (solid) and lowerBoundEach (dotted)")
    markers = "os^vD*"
    highest = 1.0
    for number, (row, by_size) in enumerate(index.items()):
        sizes = sorted(by_size)
        element, pattern = row.split("_")
        for counter, style, label in (("ratio", "-", f"{element}, {pattern} keys"),
                                      ("batch_ratio", ":", None)):
            ratios = [by_size[size][counter] for size in sizes]
            highest = max(highest, *ratios)
            axes.plot(sizes, ratios, marker=markers[number % len(markers)], linestyle=style,
                      color=f"C{number}", label=label)
    finish_axes(axes, highest, "elements in the index (log scale)", 3)
    figure.tight_layout()
    return figure


def figure_of(text):
    """Returns the figure of the benchmark JSON `text`: the static index's where it holds
    BM_index results, else binary_search_bench's."""
    _, benchmarks = ratio.load(text)
    if isinstance(benchmarks, list) and any(
            isinstance(bench, dict) and str(bench.get("run_name", "")).startswith(ratio.INDEX + "/")
            for bench in benchmarks):
        parsed = bounds_table.parse_all(text)
        return draw_index(parsed.context, parsed.index)
    context, found = ratio.parse(text)
    return draw(context, found)


STAMP = re.compile(rb"data sha256 ([0-9a-f]{64}); matplotlib (\S+?)(?:; freetype (\S+?))?<")


def digest(text):
    """Returns the hash of the JSON `text` that its SVG records."""
    return hashlib.sha256(text.encode()).hexdigest()


def stamp(text):
    """Returns what the SVG of the JSON `text` records of its making."""
    matplotlib_version, freetype_version = versions()
    return f"data sha256 {digest(text)}; matplotlib {matplotlib_version}; freetype {freetype_version}"


def stamp_of(svg):
    """Returns (data sha256, (matplotlib version, FreeType version)) recorded in the SVG bytes
    `svg`, or None. An SVG from before FreeType was recorded gives None for its version."""
    found = STAMP.search(svg)
    if not found:
        return None
    freetype = found.group(3).decode() if found.group(3) else None
    return found.group(1).decode(), (found.group(2).decode(), freetype)


def svg_bytes(figure, description):
    """Returns the SVG of `figure`, recording `description`."""
    output = io.BytesIO()
    figure.savefig(output, format="svg", metadata={"Date": None, "Description": description})
    return output.getvalue()


def save(data, path):
    """Writes the bytes `data` to `path`, through a temporary file beside it, so that a failure
    leaves no partial file behind; or to standard output for "-"."""
    if path == "-":
        sys.stdout.buffer.write(data)
        sys.stdout.buffer.flush()
        return
    directory = os.path.dirname(os.path.abspath(path))
    try:
        handle, temporary = tempfile.mkstemp(dir=directory, prefix=".plot-", suffix=".svg")
    except OSError as error:
        raise OSError(f"cannot write {path}: {error.strerror}") from None
    try:
        with os.fdopen(handle, "wb") as output:
            output.write(data)
        # mkstemp makes the file private; give it the mode that any new file gets.
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(temporary, 0o666 & ~umask)
        os.replace(temporary, path)
    except OSError as error:
        os.unlink(temporary)
        raise OSError(f"cannot write {path}: {error.strerror}") from None
    except BaseException:
        os.unlink(temporary)
        raise


def main():
    path, (output,) = ratio.command_line(
        sys.argv[1:], "usage: tools/plot.py [RESULTS.json] -o OUTPUT.svg|-", __doc__, outputs=1)
    if output != "-" and not output.endswith(".svg"):
        raise ratio.UsageError(f"writes SVG only: name the output *.svg, or - for standard "
                               f"output, not {output}")
    text = ratio.read_input(path)
    matplotlib_module()
    save(svg_bytes(figure_of(text), stamp(text)), output)


if __name__ == "__main__":
    ratio.run(main)
