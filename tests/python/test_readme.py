"""The README's example of the module, run as a reader would: from the example study's folder,
after ombrix."""
import os
import re
import subprocess
import sys

from conftest import MAKE_STUDY, OMBRIX


def test_readme_example(tmp_path):
    readme = open(os.path.join(os.path.dirname(__file__), "..", "..", "README.md"), encoding="utf-8").read()
    section = readme.split("\n## Python\n", 1)[1].split("\n## ", 1)[0]
    code = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    listed = subprocess.run([MAKE_STUDY, str(tmp_path / "example")], check=True, capture_output=True,
                            text=True).stdout.strip()
    subprocess.run([OMBRIX, listed], check=True, capture_output=True)
    done = subprocess.run([sys.executable, "-c", code], cwd=tmp_path / "example", capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert re.fullmatch(r"\d+ channels, \d+ samples at 1000 Hz", lines[0])
    stims = [line for line in lines[1:] if re.fullmatch(r"\s+[\d.]+ s  20\d\d  \w+", line)]
    assert stims and len(stims) == len(lines) - 2
    assert lines[-1].startswith("not read: ")
