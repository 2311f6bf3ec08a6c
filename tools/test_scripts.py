#!/usr/bin/python3
"""Tests of the scripts in tools/ that need no module beyond Python's own: the tables, the
command lines and bad input of every tool. tools/test_plot.py tests the drawing.

Run: tools/test_scripts.py   (or python3 tools/test_scripts.py)
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.dirname(os.path.abspath(__file__))
RESULTS = os.path.join(os.path.dirname(TOOLS), "bench", "results", "gcc.json")


def run(script, *arguments, stdin=b"", env=None, cwd=None):
    """Runs a script of tools/ with `stdin` and returns the finished process."""
    return subprocess.run([sys.executable, os.path.join(TOOLS, script), *arguments],
                          input=stdin, capture_output=True, check=False, env=env, cwd=cwd)


def side_by_side(**fields):
    """Returns the JSON of one side-by-side median of 16 elements, with `fields` changed."""
    bench = {"run_name": "BM_sideBySide/random/16", "aggregate_name": "median",
             "binarySearch_ns": 1.0, "lower_bound_ns": 2.0, "ratio": 0.5}
    bench.update(fields)
    return json.dumps({"context": {}, "benchmarks": [bench]}).encode()


def bounds(compiler="g++ 12.2.0", **rows):
    """Returns the JSON of bounds_bench medians: for each row name, {size: (single ratio,
    batch ratio)}, std::lower_bound taking 10 ns."""
    benchmarks = []
    for row, by_size in rows.items():
        for size, (single, batch) in by_size.items():
            benchmarks.append({"run_name": f"BM_bounds/{row}/{size}", "aggregate_name": "median",
                               "lower_bound_ns": 10.0, "lowerBound_ns": 10.0 * single,
                               "batch_ns": 10.0 * batch, "ratio": single,
                               "batch_ratio": batch})
    return json.dumps({"context": {"compiler": compiler}, "benchmarks": benchmarks}).encode()


def index(compiler="g++ 12.2.0", **rows):
    """Returns the JSON of BM_index medians: for each row name, {size: (single ratio, batch
    ratio, build ns per element, bytes ratio)}, std::lower_bound taking 10 ns."""
    benchmarks = []
    for row, by_size in rows.items():
        for size, (single, batch, build, memory) in by_size.items():
            benchmarks.append({"run_name": f"BM_index/{row}/{size}", "aggregate_name": "median",
                               "lower_bound_ns": 10.0, "index_ns": 10.0 * single,
                               "index_batch_ns": 10.0 * batch, "ratio": single,
                               "batch_ratio": batch, "build_ns_per_element": build,
                               "bytes_ratio": memory})
    return json.dumps({"context": {"compiler": compiler}, "benchmarks": benchmarks}).encode()


def build_run(element="int32", elements=1048576, huge=True, build=2.0, single=100.0,
              batch=20.0, **fields):
    """Returns one JSON line of bench/index_build's output, with `fields` added or changed."""
    line = {"compiler": "g++ 12.2.0", "compiler_flags": "-O2", "processor": "AMD EPYC",
            "type": element, "elements": elements, "huge_pages": huge,
            "build_ns_per_element": build, "page_faults": 10, "huge_page_kb": 4096,
            "single_ns": single, "batch_ns": batch}
    line.update(fields)
    return json.dumps(line)


def file_run(element="int32", elements=1 << 24, header=0.1, checksum=10.0, index=100.0,
             view=100.0, index_batch=30.0, view_batch=30.0, write=2.0, **fields):
    """Returns one JSON line of bench/index_file's output, with `fields` added or changed."""
    line = {"compiler": "g++ 12.2.0", "compiler_flags": "-O2", "processor": "AMD EPYC",
            "type": element, "elements": elements, "file_bytes": 1 << 20, "write_gb_s": write,
            "open_header_us": header, "first_checksum_gb_s": checksum, "checksum_gb_s": checksum,
            "full_gb_s": 5.0, "index_ns": index, "view_ns": view, "index_batch_ns": index_batch,
            "view_batch_ns": view_batch}
    line.update(fields)
    return json.dumps(line)


def without(key):
    """Returns the JSON of one side-by-side median that lacks `key`."""
    bench = json.loads(side_by_side())
    del bench["benchmarks"][0][key]
    return json.dumps(bench).encode()


