#!/usr/bin/python3
"""Oracle's dialect of every statement, read by an Oracle SQL parser.

No Oracle server runs where we build, so the Oracle texts are checked as far as
a parser can: each one parses as Oracle SQL (a PL/SQL block statement by
statement), and it has the same markers, the same parameters, the same result
column names and calls the same host routines as the PostgreSQL and SQLite
texts of the same statement.

    oracle_dialect_test.py SOURCE_DIR      exit 0 when every check holds, 1 otherwise
"""

import collections
import pathlib
import re
import sys

import sqlglot
from sqlglot import exp

# The folders that keep statements per dialect, under the source tree.
OWNERS = ["src/session/sql", "src/reports/shipping_map/sql"]
REFERENCES = ["postgres", "sqlite"]

# Routines the other dialects' host databases define in place of an Oracle
# built-in, and the built-in the Oracle text must use instead.
STAND_INS = {
    "velna_set_role": r"\bDBMS_SESSION\.SET_ROLE\s*\(\s*'VELNA_USER IDENTIFIED BY",
    "velna_session_user": r"\bUSER\b",
}


def strip_comments_and_strings(text):
    """The text with comments removed and string literals emptied, so that
    what is left is code; quoted identifiers stay."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        if text.startswith("--", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            out.append(" ")
        elif text[i] == "'":
            j = i + 1
            while j < n:
                if text[j] == "'" and text.startswith("''", j):
                    j += 2
                elif text[j] == "'":
                    break
                else:
                    j += 1
            out.append("''")
            i = j + 1
        elif text[i] == '"':
            j = text.find('"', i + 1)
            j = n - 1 if j < 0 else j
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def markers(text):
    """The comment markers a run replaces, with how often each occurs."""
    return collections.Counter(re.findall(r"/\*([A-Z]+)\*/", text))


def parameters(text):
    """The named parameters, as the data layer finds them (case ignored)."""
    code = re.sub(r'"[^"]*"', '""', strip_comments_and_strings(text))
    return {m.lower() for m in re.findall(r"(?<![:\w]):([A-Za-z_]\w*)", code)}


def routines(text):
    """The host routines called, in the flattened spelling of the other
    dialects (VELNA.PKG_VELNA.GET_EMPRESA is velna_pkg_velna_get_empresa)."""
    code = re.sub(r'"[^"]*"', '""', strip_comments_and_strings(text))
    names = set(re.findall(r"\b([A-Za-z_]\w*(?:\.[A-Za-z_]\w*)*)\s*\(", code))
    names |= set(re.findall(r"\b([A-Za-z_]\w*\.[A-Za-z_]\w*\.[A-Za-z_]\w*)\b", code))
    # a PL/SQL call of a routine without arguments: BEGIN VELNA.SET_NLS_PARAMETERS; END;
    names |= set(re.findall(r"(?i)(?:\bBEGIN|;)\s*([A-Za-z_]\w*(?:\.[A-Za-z_]\w*)+)\s*;", code))
    return {n.lower().replace(".", "_") for n in names if n.lower().startswith("velna")}


def parenthesise_trim(text):
    """TRIM(a || b) with its argument in parentheses: Debian's sqlglot reads
    TRIM's argument as a single term. Only the reference texts need it."""
    out = []
    i = 0
    while True:
        m = re.search(r"\btrim\(", text[i:], re.IGNORECASE)
        if not m:
            out.append(text[i:])
            return "".join(out)
        start = i + m.end()
        depth = 1
        j = start
        while j < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[j], 0)
            j += 1
        out.append(text[i:start] + "(" + parenthesise_trim(text[start:j - 1]) + "))")
        i = j


def leftmost_select(node):
    while isinstance(node, exp.Union):
        node = node.this
    if isinstance(node, exp.Subquery):
        return leftmost_select(node.this)
    return node


def result_columns(tree, fold_upper):
    """The names of the result columns of a query: through SELECT * into its
    source, through a union to its first branch. Unquoted names fold to
    capitals in Oracle; (quoted, name) pairs."""
    select = leftmost_select(tree)
    names = []
    for projection in select.expressions:
        if isinstance(projection, exp.Star):
            source = select.args["from"].expressions[0]
            return result_columns(source.this if isinstance(source, exp.Subquery) else source,
                                  fold_upper)
        if isinstance(projection, exp.Alias):
            ident = projection.args["alias"]
        elif isinstance(projection, exp.Column):
            ident = projection.args["this"]
        else:
            raise ValueError(f"result column without a name: {projection.sql()}")
        quoted = bool(ident.args.get("quoted"))
        name = ident.name
        names.append((quoted, name if quoted or not fold_upper else name.upper()))
    return names


def same_names(oracle, reference):
    if len(oracle) != len(reference):
        return False
    for (q1, a), (q2, b) in zip(oracle, reference):
        # a name no dialect quotes compares as each database folds it
        if a != b and (q1 or q2 or a.upper() != b.upper()):
            return False
    return True


