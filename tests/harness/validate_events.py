#!/usr/bin/env python3
"""The schema check of the events every scenario's runs wrote
(docs/events.schema.json), once for all of them: each scenario's harness run
leaves its lines in FOLDER (QUORLIN_EVENTS_SCHEMA_LATER), and this reads them
all with one validator.

    validate_events.py FOLDER
"""
import glob
import json
import os
import sys

import jsonschema

SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "docs",
                      "events.schema.json")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: validate_events.py FOLDER")
    with open(SCHEMA, encoding="utf-8") as f:
        validator = jsonschema.Draft202012Validator(json.load(f))
    problems = []
    files = sorted(glob.glob(os.path.join(sys.argv[1], "*.jsonl")))
    checked = 0
    for path in files:
        scenario = os.path.basename(path)[:-len(".jsonl")]
        with open(path, encoding="utf-8") as f:
            for record in map(json.loads, f):
                checked += 1
                line = record["event"]
                kind = line.get("event") if isinstance(line, dict) else "?"
                for error in validator.iter_errors(line):
                    where = "/".join(str(part) for part in error.absolute_path)
                    problems.append(f"{scenario}: {record['where']} ({kind}"
                                    f"{', ' + where if where else ''}): {error.message}")
    print(f"{checked} event lines of {len(files)} scenarios checked against the schema")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