class BadInput(unittest.TestCase):
    """Each script answers input of the wrong shape with one line on standard error, status 1
    and nothing on standard output."""

    CASES = {
        "no input": b"",
        "not JSON": b"{\"benchmarks\": [",
        "JSON that is not an object": b"[1, 2]",
        "no benchmarks key": b"{\"context\": {}}",
        "benchmarks that are not a list": b"{\"benchmarks\": 5}",
        "a benchmark that is not an object": b"{\"benchmarks\": [5]}",
        "a run_name that is a number": side_by_side(run_name=16),
        "no run_name": without("run_name"),
        "a size that is not a number": side_by_side(run_name="BM_sideBySide/random/sixteen"),
        "a name without its pattern": side_by_side(run_name="BM_sideBySide/16"),
        "a median without its counters": without("binarySearch_ns"),
        "a counter that is not a number": side_by_side(ratio="0.5"),
        "a context that is not an object": json.dumps(
            {"context": [], "benchmarks": []}).encode(),
        "caches that are not a list": json.dumps(
            {"context": {"caches": 1}, "benchmarks": []}).encode(),
        "a cache without its size": json.dumps(
            {"context": {"caches": [{"type": "Data", "level": 1}]}, "benchmarks": []}).encode(),
        "no side-by-side results": json.dumps(
            {"context": {}, "benchmarks": [{"run_name": "BM_other/random/16"}]}).encode(),
        "a failed benchmark": json.dumps({"benchmarks": [
            {"run_name": "BM_sideBySide/random/16", "error_occurred": True,
             "error_message": "wrong answer"}]}).encode(),
        "a NaN ratio": side_by_side(ratio=float("nan")),
        "an infinite time": side_by_side(binarySearch_ns=float("inf")),
        "a negative ratio": side_by_side(ratio=-0.5),
        "a zero time": side_by_side(lower_bound_ns=0),
        "a NaN batch ratio": side_by_side(batch_ns=1.0, batch_ratio=float("nan")),
        "a batch time without its ratio": side_by_side(batch_ns=1.0),
        "a prefetch median without its counters": json.dumps({"benchmarks": [
            json.loads(side_by_side())["benchmarks"][0],
            {"run_name": "BM_prefetch/16384", "aggregate_name": "median"}]}).encode(),
        "an array nested 100,000 deep": b"[" * 100000 + b"]" * 100000,
        "an object nested 100,000 deep": b'{"a":' * 100000 + b"1" + b"}" * 100000,
        "bytes that are not UTF-8": b"\xff\xfe{",
        # A good row first: nothing of it may reach standard output.
        "a bad row after a good one": json.dumps({"benchmarks": [
            json.loads(side_by_side())["benchmarks"][0],
            {"run_name": "BM_sideBySide/random/64", "aggregate_name": "median"}]}).encode(),
    }

    def check_one_line(self, process):
        self.assertEqual(1, process.returncode, process.stderr)
        self.assertEqual(b"", process.stdout)
        self.assertEqual(1, process.stderr.count(b"\n"), process.stderr)
        self.assertNotIn(b"Traceback", process.stderr)

    def test_ratio(self):
        for name, stdin in self.CASES.items():
            with self.subTest(name):
                self.check_one_line(run("ratio.py", stdin=stdin))

    def test_ratio_from_a_file(self):
        for name, content in self.CASES.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as scratch:
                path = os.path.join(scratch, "results.json")
                with open(path, "wb") as results:
                    results.write(content)
                self.check_one_line(run("ratio.py", path))

    def test_bounds_table(self):
        cases = dict(self.CASES)
        cases["a bounds row that is not <type>_<pattern>"] = bounds(int32={1000: (0.5, 0.4)})
        bad = json.loads(bounds(int32_random={1000: (0.5, 0.4)}))
        del bad["benchmarks"][0]["batch_ns"]
        cases["a bounds median without its batch"] = json.dumps(bad).encode()
        for name, stdin in cases.items():
            with self.subTest(name):
                self.check_one_line(run("bounds_table.py", stdin=stdin))

    def test_build_table(self):
        good = build_run() + "\n"
        cases = {
            "no input": "",
            "a line that is not JSON": good + "{\"type\":",
            "a line that is not an object": good + "[1]",
            "an unknown type": build_run(element="int16"),
            "no page size": build_run(huge=None),
            "no number of elements": build_run(elements="many"),
            "a zero build time": build_run(build=0),
            "a NaN query time": build_run(single=float("nan")),
            "another compiler after the first": good + build_run(compiler="clang++ 14.0.6"),
        }
        for name, stdin in cases.items():
            with self.subTest(name):
                self.check_one_line(run("build_table.py", stdin=stdin.encode()))

    def test_file_table(self):
        good = file_run() + "\n"
        cases = {
            "no input": "",
            "a line that is not JSON": good + "{\"type\":",
            "an unknown type": file_run(element="int16"),
            "no number of elements": file_run(elements=None),
            "a zero open time": file_run(header=0),
            "a NaN view time": file_run(view=float("nan")),
            "another machine after the first": good + file_run(processor="Intel"),
        }
        for name, stdin in cases.items():
            with self.subTest(name):
                self.check_one_line(run("file_table.py", stdin=stdin.encode()))

    def test_plot_leaves_no_file(self):
        for name, stdin in self.CASES.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as scratch:
                self.check_one_line(
                    run("plot.py", "-o", os.path.join(scratch, "out.svg"), stdin=stdin))
                self.assertEqual([], os.listdir(scratch))

    def test_plot_keeps_an_existing_file(self):
        with tempfile.TemporaryDirectory() as scratch:
            target = os.path.join(scratch, "out.svg")
            with open(target, "wb") as existing:
                existing.write(b"old")
            self.check_one_line(run("plot.py", "-o", target, stdin=b"not json"))
            with open(target, "rb") as existing:
                self.assertEqual(b"old", existing.read())
            self.assertEqual(["out.svg"], os.listdir(scratch))

    def test_good_input_passes(self):
        # The table's malformed rows fail for what they break, not for the rest of the input.
        process = run("ratio.py", stdin=side_by_side())
        self.assertEqual(0, process.returncode, process.stderr)
        self.assertIn(b"| random keys, half present | 0.50 |", process.stdout)
        self.assertIn(b"| random keys, half present | 1.0 / 2.0 |", process.stdout)


