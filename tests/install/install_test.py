"""The system as it installs: the files `cmake --install` lays down and nothing
else, the one version every part reports, and the manual pages as man reads them.

Usage: install_test.py --source DIR --build DIR --cmake CMAKE --version X.Y.Z
       --prefix P --libdir D --bindir D --mandir D --datarootdir D --settings FILE
       --velna-r14 EXE --velna-hostdb EXE --library SO   [unittest options]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

parser = argparse.ArgumentParser()
for name in ("source", "build", "cmake", "version", "prefix", "libdir", "bindir", "mandir",
             "datarootdir", "settings", "velna-r14", "velna-hostdb", "library"):
    parser.add_argument("--" + name, required=True)
ARGS, rest = parser.parse_known_args()
sys.argv[1:] = rest
SOURCE = Path(ARGS.source)
VERSION = ARGS.version
MAJOR = VERSION.split(".")[0]
# The settings the system reads; the example file and its manual page name each.
SETTINGS_KEYS = ["RolePassword", "Locale", "StatementTimeout", "SqliteBusyTimeout",
                 "OracleOdbcDriver", "OracleOdbcAttributes"]


def run(*command, env=None, check=True):
    result = subprocess.run([str(c) for c in command], capture_output=True, text=True,
                            timeout=300, env=env)
    if check and result.returncode != 0:
        raise AssertionError(f"{command} exited {result.returncode}: {result.stderr}")
    return result


def soname(library):
    dynamic = run("objdump", "-p", library).stdout
    match = re.search(r"^\s*SONAME\s+(\S+)", dynamic, re.MULTILINE)
    return match and match.group(1)


def man_page(name, section):
    return Path(ARGS.build) / "docs" / "man" / f"{name}.{section}"


class InstalledTree(unittest.TestCase):
    """`cmake --install` into a scratch root, as the package build does."""

    @classmethod
    def setUpClass(cls):
        cls.root = Path(tempfile.mkdtemp())
        env = dict(os.environ, DESTDIR=str(cls.root))
        run(ARGS.cmake, "--install", ARGS.build, env=env)
        cls.prefix = cls.root / ARGS.prefix.lstrip("/")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root)

    def test_the_files_and_nothing_else(self):
        lib = f"{ARGS.libdir}/velna-r14"
        doc = f"{ARGS.datarootdir}/doc/velna-r14"
        wanted = {
            f"{ARGS.bindir}/velna-r14", f"{ARGS.bindir}/velna-hostdb",
            f"{lib}/libvelna-r14.so.{VERSION}", f"{lib}/libvelna-r14.so.{MAJOR}",
            f"{ARGS.mandir}/man1/velna-r14.1", f"{ARGS.mandir}/man1/velna-hostdb.1",
            f"{ARGS.mandir}/man5/velna-r14.ini.5",
            f"{doc}/README.md", f"{doc}/docs/architecture.md",
        }
        wanted |= {f"{doc}/docs/{p.name}" for p in (SOURCE / "docs").glob("*.png")}
        wanted = {str(Path(ARGS.prefix) / p) for p in wanted} | {ARGS.settings}
        found = {"/" + str(p.relative_to(self.root)) for p in self.root.rglob("*")
                 if not p.is_dir()}
        self.assertEqual(found, wanted, "(no headers, tests, benchmarks or velna-host)")

        # The host loads the SONAME's link, which leads to this version's file.
        link = self.prefix / lib / f"libvelna-r14.so.{MAJOR}"
        self.assertTrue(link.is_symlink())
        self.assertEqual(os.readlink(link), f"libvelna-r14.so.{VERSION}")
        self.assertEqual(soname(link), f"libvelna-r14.so.{MAJOR}")

    def test_the_plants_settings_file_is_the_commented_example_for_root_and_its_group(self):
        installed = self.root / Path(ARGS.settings).relative_to("/")
        self.assertEqual(installed.stat().st_mode & 0o777, 0o640)
        text = installed.read_text(encoding="utf-8")
        self.assertEqual(text, (SOURCE / "docs" / "velna-r14.ini").read_text(encoding="utf-8"))
        for key in SETTINGS_KEYS:
            self.assertRegex(text, rf"(?m)^;{key}=", key)
        # Every line that is not a comment is the section or empty: it sets nothing.
        for line in text.splitlines():
            self.assertTrue(line == "" or line.startswith(";") or line == "[General]", line)

    def test_the_installed_tools_run_without_the_build_tree(self):
        for tool in ("velna-r14", "velna-hostdb"):
            exe = self.prefix / ARGS.bindir / tool
            self.assertNotIn("RUNPATH", run("objdump", "-p", exe).stdout)
            self.assertEqual(run(exe, "--version").stdout.strip(), f"{tool} {VERSION}")


class OneVersion(unittest.TestCase):
    """Every part of the system reports the project's version."""

    def test_tools_library_package_and_pages_agree(self):
        self.assertEqual(run(ARGS.velna_r14, "--version").stdout.strip(),
                         f"velna-r14 {VERSION}")
        self.assertEqual(run(ARGS.velna_hostdb, "--version").stdout.strip(),
                         f"velna-hostdb {VERSION}")
        self.assertTrue(ARGS.library.endswith(f"libvelna-r14.so.{VERSION}"), ARGS.library)
        self.assertEqual(soname(ARGS.library), f"libvelna-r14.so.{MAJOR}")
        changelog = (SOURCE / "debian" / "changelog").read_text(encoding="utf-8")
        self.assertEqual(re.match(r"velna-r14 \(([^)]+)\)", changelog).group(1), VERSION)
        # The pages' title lines: the program and version they describe.
        for name, section, program in (("velna-r14", 1, "velna-r14"),
                                       ("velna-hostdb", 1, "velna-hostdb"),
                                       ("velna-r14.ini", 5, "velna-r14")):
            title = next(line for line in man_page(name, section).read_text(encoding="utf-8")
                         .splitlines() if line.startswith(".TH "))
            self.assertIn(f'"{program} {VERSION}"', title.replace("\\-", "-"))

    def test_the_pdf_names_its_creator_with_the_version(self):
        work = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, work)
        plant = work / "planta.sqlite"
        env = dict(os.environ, VELNA_ROLE_PASSWORD="senha-da-versao-1",
                   VELNA_SETTINGS_FILE=str(work / "nenhum.ini"), LC_ALL="C.UTF-8")
        run(ARGS.velna_hostdb, "--sqlite", plant, "--first-day", "04/03/2024", "--days", "1",
            "--head-per-day", "12", env=env)
        pdf = work / "mapa.pdf"
        run(ARGS.velna_r14, "--database", plant, "--user", "VELNA_DEMO",
            "--company", "1", "--no-slaughter-filter", "--no-loading-filter", "--quiet",
            "--output", pdf, env=env)
        info = run("pdfinfo", pdf).stdout
        self.assertRegex(info, rf"(?m)^Creator:\s+velna-r14 {re.escape(VERSION)}$")


