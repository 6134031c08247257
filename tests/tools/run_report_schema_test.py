#!/usr/bin/env python3
"""notavo-sim run --json against docs/run-report.schema.json: the reports of
modules that change records of several kinds, talk to the user, throw, leave
an edit open, with a trace and without, are all valid; a report of another
format, a change given as prose and a count given as a sentence are not.

    run_report_schema_test.py SIM SOURCE_DIR FIXTURES PLUGIN
"""
import copy
import json
import pathlib
import subprocess
import sys

import jsonschema

sim, source, fixtures, plugin = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3]), sys.argv[4]
schema = json.loads((source / "docs/run-report.schema.json").read_text())
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)
examples = source / "examples"
quartet = str(examples / "validation-quartet.json")
suite = str(examples / "suite-in-three-movements.json")

# module, score, extra arguments, exit status
runs = [
    (plugin, suite, ["--trace"], 0),
    (plugin, suite, ["--select", "30-144", "--changed-only"], 0),
    (str(fixtures / "template_module.so"), quartet, [], 0),
    (str(fixtures / "record_writer_module.so"), quartet, ["--trace"], 0),
    (str(fixtures / "dialogue_module.so"), quartet, ["--answer", "yes", "--document", suite], 0),
    (str(fixtures / "shell_caught_module.so"), quartet, [], 1),
    (str(fixtures / "fixture_edit_left_open.so"), quartet, [], 1),
]
failed = False
reports = []
for module, score, extra, status in runs:
    args = [sim, "run", module, score, "--command", "0", "--json"] + extra
    done = subprocess.run(args, capture_output=True, text=True)
    name = " ".join([pathlib.Path(module).name] + extra)
    if done.returncode != status:
        print(f"FAIL: {name}: exit status {done.returncode}, not {status}: {done.stderr}")
        failed = True
        continue
    report = json.loads(done.stdout)
    errors = sorted(validator.iter_errors(report), key=lambda e: list(e.path))
    for e in errors[:5]:
        print(f"FAIL: {name}: {'/'.join(map(str, e.path))}: {e.message}")
    failed = failed or bool(errors)
    reports.append((name, report))

# What each report holds, beyond its form: the kinds of change seen at all.
seen = {c["change"] for _, r in reports for c in r["changes"]}
if seen != {"created", "changed", "deleted"}:
    print(f"FAIL: the reports hold changes of {sorted(seen)}, not all three kinds")
    failed = True
hexed = [c for _, r in reports for c in r["changes"] if "beforeHex" in c]
if not hexed:
    print("FAIL: no change of a flag word carries its hexadecimal text")
    failed = True

# The schema holds the form: these are refused.
name, good = reports[0]
mutations = {
    "another format": lambda r: r.__setitem__("format", 2),
    "a change as prose": lambda r: r["changes"].__setitem__(0, "left margin 216 -> 0"),
    "a count as a sentence": lambda r: r.__setitem__("records", "changed 3 staff systems"),
    "a version word in decimal": lambda r: r.__setitem__("hostVersion", "285212672"),
}
for what, mutate in mutations.items():
    bad = copy.deepcopy(good)
    mutate(bad)
    if validator.is_valid(bad):
        print(f"FAIL: the schema accepts {what}")
        failed = True

if failed:
    sys.exit(1)
print(f"ok: {len(reports)} reports agree with the schema")