class WithoutMatplotlib(unittest.TestCase):
    """A Python that cannot import matplotlib: plot.py says which package it needs in one line,
    and still answers --help; check_docs.py checks the figures, and skips the plots."""

    def run_hidden(self, script, *arguments, stdin=b""):
        with tempfile.TemporaryDirectory() as shadow:
            with open(os.path.join(shadow, "matplotlib.py"), "w", encoding="utf-8") as module:
                module.write("raise ImportError('hidden for this test')\n")
            env = dict(os.environ, PYTHONPATH=shadow)
            return run(script, *arguments, stdin=stdin, env=env, cwd=shadow)

    def test_plot_names_the_package(self):
        with open(RESULTS, "rb") as results:
            process = self.run_hidden("plot.py", "-o", "out.svg", stdin=results.read())
        self.assertEqual(1, process.returncode)
        self.assertEqual(b"", process.stdout)
        self.assertNotIn(b"Traceback", process.stderr)
        self.assertIn(b"python3-matplotlib", process.stderr)
        self.assertEqual(1, process.stderr.count(b"\n"), process.stderr)

    def test_plot_answers_help(self):
        process = self.run_hidden("plot.py", "--help")
        self.assertEqual(0, process.returncode, process.stderr)
        self.assertIn(b"Usage", process.stdout)

    def test_check_docs_checks_the_figures_and_skips_the_plots(self):
        figures = self.run_hidden("check_docs.py")
        self.assertEqual(0, figures.returncode, figures.stderr)
        plots = self.run_hidden("check_docs.py", "--plots")
        self.assertEqual(77, plots.returncode, plots.stderr)
        self.assertIn(b"SKIPPED: needs matplotlib", plots.stdout)
        self.assertIn(b"python3-matplotlib", plots.stdout)


class Ratio(unittest.TestCase):
    def test_prints_the_build_and_a_row_per_pattern(self):
        with open(RESULTS, "rb") as results:
            process = run("ratio.py", stdin=results.read())
        self.assertEqual(0, process.returncode, process.stderr)
        text = process.stdout.decode()
        self.assertTrue(text.startswith("Measured with g++ "), text)
        ratios = text.split("\n\n")[2].splitlines()
        self.assertEqual("| keys \\ elements | 16 | 100 | 1,000 | 4,096 | 30,000 | 65,536 | 1,000,000 | "
                         "2^22 | 10,000,000 | 2^24 |", ratios[0])
        self.assertEqual(["random keys, half present", "random keys, all present",
                          "runs of 16 equal values, half present",
                          "keys in ascending order, half present",
                          "keys from a window of 1,024 elements, half present"],
                         [row.split(" | ")[0].strip("| ") for row in ratios[2:]])

    def test_prints_the_batch_and_the_prefetches_where_measured(self):
        data = json.loads(side_by_side(batch_ns=0.5, batch_ratio=0.25))
        data["benchmarks"].append({"run_name": "BM_prefetch/2097152", "aggregate_name": "median",
                                   "plain_ns": 4.0, "prefetching_ns": 5.0, "ratio": 1.25})
        process = run("ratio.py", stdin=json.dumps(data).encode())
        self.assertEqual(0, process.returncode, process.stderr)
        self.assertIn(b"| random keys, half present | 0.25 (0.5 / 2.0) |", process.stdout)
        self.assertIn(b"| 2^21 | 8 MiB | 5.0 | 4.0 | **1.25** |", process.stdout)
        # The prefetch benchmark is no pattern of the side-by-side tables.
        self.assertNotIn(b"BM_prefetch", process.stdout)

    def test_marks_the_ratios_above_one(self):
        process = run("ratio.py", stdin=side_by_side(binarySearch_ns=2.5))
        self.assertIn(b"| random keys, half present | **1.25** |", process.stdout)
        self.assertIn(b"std::lower_bound is faster in 1 of 1 cells: random keys, half present "
                      b"at 16 (1.25).", process.stdout)

    def test_every_ratio_divides_the_median_times(self):
        # The median of the repetitions' ratios (the counter) is not what the tables print.
        process = run("ratio.py", stdin=side_by_side(ratio=0.9, batch_ns=3.0, batch_ratio=1.9))
        self.assertIn(b"| random keys, half present | 0.50 |", process.stdout)
        self.assertIn(b"| random keys, half present | **1.50** (3.0 / 2.0) |", process.stdout)

    def test_ratios_within_the_spread_print_it_and_count_as_neither(self):
        data = json.loads(side_by_side(binarySearch_ns=2.1))
        data["benchmarks"].append({"run_name": "BM_sideBySide/random/16",
                                   "aggregate_name": "stddev", "binarySearch_ns": 0.1,
                                   "lower_bound_ns": 0.1, "ratio": 0.06})
        process = run("ratio.py", stdin=json.dumps(data).encode())
        self.assertEqual(0, process.returncode, process.stderr)
        self.assertIn("| random keys, half present | 1.05 ±0.06 |".encode(), process.stdout)
        self.assertIn("std::lower_bound is faster in none of the 1 cells. Within the spread of "
                      "the repetitions in 1: random keys, half present at 16 (1.05 ±0.06)."
                      .encode(), process.stdout)