def parse_oracle(text):
    """Parses an Oracle statement; a PL/SQL block BEGIN ... END; statement by
    statement (IF conditions, calls). Answers the query tree, or None for a block."""
    body = strip_comments_and_strings(text).strip()
    block = re.fullmatch(r"(?is)BEGIN\s+(.*)\s+END\s*;", body)
    if not block:
        tree = sqlglot.parse_one(text, read="oracle")
        if not isinstance(tree, (exp.Select, exp.Union)):
            raise ValueError(f"not understood as a query: {type(tree).__name__}")
        return tree
    # The block's text with its strings kept, for the parser.
    original = re.fullmatch(r"(?is)\s*BEGIN\s+(.*)\s+END\s*;\s*",
                            re.sub(r"--[^\n]*", "", text)).group(1)
    statements = split_statements(original)
    if statements[-1].strip():
        raise ValueError(f"PL/SQL statement without its semicolon: {statements[-1].strip()}")
    for statement in statements:
        statement = statement.strip()
        if not statement or re.fullmatch(r"(?i)END\s+IF", statement):
            continue
        condition = re.fullmatch(r"(?is)IF\s+(.*?)\s+THEN\s+(.*)", statement)
        if condition:
            sqlglot.parse_one(f"SELECT 1 FROM DUAL WHERE {condition.group(1)}", read="oracle")
            statement = condition.group(2)
        call = sqlglot.parse_one(f"SELECT {statement} FROM DUAL", read="oracle").expressions[0]
        if not isinstance(call, (exp.Anonymous, exp.Column, exp.Dot, exp.Func)):
            raise ValueError(f"not a procedure call: {statement}")
    return None


def split_statements(text):
    """Splits PL/SQL at semicolons outside strings."""
    parts, current, quoted = [], [], False
    for ch in text:
        if ch == "'":
            quoted = not quoted
        if ch == ";" and not quoted:
            parts.append("".join(current))
            current = []
        else:
            current.append(ch)
    parts.append("".join(current))
    return parts


def check_owner(root, owner, failures):
    folder = root / owner
    names = set()
    for dialect in REFERENCES:
        names |= {p.stem for p in (folder / dialect).glob("*.sql")}
    oracle_names = {p.stem for p in (folder / "oracle").glob("*.sql")}
    for missing in sorted(names - oracle_names):
        failures.append(f"{owner}/oracle/{missing}.sql: missing")
    for extra in sorted(oracle_names - names):
        failures.append(f"{owner}/oracle/{extra}.sql: no other dialect has it")
    for name in sorted(names & oracle_names):
        where = f"{owner}/oracle/{name}.sql"
        oracle = (folder / "oracle" / f"{name}.sql").read_text(encoding="utf-8")
        try:
            tree = parse_oracle(oracle)
        except Exception as error:  # the parser's own error types vary by version
            failures.append(f"{where}: does not parse as Oracle SQL: {error}")
            continue
        for dialect in REFERENCES:
            path = folder / dialect / f"{name}.sql"
            if not path.exists():
                continue
            reference = path.read_text(encoding="utf-8")
            if markers(oracle) != markers(reference):
                failures.append(f"{where}: markers {dict(markers(oracle))} but {dialect} has "
                                f"{dict(markers(reference))}")
            if parameters(oracle) != parameters(reference):
                failures.append(f"{where}: parameters {sorted(parameters(oracle))} but {dialect} "
                                f"has {sorted(parameters(reference))}")
            theirs_called = routines(reference)
            for stand_in, built_in in STAND_INS.items():
                if stand_in in theirs_called:
                    theirs_called.discard(stand_in)
                    if not re.search(built_in, oracle):
                        failures.append(f"{where}: {dialect} calls {stand_in}, which stands "
                                        f"for Oracle's {built_in}, not found")
            if routines(oracle) != theirs_called:
                failures.append(f"{where}: calls {sorted(routines(oracle))} but {dialect} calls "
                                f"{sorted(theirs_called)}")
            if tree is None:
                continue
            try:
                code = parenthesise_trim(re.sub(r"(?s)/\*.*?\*/|--[^\n]*", " ", reference))
                theirs = result_columns(sqlglot.parse_one(code, read=dialect), False)
            except Exception as error:
                failures.append(f"{owner}/{dialect}/{name}.sql: result columns unreadable: "
                                f"{error}")
                continue
            ours = result_columns(tree, True)
            if not same_names(ours, theirs):
                failures.append(f"{where}: result columns {[n for _, n in ours]} but {dialect} "
                                f"has {[n for _, n in theirs]}")


def main(argv):
    if len(argv) != 2 or argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(argv) == 2 else 2
    root = pathlib.Path(argv[1])
    failures = []
    for owner in OWNERS:
        check_owner(root, owner, failures)
    for failure in failures:
        print(failure)
    print(f"sqlglot {sqlglot.__version__}: {'FAILED' if failures else 'all Oracle statements match'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
