#!/usr/bin/python3
"""Tests of the scripts that turn the benchmark's JSON into the README's tables and plots.

Run: /usr/bin/python3 -m unittest discover -s tools -p 'test_*.py'
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.dirname(os.path.abspath(__file__))
RESULTS = os.path.join(os.path.dirname(TOOLS), "bench", "results", "gcc.json")


def run(script, *arguments, stdin=b"", env=None):
    """Runs a script of tools/ with `stdin` and returns the finished process."""
    return subprocess.run([sys.executable, os.path.join(TOOLS, script), *arguments],
                          input=stdin, capture_output=True, check=False, env=env)


def side_by_side(**fields):
    """Returns the JSON of one side-by-side median of 16 elements, with `fields` changed."""
    bench = {"run_name": "BM_sideBySide/random/16", "aggregate_name": "median",
             "binarySearch_ns": 1.0, "lower_bound_ns": 2.0, "ratio": 0.5}
    bench.update(fields)
    return json.dumps({"context": {}, "benchmarks": [bench]}).encode()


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

    def test_plot_leaves_no_file(self):
        for name, stdin in self.CASES.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as scratch:
                self.check_one_line(run("plot.py", os.path.join(scratch, "out.svg"), stdin=stdin))
                self.assertEqual([], os.listdir(scratch))

    def test_plot_keeps_an_existing_file(self):
        with tempfile.TemporaryDirectory() as scratch:
            target = os.path.join(scratch, "out.svg")
            with open(target, "wb") as existing:
                existing.write(b"old")
            self.check_one_line(run("plot.py", target, stdin=b"not json"))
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
    """A Python that cannot import matplotlib gets one line naming the Debian package."""

    def test_plot_and_check_docs_name_the_package(self):
        with tempfile.TemporaryDirectory() as shadow:
            with open(os.path.join(shadow, "matplotlib.py"), "w", encoding="utf-8") as module:
                module.write("raise ImportError('hidden for this test')\n")
            env = dict(os.environ, PYTHONPATH=shadow)
            for script, arguments in (("plot.py", [os.path.join(shadow, "out.svg")]),
                                      ("check_docs.py", [])):
                with self.subTest(script):
                    with open(RESULTS, "rb") as results:
                        process = run(script, *arguments, stdin=results.read(), env=env)
                    self.assertEqual(1, process.returncode)
                    self.assertEqual(b"", process.stdout)
                    self.assertNotIn(b"Traceback", process.stderr)
                    self.assertIn(b"python3-matplotlib", process.stderr)
                    self.assertEqual(1, process.stderr.count(b"\n"), process.stderr)


class Plot(unittest.TestCase):
    def test_same_input_gives_same_bytes(self):
        with open(RESULTS, "rb") as results:
            stdin = results.read()
        with tempfile.TemporaryDirectory() as scratch:
            outputs = []
            for name in ("first.svg", "second.svg"):
                path = os.path.join(scratch, name)
                self.assertEqual(0, run("plot.py", path, stdin=stdin).returncode)
                with open(path, "rb") as svg:
                    outputs.append(svg.read())
        self.assertEqual(outputs[0], outputs[1])
        # Text is drawn as paths; each label survives as a comment beside its drawing.
        for label in (b"random keys, half present", b"keys in ascending order",
                      b"equal time (1.0)", b"time ratio, binarySearch / std::lower_bound",
                      b"L2 2 MiB"):
            self.assertIn(b"<!-- " + label, outputs[0])

    def test_usage(self):
        process = run("plot.py")
        self.assertEqual(1, process.returncode)
        self.assertIn(b"usage", process.stderr)


class Ratio(unittest.TestCase):
    def test_prints_the_build_and_a_row_per_pattern(self):
        with open(RESULTS, "rb") as results:
            process = run("ratio.py", stdin=results.read())
        self.assertEqual(0, process.returncode, process.stderr)
        text = process.stdout.decode()
        self.assertTrue(text.startswith("Measured with g++ "), text)
        ratios = text.split("\n\n")[2].splitlines()
        self.assertEqual("| keys | 16 | 100 | 1,000 | 4,096 | 30,000 | 65,536 | 1,000,000 | "
                         "2^22 | 10,000,000 | 2^24 |", ratios[0])
        self.assertEqual(["random keys, half present", "random keys, all present",
                          "runs of 16 equal values, half present",
                          "keys in ascending order, half present",
                          "keys from a window of 1,024 elements, half present"],
                         [row.split(" | ")[0].strip("| ") for row in ratios[2:]])

    def test_marks_the_ratios_above_one(self):
        process = run("ratio.py", stdin=side_by_side(ratio=1.25))
        self.assertIn(b"| random keys, half present | **1.25** |", process.stdout)


if __name__ == "__main__":
    unittest.main()