class BoundsTable(unittest.TestCase):
    def test_prints_both_ratios_and_counts_the_targets_of_its_compiler(self):
        data = bounds(int32_random={1000: (0.5, 0.4), 1 << 20: (0.7, 0.3), 1 << 24: (0.95, 0.5)},
                      float_ascending={1000: (2.5, 0.3)})
        process = run("bounds_table.py", stdin=data)
        self.assertEqual(0, process.returncode, process.stderr)
        text = process.stdout.decode()
        self.assertIn("| elements, keys \\ elements | 1,000 | 2^20 | 2^24 |\n", text)
        self.assertIn("| int32, random keys | 0.50 / 0.40 | 0.70 / 0.30 | 0.95 / 0.50 |", text)
        self.assertIn("| float, ascending keys | **2.50** / 0.30 | - | - |", text)
        # The targets count random keys only, and the single search's split at 2^20.
        self.assertIn("Targets on random keys met: single ≤ 0.60 up to 2^20 elements: 1 of 2, "
                      "missed by int32 at 2^20 (0.700); single ≤ 0.90 above: 0 of 1, missed by "
                      "int32 at 2^24 (0.950); batch ≤ 0.45: 2 of 3, missed by int32 at 2^24 "
                      "(0.500).", text)
        self.assertIn("std::lower_bound is faster than lowerBound in 1 of 4 cells: float, "
                      "ascending keys at 1,000 (2.50).", text)

    def test_prints_the_index_and_counts_its_targets(self):
        data = index(int32_random={1000: (0.1, 0.2, 9.0, 1.088), 1 << 20: (0.5, 0.03, 1.0, 1.063),
                                   1 << 24: (0.6, 0.2, 2.5, 1.062)},
                     int32_ascending={1000: (1.2, 0.9, 9.0, 1.088), 1 << 20: (0.5, 0.4, 1.0, 1.063)},
                     double_random={1000: (0.3, 0.2, 9.0, 1.2)})
        process = run("bounds_table.py", stdin=data)
        self.assertEqual(0, process.returncode, process.stderr)
        text = process.stdout.decode()
        self.assertIn("| int32, random keys | 0.10 / 0.20 | 0.50 / 0.03 | 0.60 / 0.20 |", text)
        self.assertIn("| int32 | 9.00, 1.088 | 1.00, 1.063 | 2.50, 1.062 |", text)
        self.assertIn("| int32 | 10.0 / 1.0 / 2.0 | 10.0 / 5.0 / 0.3 | 10.0 / 6.0 / 2.0 |", text)
        self.assertIn("Index targets: int32 single ≤ 0.12 up to 65,536: 1 of 1; int32 single ≤ "
                      "0.12 from 2^20: 0 of 2, missed at 2^20 (0.500), 2^24 (0.600); int32 batch "
                      "≤ 0.10 up to 65,536: 0 of 1, missed at 1,000 (0.200); int32 batch ≤ 0.04 "
                      "from 2^20: 1 of 2, missed at 2^24 (0.200); ascending keys, single and "
                      "batch ≤ 1.00: 1 of 2, missed by int32 at 1,000 (1.20 / 0.90); int32 memory "
                      "≤ 1.10: 3 of 3; int32 build < 2 ns per element at 2^24: missed (2.50); "
                      "double memory ≤ 1.16: 0 of 1, over at 1,000 (1.200).", text)
        # Without the bounds' rows, their tables are left out.
        self.assertNotIn("over std::lower_bound's, lowerBound / lowerBoundEach:", text)

    def test_prints_the_run_time_choice_over_the_fastest_forced_form(self):
        data = json.loads(index(uint64_random={1000: (0.5, 0.1, 1.0, 1.1)},
                                int32_random={1000: (0.5, 0.1, 1.0, 1.1)}))
        # uint64: AVX2 forced is fastest single, the base form batch; int32 measured no AVX2.
        data["benchmarks"][0].update(index_ns=6.0, index_batch_ns=2.0, index_base_ns=8.0,
                                     index_base_batch_ns=2.0, index_avx2_ns=5.0,
                                     index_avx2_batch_ns=3.0)
        data["benchmarks"][1].update(index_ns=4.0, index_batch_ns=2.0, index_base_ns=4.0,
                                     index_base_batch_ns=2.0)
        text = run("bounds_table.py", stdin=json.dumps(data).encode()).stdout.decode()
        self.assertIn("| uint64, random keys | 1.20 / 1.00 |", text)
        self.assertIn("| int32, random keys | 1.00 / 1.00 |", text)
        self.assertIn("The default within 1.03 of the fastest forced form, single and batch: 1 of "
                      "2 cells, missed by uint64, random keys at 1,000 (1.20 / 1.00). Over the "
                      "form that it runs, forced (AVX2 for 8-byte elements where it was "
                      "measured, else the base form), the default took 0.67 to 1.20 of its "
                      "time.", text)

    def test_prints_the_shapes_of_the_index_batch_with_their_spreads(self):
        data = json.loads(index(int32_random={1 << 20: (0.5, 0.1, 1.0, 1.063)}))
        times = dict(zip(("apart16_ns", "interleaved4_ns", "interleaved8_ns", "interleaved16_ns",
                          "interleaved32_ns"), (20.0, 30.0, 19.0, 18.0, 17.5)))
        for aggregate, scale in (("median", 1.0), ("stddev", 0.1)):
            data["benchmarks"].append({"run_name": "BM_indexShapes/int32/1048576",
                                       "aggregate_name": aggregate,
                                       **{name: time * scale for name, time in times.items()}})
        text = run("bounds_table.py", stdin=json.dumps(data).encode()).stdout.decode()
        self.assertIn("| int32, apart16 | 20.0 ±2.0 |", text)
        self.assertIn("| int32, interleaved32 | 17.5 ±1.8 |", text)

    def test_names_std_binary_search_for_the_find_rows_and_counts_their_one_target(self):
        data = bounds(uint64find_random={1000: (1.04, 0.8), 1 << 24: (0.9, 0.3)},
                      uint64find_ascending={1000: (1.5, 1.4)})
        text = run("bounds_table.py", stdin=data).stdout.decode()
        self.assertIn("over std::binary_search's, binarySearch / binarySearchEach:", text)
        self.assertIn("Targets on random keys met: single ≤ 1.00 at every size: 1 of 2, missed "
                      "by uint64find at 1,000 (1.040).", text)
        self.assertIn("std::binary_search is faster than binarySearch in 2 of 3 cells: "
                      "uint64find, random keys at 1,000 (1.04); uint64find, ascending keys at "
                      "1,000 (1.50).", text)

    def test_prints_the_depths_of_prefetches_by_bytes_and_elements_with_the_threshold(self):
        # int32 at 1, 2 and 4 MiB and 20,000,000 elements: {size: (std ns, ns 0 to 3 ahead)}.
        times = {262144: (10.0, 5.0, 5.2, 6.0, 7.0), 524288: (10.0, 6.0, 5.0, 6.0, 7.0),
                 1048576: (10.0, 7.0, 5.0, 6.0, 8.0), 20000000: (10.0, 11.0, 9.0, 9.5, 12.0)}
        benchmarks = []
        for size, (standard, *ahead) in times.items():
            for aggregate, scale in (("median", 1.0), ("stddev", 0.01)):
                bench = {"run_name": f"BM_ahead/int32/{size}", "aggregate_name": aggregate,
                         "lower_bound_ns": standard * scale, "element_bytes": 4.0 * scale}
                for depth, time in enumerate(ahead):
                    bench[f"ahead{depth}_ns"] = time * scale
                    bench[f"ahead{depth}_ratio"] = time / standard * scale
                benchmarks.append(bench)
        data = json.dumps({"context": {"compiler": "g++ 12.2.0"}, "benchmarks": benchmarks})
        process = run("bounds_table.py", stdin=data.encode())
        self.assertEqual(0, process.returncode, process.stderr)
        text = process.stdout.decode()
        self.assertIn("| element \\ bytes | 1 MiB | 2 MiB | 4 MiB |\n", text)
        self.assertIn("| int32, 4 B | **0.50** ±0.01 / 0.52 ±0.01 | 0.60 ±0.01 / **0.50** ±0.01 | "
                      "0.70 ±0.01 / **0.50** ±0.01 |", text)
        # At 1 MiB one step ahead does not pay; from 2 MiB, at every larger size, it does.
        self.assertIn("at that size and every larger one: int32 from 2 MiB.", text)
        self.assertIn("| int32, 4 B | 1.10 / **0.90** / 0.95 / 1.20 |", text)
        # Up to 2 MiB the bounds run no prefetch: 0.50 at 1 MiB and 0.60 at 2 MiB.
        self.assertIn("≤ 0.85 at 20,000,000 and 2^26 elements: 0 of 1, missed by int32 at "
                      "20,000,000 (0.90); ≤ 1.00 at every size: 4 of 4.", text)

    def test_prints_equal_range_over_one_bound_and_counts_its_target_from_2_to_20(self):
        # {size: (lowerBound ns, equalRange ns, both bounds apart ns)}
        times = {65536: (10.0, 16.0, 19.0), 1 << 20: (20.0, 25.0, 38.0),
                 1 << 24: (100.0, 140.0, 180.0)}
        benchmarks = [{"run_name": f"BM_indexRange/uint64/{size}", "aggregate_name": "median",
                       "lowerBound_ns": lower, "equalRange_ns": both, "bounds_ns": apart,
                       "ratio": both / lower, "bounds_ratio": apart / lower}
                      for size, (lower, both, apart) in times.items()]
        data = json.dumps({"context": {"compiler": "g++ 12.2.0"}, "benchmarks": benchmarks})
        process = run("bounds_table.py", stdin=data.encode())
        self.assertEqual(0, process.returncode, process.stderr)
        text = process.stdout.decode()
        self.assertIn("| uint64 | **1.60** / **1.90** | **1.25** / **1.90** | **1.40** / **1.80** |",
                      text)
        # 65,536 elements lie below the target's sizes, 2^24 misses it.
        self.assertIn("equalRange ≤ 1.30 of lowerBound from 2^20 elements: 1 of 2, missed by "
                      "uint64 at 2^24 (1.40).", text)

    def test_clang_has_its_own_targets_and_others_none(self):
        data = bounds("clang++ 14.0.6", int32_random={1000: (0.9, 0.5)})
        self.assertIn("single ≤ 0.95 up to 2^20 elements: 1 of 1; single ≤ 0.95 above: 0 of 0; "
                      "batch ≤ 0.50: 1 of 1.".encode(), run("bounds_table.py", stdin=data).stdout)
        data = bounds("icpx 2025", int32_random={1000: (0.9, 0.5)})
        self.assertIn(b"No targets are set for this compiler.",
                      run("bounds_table.py", stdin=data).stdout)


