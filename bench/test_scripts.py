#!/usr/bin/python3
"""Tests of the scripts that turn the benchmark's JSON into the README's tables and plots.

Run: /usr/bin/python3 -m unittest discover -s bench -p 'test_*.py'
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

BENCH = os.path.dirname(os.path.abspath(__file__))
RESULTS = os.path.join(BENCH, "results", "gcc.json")


def run(script, *arguments, stdin=b""):
    """Runs a script of bench/ with `stdin` and returns the finished process."""
    return subprocess.run([sys.executable, os.path.join(BENCH, script), *arguments],
                          input=stdin, capture_output=True, check=False)


class BadInput(unittest.TestCase):
    """Each script answers bad input with one line on standard error and a failing status."""

    CASES = {
        "no input": b"",
        "not JSON": b"{\"benchmarks\": [",
        "JSON that is not an object": b"[1, 2]",
        "no side-by-side results": json.dumps(
            {"context": {}, "benchmarks": [{"run_name": "BM_binarySearch/16"}]}).encode(),
        "a failed benchmark": json.dumps({"benchmarks": [
            {"run_name": "BM_sideBySide/16", "error_occurred": True,
             "error_message": "wrong answer"}]}).encode(),
    }

    def check_one_line(self, process):
        self.assertNotEqual(0, process.returncode)
        self.assertEqual(b"", process.stdout)
        self.assertEqual(1, process.stderr.count(b"\n"), process.stderr)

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
        for label in (b"binarySearch", b"std::lower_bound", b"time per search (ns)",
                      b"time ratio", b"L2 2 MiB"):
            self.assertIn(b"<!-- " + label, outputs[0])

    def test_usage(self):
        process = run("plot.py")
        self.assertNotEqual(0, process.returncode)
        self.assertIn(b"usage", process.stderr)


class Ratio(unittest.TestCase):
    def test_prints_the_build_and_one_row_per_size(self):
        with open(RESULTS, "rb") as results:
            process = run("ratio.py", stdin=results.read())
        self.assertEqual(0, process.returncode)
        lines = process.stdout.decode().splitlines()
        self.assertTrue(lines[0].startswith("Measured with g++ "), lines[0])
        rows = [line for line in lines if line.startswith("| ") and line[2].isdigit()]
        self.assertEqual(["16", "64", "256", "1024", "4096", "16384", "65536", "262144",
                          "1048576", "4194304", "16777216"],
                         [row.split(" | ")[0].strip("| ") for row in rows])


if __name__ == "__main__":
    unittest.main()
