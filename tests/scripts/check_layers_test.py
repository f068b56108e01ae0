"""scripts/check-layers on small trees: what it must refuse and what it must let pass.

Each case builds a tree with the repository's own scripts/layers, a few headers
to include and one file under test, runs the check on it and wants its exit
status and, on failure, the offending file and line in what it prints.

Usage: check_layers_test.py REPOSITORY
"""
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

REPO = Path(sys.argv.pop(1) if len(sys.argv) > 1 else Path(__file__).parents[2]).resolve()
CHECK = REPO / "scripts" / "check-layers"

HEADERS = [
    "src/platform/data/Query.h",
    "src/platform/ui/Messages.h",
    "src/session/U_Global_Library.h",
    "src/lookup/Pesquisa.h",
    "src/library/Library.h",
    "hostdb/routines/HostDatabase.h",
    "hostdb/demo/DemoPlant.h",
]

# (file under test, its include line, exit status wanted)
CASES = [
    ("src/session/A.cpp", '#include "platform/data/Query.h"', 0),
    ("src/library/A.cpp", '#include "hostdb/routines/HostDatabase.h"', 0),
    ("src/session/A.cpp", "#include <QString>", 0),
    ("src/frame/A.cpp", '#include "ui_A.h"', 0),  # generated, in no layer
    ("src/session/A.cpp", '#include "library/Library.h"', 1),
    ("src/session/A.cpp", '#include "../library/Library.h"', 1),
    ("src/session/A.cpp", '  #  include "platform/ui/Messages.h"', 1),
    ("src/frame/A.cpp", '#include "lookup/Pesquisa.h"', 1),  # side by side
    ("src/library/A.cpp", '#include "hostdb/demo/DemoPlant.h"', 1),  # no demo in the library
    ("hostdb/routines/A.cpp", '#include "session/U_Global_Library.h"', 1),
    ("src/newunit/A.cpp", '#include "platform/data/Query.h"', 1),  # in no layer
]


def run_check(root):
    return subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True,
                          text=True, timeout=60)


class CheckLayers(unittest.TestCase):
    def tree(self):
        root = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, root)
        (root / "scripts").mkdir()
        shutil.copy(REPO / "scripts" / "layers", root / "scripts" / "layers")
        for header in HEADERS:
            (root / header).parent.mkdir(parents=True, exist_ok=True)
            (root / header).write_text("#pragma once\n")
        return root

    def test_include_lines(self):
        for path, include, wanted in CASES:
            with self.subTest(path=path, include=include):
                root = self.tree()
                (root / path).parent.mkdir(parents=True, exist_ok=True)
                (root / path).write_text(f"// one line before\n{include}\n")
                result = run_check(root)
                self.assertEqual(result.returncode, wanted, result.stderr)
                if wanted:
                    self.assertIn(path, result.stderr)

    def test_the_repository_keeps_its_layers(self):
        result = run_check(REPO)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_a_layer_may_use_only_layers_listed_above_it(self):
        root = self.tree()
        layers = root / "scripts" / "layers"
        layers.write_text("src/session  src/library\nsrc/library  src/session\n")
        result = run_check(root)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("src/library", result.stderr)


if __name__ == "__main__":
    unittest.main()