class BuildTable(unittest.TestCase):
    """tools/build_table.py prints the medians of the fresh builds with their slowest run, the
    queries in both page sizes with the huge pages' time over the small ones', and counts the
    build's target by the medians."""

    def test_prints_medians_slowest_runs_and_the_gain_of_huge_pages(self):
        lines = [build_run(build=build, single=single, batch=batch)
                 for build, single, batch in ((1.0, 90.0, 20.0), (5.0, 100.0, 30.0),
                                              (2.0, 110.0, 40.0))]
        lines += [build_run(huge=False, build=build, single=200.0, batch=40.0)
                  for build in (3.5, 3.0, 4.0)]
        lines.append(build_run(element="uint64", elements=1 << 27, huge=False, build=2.5))
        process = run("build_table.py", stdin="\n".join(lines).encode())
        self.assertEqual(0, process.returncode, process.stderr)
        text = process.stdout.decode()
        self.assertIn("g++ 12.2.0 (-O2), AMD EPYC", text)
        self.assertIn("| int32, huge pages | 2.00 (5.00) | - |", text)
        self.assertIn("| int32, 4 KiB pages | 3.50 (4.00) | - |", text)
        self.assertIn("| uint64, 4 KiB pages | - | 2.50 (2.50) |", text)
        self.assertIn("| int32, huge pages | 100 / 30 | - |", text)
        self.assertIn("| int32, huge over 4 KiB | 0.50 / 0.75 | - |", text)
        self.assertIn("Build ≤ 3.00 ns per element from 2^20: huge pages: 1 of 1 cells by their "
                      "median, slowest run 5.00; 4 KiB pages: 1 of 2 cells by their median, "
                      "slowest run 4.00.", text)


