#!/usr/bin/python3
"""Tests of tools/plot.py's drawing, which needs matplotlib. Without it the tests are skipped as
a whole, with status 77 (skipped, for CTest) and the package to install.

Usage: tools/test_plot.py [unittest's options]   (or python3 tools/test_plot.py)
"""
import hashlib
import importlib
import os
import stat
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.dirname(os.path.abspath(__file__))
RESULTS = os.path.join(os.path.dirname(TOOLS), "bench", "results", "gcc.json")


def run(*arguments, stdin=b"", cwd=None):
    """Runs tools/plot.py with `stdin` and returns the finished process."""
    return subprocess.run([sys.executable, os.path.join(TOOLS, "plot.py"), *arguments],
                          input=stdin, capture_output=True, check=False, cwd=cwd)


def results():
    with open(RESULTS, "rb") as stream:
        return stream.read()


class Plot(unittest.TestCase):
    def test_same_input_gives_same_bytes(self):
        with tempfile.TemporaryDirectory() as scratch:
            outputs = []
            for name in ("first.svg", "second.svg"):
                path = os.path.join(scratch, name)
                self.assertEqual(0, run("-o", path, stdin=results()).returncode)
                with open(path, "rb") as svg:
                    outputs.append(svg.read())
        self.assertEqual(outputs[0], outputs[1])
        # Text is drawn as paths; each label survives as a comment beside its drawing.
        for label in (b"random keys, half present", b"keys in ascending order",
                      b"equal time (1.0)", b"time per key, ratio to std::lower_bound",
                      b"L2 2 MiB"):
            self.assertIn(b"<!-- " + label, outputs[0])

    def test_records_the_hash_of_its_data_and_the_versions(self):
        import matplotlib
        from matplotlib import ft2font
        with tempfile.TemporaryDirectory() as scratch:
            path = os.path.join(scratch, "out.svg")
            self.assertEqual(0, run(RESULTS, "-o", path).returncode)
            with open(path, "rb") as svg:
                stamp = (f"data sha256 {hashlib.sha256(results()).hexdigest()}; matplotlib "
                         f"{matplotlib.__version__}; freetype {ft2font.__freetype_version__}<")
                self.assertIn(stamp.encode(), svg.read())

    def test_a_dash_writes_standard_output(self):
        with tempfile.TemporaryDirectory() as scratch:
            process = run(RESULTS, "-o", "-", cwd=scratch)
            self.assertEqual(0, process.returncode, process.stderr)
            self.assertTrue(process.stdout.startswith(b"<?xml"), process.stdout[:40])
            self.assertIn(b"</svg>", process.stdout)
            self.assertEqual([], os.listdir(scratch))
            path = os.path.join(scratch, "out.svg")
            run(RESULTS, "-o", path)
            with open(path, "rb") as svg:
                self.assertEqual(svg.read(), process.stdout)

    def test_an_unwritable_output_is_named(self):
        with tempfile.TemporaryDirectory() as scratch:
            locked = os.path.join(scratch, "locked")
            os.mkdir(locked)
            os.chmod(locked, stat.S_IRUSR | stat.S_IXUSR)
            cases = {"a missing folder": os.path.join(scratch, "missing", "out.svg")}
            if os.geteuid() != 0:  # root writes anywhere
                cases["a read-only folder"] = os.path.join(locked, "out.svg")
            for name, path in cases.items():
                with self.subTest(name):
                    process = run(RESULTS, "-o", path)
                    self.assertEqual(1, process.returncode)
                    self.assertEqual(1, process.stderr.count(b"\n"), process.stderr)
                    self.assertIn(f"cannot write {path}: ".encode(), process.stderr)
                    self.assertNotIn(b".plot-", process.stderr)
            os.chmod(locked, stat.S_IRWXU)


def main():
    if any(argument in ("-h", "--help") for argument in sys.argv[1:]):
        print(__doc__.strip())
        sys.exit(0)
    try:
        importlib.import_module("matplotlib")
    except ImportError:
        print("SKIPPED: needs matplotlib (Debian package python3-matplotlib, seen by "
              f"/usr/bin/python3; this is {sys.executable})")
        sys.exit(77)
    unittest.main()


if __name__ == "__main__":
    main()