class ManualPages(unittest.TestCase):
    """The pages as `man` shows them: no warning, Portuguese headings, every option."""

    PAGES = [("velna-r14", 1), ("velna-hostdb", 1), ("velna-r14.ini", 5)]

    def man(self, page, *options, env_extra=None):
        env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", MANROFFSEQ="")
        env.update(env_extra or {})
        return run("man", *options, "-l", page, env=env, check=False)

    def test_man_reads_each_page_without_a_warning(self):
        for name, section in self.PAGES:
            with self.subTest(page=f"{name}({section})"):
                page = man_page(name, section)
                result = self.man(page, "--warnings")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, "")
                for heading in ("NOME", "DESCRIÇÃO", "VEJA TAMBÉM"):
                    self.assertRegex(result.stdout, rf"(?m)^{heading}$")
                # The whatis line apropos and lintian read.
                whatis = run("lexgrog", page).stdout
                self.assertIn(f'"{name} - ', whatis)

    def test_each_tools_page_has_every_option_of_its_help(self):
        for tool, exe in (("velna-r14", ARGS.velna_r14),
                          ("velna-hostdb", ARGS.velna_hostdb)):
            with self.subTest(tool=tool):
                options = set(re.findall(r"(?m)^\s+(--[a-z-]+)", run(exe, "--help").stdout))
                self.assertGreater(len(options), 3)
                shown = self.man(man_page(tool, 1)).stdout
                for option in sorted(options):
                    self.assertRegex(shown, rf"(?m)^\s+{re.escape(option)}\b", option)

    def test_the_settings_page_names_every_key_and_the_order_of_the_files(self):
        shown = self.man(man_page("velna-r14.ini", 5)).stdout
        for key in SETTINGS_KEYS:
            self.assertIn(key, shown)
        order = shown[shown.index("DESCRIÇÃO"):]
        self.assertLess(order.index("VELNA_SETTINGS_FILE"), order.index(".config/velna"))
        self.assertLess(order.index(".config/velna"), order.index(ARGS.settings))


if __name__ == "__main__":
    unittest.main(verbosity=2)