class FileTable(unittest.TestCase):
    """tools/file_table.py prints the openings' medians with their slowest run, the view's
    queries over the index's beside the index's own spread, and counts the targets."""

    def test_prints_medians_slowest_runs_and_the_spread(self):
        lines = [file_run(header=header, checksum=checksum, index=index, view=view, write=write)
                 for header, checksum, index, view, write in ((0.1, 10.0, 100.0, 104.0, 2.0),
                                                             (0.3, 4.0, 110.0, 108.0, 0.9),
                                                             (0.2, 8.0, 105.0, 106.0, 1.5))]
        lines += [file_run(element="uint64", elements=1000000, index=200.0, view=250.0,
                           view_batch=45.0) for _ in range(3)]
        process = run("file_table.py", stdin="\n".join(lines).encode())
        self.assertEqual(0, process.returncode, process.stderr)
        text = process.stdout.decode()
        self.assertIn("g++ 12.2.0 (-O2), AMD EPYC; 3 fresh processes a cell.", text)
        self.assertIn("| int32, 2^24 | 1.0 | 1.50 (0.90) | 0.20 (0.30) | 8.00 (4.00) | 5.00 (5.00) |",
                      text)
        self.assertIn("| int32, 2^24 | 105.0 / 30.0 | 106.0 / 30.0 | 1.01 / 1.00 | 1.10 / 1.00 |",
                      text)
        self.assertIn("| uint64, 1,000,000 | 200.0 / 30.0 | 250.0 / 45.0 | 1.25 / 1.50 | "
                      "1.00 / 1.00 |", text)
        self.assertIn("Targets: at 2^24 elements the index writes its file at 0.90 GB/s or more "
                      "(target 1.00), the header alone opens in at most 0.30 µs (target under "
                      "1000 µs) and the checksum runs at 4.00 GB/s or more (target 5.00); the view's median lies within the index's own spread of "
                      "the index's in 1 of 2 cells for single queries and 1 of 2 for batches.",
                      text)


class SummaryTable(unittest.TestCase):
    """tools/summary_table.py prints, per capability and compiler, the lowest and highest ratio
    on random keys in each band of sizes, from every file of a results folder."""

    def test_bands_split_at_65536_and_2_to_22_and_take_random_keys_only(self):
        sizes = {65536: (0.25, 0.5), 65537: (0.5, 0.2), 1 << 22: (0.75, 0.4),
                 (1 << 22) + 1: (1.5, 0.3)}
        with tempfile.TemporaryDirectory() as folder:
            for name in ("gcc", "clang"):
                searches = {"context": {"processor": "Intel(R) Xeon(R) Processor",
                                        "mhz_per_cpu": 2600}, "benchmarks": [
                    {"run_name": f"BM_sideBySide/{pattern}/{size}", "aggregate_name": "median",
                     "binarySearch_ns": 10.0 * single, "lower_bound_ns": 10.0,
                     "batch_ns": 10.0 * batch, "ratio": single, "batch_ratio": batch}
                    for pattern in ("random", "ascending")
                    for size, (single, batch) in sizes.items()]}
                for sub in ("", "bounds", "ordered", "find", "index"):
                    os.makedirs(os.path.join(folder, sub), exist_ok=True)
                with open(os.path.join(folder, f"{name}.json"), "w", encoding="utf-8") as out:
                    json.dump(searches, out)
                for sub in ("bounds", "ordered", "find"):
                    with open(os.path.join(folder, sub, f"{name}.json"), "wb") as out:
                        out.write(bounds(int32_random=sizes, int32_ascending={1000: (9.0, 9.0)}))
                with open(os.path.join(folder, "index", f"{name}.json"), "wb") as out:
                    out.write(index(int32_random={size: (single, batch, 1.0, 1.06)
                                                  for size, (single, batch) in sizes.items()}))
            process = run("summary_table.py", folder)
        self.assertEqual(0, process.returncode, process.stderr)
        lines = process.stdout.decode().splitlines()
        self.assertEqual("| capability | against | compiler | up to 65,536 | 65,537 to 2^22 | "
                         "over 2^22 | measured on |", lines[0])
        self.assertEqual(2 + 8 * 2, len(lines))
        self.assertIn("| `binarySearch`, int32 | `std::lower_bound` and a check | g++ | 0.25 | "
                      "0.50–0.75 | 1.50 | Intel Xeon, 2600 MHz |", lines)
        self.assertIn("| `StaticIndex::lowerBoundEach`, 3 element types | `std::lower_bound`, a "
                      "key at a time | clang++ | 0.50 | 0.20–0.40 | 0.30 | an unrecorded "
                      "processor |", lines)

    def test_a_missing_file_is_one_line_and_status_1(self):
        with tempfile.TemporaryDirectory() as folder:
            process = run("summary_table.py", folder)
        self.assertEqual(1, process.returncode)
        self.assertEqual(b"", process.stdout)
        self.assertIn(b"gcc.json", process.stderr)
        self.assertEqual(1, process.stderr.count(b"\n"), process.stderr)


class CommandLine(unittest.TestCase):
    """Each tool prints its usage for --help, and answers a wrong command line, a missing file
    or a terminal with one line on standard error and status 1, writing no file."""

    TOOLS_WITH_HELP = ("ratio.py", "bounds_table.py", "build_table.py", "file_table.py", "plot.py",
                       "check_docs.py", "readme.py", "compile_like.py", "test_plot.py",
                       "summary_table.py")

    def test_help_prints_the_usage(self):
        for script in self.TOOLS_WITH_HELP:
            with self.subTest(script):
                process = run(script, "--help")
                self.assertEqual(0, process.returncode, process.stderr)
                self.assertIn(b"Usage", process.stdout)

    def test_bad_command_lines(self):
        cases = {
            "ratio.py, an unknown option": ("ratio.py", "--verbose"),
            "ratio.py, two files": ("ratio.py", RESULTS, RESULTS),
            "ratio.py, a missing file": ("ratio.py", "/nonexistent/results.json"),
            "bounds_table.py, two files": ("bounds_table.py", RESULTS, RESULTS),
            "bounds_table.py, an unknown option": ("bounds_table.py", "--all"),
            "build_table.py, a missing file": ("build_table.py", "/nonexistent/runs.jsonl"),
            "file_table.py, two files": ("file_table.py", "a.jsonl", "b.jsonl"),
            "plot.py, no output": ("plot.py", RESULTS),
            "plot.py, -o without a name": ("plot.py", RESULTS, "-o"),
            "plot.py, an unknown option": ("plot.py", "--svg", "-o", "out.svg"),
            "plot.py, an output that is not SVG": ("plot.py", RESULTS, "-o", "out.png"),
            "check_docs.py, an unknown option": ("check_docs.py", "--all"),
            "summary_table.py, two folders": ("summary_table.py", "a", "b"),
            "summary_table.py, an unknown option": ("summary_table.py", "--all"),
            "compile_like.py, one argument": ("compile_like.py", "build"),
            "readme.py, an unknown action": ("readme.py", "html", "x"),
            "readme.py, a missing section": ("readme.py", "command", "No such heading"),
        }
        for name, (script, *arguments) in cases.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as scratch:
                process = run(script, *arguments, stdin=b"{}", cwd=scratch)
                self.assertEqual(1, process.returncode, process.stderr)
                self.assertEqual(b"", process.stdout)
                self.assertEqual(1, process.stderr.count(b"\n"), process.stderr)
                self.assertNotIn(b"Traceback", process.stderr)
                self.assertEqual([], os.listdir(scratch))

    def test_the_check_scripts_take_help_and_refuse_wrong_arguments(self):
        wrong = {"check_package.sh": [], "check_program.sh": ["size", "/bin/true"],
                 "check_folded.sh": [], "check_without_test_frameworks.sh": ["extra"],
                 "check_subproject.sh": ["cmake"], "check_branch_free.sh": [],
                 "check_mixed_compilers.sh": ["g++"], "check_mixed_flags.sh": ["g++"],
                 "check_prefetched.sh": [], "check_fastest.sh": [],
                 "measure_build.sh": ["one", "two"],
                 "measure_file.sh": ["one", "two"],
                 "measure.sh": ["one", "two"],
                 "measure.sh --bounds": ["--bounds", "one", "two"]}
        for script, arguments in wrong.items():
            with self.subTest(script):
                helped = subprocess.run([os.path.join(TOOLS, script.split()[0]), "--help"],
                                        capture_output=True, check=False)
                self.assertEqual(0, helped.returncode, helped.stderr)
                self.assertIn(b"usage", helped.stdout)
                refused = subprocess.run([os.path.join(TOOLS, script.split()[0]), *arguments],
                                         capture_output=True, check=False)
                self.assertEqual(1, refused.returncode, refused.stderr)
                self.assertEqual(1, refused.stderr.count(b"\n"), refused.stderr)

    def test_a_missing_tool_is_a_skip_that_names_its_package(self):
        cases = {"check_mixed_compilers.sh": ["no-such-g++", "no-such-clang++"],
                 "check_mixed_flags.sh": ["no-such-g++", "no-such-clang++"],
                 "check_folded.sh": ["no-such-clang++"]}
        for script, arguments in cases.items():
            with self.subTest(script):
                process = subprocess.run([os.path.join(TOOLS, script), *arguments],
                                         capture_output=True, check=False)
                self.assertEqual(77, process.returncode, process.stderr)
                self.assertTrue(process.stdout.startswith(b"SKIPPED: needs no-such-"),
                                process.stdout)
                self.assertIn(b"(Debian package ", process.stdout)

    def test_measure_help_runs_and_touches_nothing(self):
        results = os.path.join(os.path.dirname(TOOLS), "bench", "results")
        before = {name: os.stat(os.path.join(results, name)).st_mtime_ns
                  for name in os.listdir(results)}
        process = subprocess.run([os.path.join(TOOLS, "measure.sh"), "--help"],
                                 capture_output=True, check=False, timeout=30)
        self.assertEqual(0, process.returncode, process.stderr)
        self.assertIn(b"usage: tools/measure.sh", process.stdout)
        after = {name: os.stat(os.path.join(results, name)).st_mtime_ns
                 for name in os.listdir(results)}
        self.assertEqual(before, after)

    def test_measure_stops_at_a_failed_configure(self):
        # cmake fails; taskset, which runs the benchmark, leaves a mark if it is ever reached.
        with tempfile.TemporaryDirectory() as scratch:
            fake = os.path.join(scratch, "bin")
            output = os.path.join(scratch, "results")
            os.mkdir(fake)
            os.mkdir(output)
            for name, body in (("cmake", "echo 'configure failed' >&2; exit 1"),
                               ("taskset", f"touch {scratch}/ran; exit 1")):
                with open(os.path.join(fake, name), "w", encoding="utf-8") as tool:
                    tool.write(f"#!/bin/sh\n{body}\n")
                os.chmod(os.path.join(fake, name), 0o755)
            env = dict(os.environ, PATH=fake + os.pathsep + os.environ["PATH"])
            process = subprocess.run([os.path.join(TOOLS, "measure.sh"), output],
                                     capture_output=True, check=False, env=env, timeout=30)
            self.assertEqual(1, process.returncode, process.stderr)
            self.assertIn(b"configure failed", process.stderr)
            self.assertFalse(os.path.exists(os.path.join(scratch, "ran")))
            self.assertEqual([], os.listdir(output))

    def test_a_terminal_is_refused_not_waited_on(self):
        for script, arguments in (("ratio.py", []), ("plot.py", ["-o", "out.svg"])):
            with self.subTest(script), tempfile.TemporaryDirectory() as scratch:
                primary, secondary = os.openpty()
                try:
                    process = subprocess.run(
                        [sys.executable, os.path.join(TOOLS, script), *arguments],
                        stdin=secondary, capture_output=True, check=False, cwd=scratch,
                        timeout=30)
                finally:
                    os.close(primary)
                    os.close(secondary)
                self.assertEqual(1, process.returncode, process.stderr)
                self.assertIn(b"terminal", process.stderr)
                self.assertEqual([], os.listdir(scratch))

    def test_a_closed_pipe_ends_quietly(self):
        with open(RESULTS, "rb") as results:
            ratio = subprocess.Popen([sys.executable, os.path.join(TOOLS, "ratio.py")],
                                     stdin=results, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
            ratio.stdout.close()  # the reader is gone before the first write
            error = ratio.stderr.read()
            ratio.stderr.close()
            ratio.wait(timeout=30)
        self.assertEqual(b"", error)
        self.assertNotEqual(1, ratio.returncode)


if __name__ == "__main__":
    unittest.main()
