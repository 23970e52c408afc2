"""The fleet policy on a discovery report: which actions survive, and that
nothing but the action values changes."""

import importlib.util
import re
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
MODULE = HERE.parents[1] / "contrib" / "ansible" / "roles" / "quorlin_fleet" / "module_utils" / "quorlin_policy.py"
module_source = importlib.util.spec_from_file_location("quorlin_policy", MODULE)
qp = importlib.util.module_from_spec(module_source)
module_source.loader.exec_module(qp)

# report.xml, as discovery wrote it for a K1100i and a K5610, with the
# K5610's PXE item set to downgrade by hand.
REPORT = (HERE / "report.xml").read_bytes()
K1100I_IDS, K1100I_NAME = "1F2B-7A03-1E5A-0A31", "Korvane KV5715 Gigabit Ethernet"
K5610_IDS, K5610_NAME = "1F2B-7A24-1E5A-0B21", "Korvane KV57414 25 Gigabit Ethernet"
AS_WRITTEN = ["rewrite", "upgrade", "upgrade", "rewrite", "downgrade", "skip", "upgrade"]
ACTION = re.compile(rb'(<action value=")([^"]*)(")')

# (what the case shows, policy, the actions afterwards: K1100i Bootcode, PXE,
# NCSI; K5610 Bootcode, PXE, UMP, NCSI)
CASES = [
    ("no policy: upgrades only", {}, ["skip", "upgrade", "upgrade", "skip", "skip", "skip", "upgrade"]),
    ("an empty default rule", {"default": None, "models": None}, ["skip", "upgrade", "upgrade", "skip", "skip", "skip", "upgrade"]),
    (
        "the default allows everything",
        {"default": {"default": ["upgrade", "rewrite", "downgrade"]}},
        AS_WRITTEN,
    ),
    (
        "a component rule before the default",
        {"default": {"default": ["upgrade"], "Bootcode": ["rewrite"]}},
        ["rewrite", "upgrade", "upgrade", "rewrite", "skip", "skip", "upgrade"],
    ),
    (
        "a model by its name",
        {"models": {K5610_NAME: {"PXE": ["downgrade"], "NCSI": []}}},
        ["skip", "upgrade", "upgrade", "skip", "downgrade", "skip", "skip"],
    ),
    (
        "ids come before the name",
        {"models": {K5610_NAME: {"default": []}, K5610_IDS: {"PXE": ["downgrade"]}}},
        ["skip", "upgrade", "upgrade", "skip", "downgrade", "skip", "upgrade"],
    ),
    (
        "the model's default before the top-level rule",
        {"default": {"default": ["upgrade", "rewrite"]}, "models": {K1100I_IDS: {"default": []}}},
        ["skip", "skip", "skip", "rewrite", "skip", "skip", "upgrade"],
    ),
    (
        "a component the model does not name takes the top-level rule",
        {"default": {"NCSI": []}, "models": {K1100I_NAME: {"PXE": []}}},
        ["skip", "skip", "skip", "skip", "skip", "skip", "skip"],
    ),
    (
        "names match exactly",
        {"models": {K5610_NAME.lower(): {"default": ["downgrade", "rewrite"]}, "1f2b-7a24-1e5a-0b21": {"default": []}}},
        ["skip", "upgrade", "upgrade", "skip", "skip", "skip", "upgrade"],
    ),
]

BAD_POLICIES = [
    ("a component in other letter case", {"default": {"pxe": ["upgrade"]}}),
    ("an action in other letter case", {"default": {"default": ["Upgrade"]}}),
    ("an unknown action", {"default": {"default": ["skip"]}}),
    ("actions not in a list", {"default": {"default": "upgrade"}}),
    ("an unknown top-level key", {"defaults": {}}),
    ("models not a mapping", {"models": ["x"]}),
    ("a model's rule not a mapping", {"models": {K5610_NAME: ["upgrade"]}}),
    ("not a mapping at all", ["upgrade"]),
]


def expected_bytes(actions):
    values = iter(actions)
    return ACTION.sub(lambda m: m.group(1) + next(values).encode() + m.group(3), REPORT)


class PolicyTest(unittest.TestCase):
    def test_cases(self):
        self.assertEqual([m.group(2).decode() for m in ACTION.finditer(REPORT)], AS_WRITTEN)
        for what, policy, actions in CASES:
            with self.subTest(what):
                out, items = qp.apply_policy(REPORT, policy)
                self.assertEqual([i["action"] for i in items], actions)
                self.assertEqual([i["action_before"] for i in items], AS_WRITTEN)
                # Every other byte, the mark and the declaration included, stays.
                self.assertEqual(out, expected_bytes(actions))
                self.assertEqual([i["write"] for i in items], [a != "skip" for a in actions])

    def test_items_name_what_is_written(self):
        _, items = qp.apply_policy(REPORT, {})
        self.assertEqual(
            items[1],
            {
                "mac": "001F2B2D0E44",
                "ids": K1100I_IDS,
                "model": K1100I_NAME,
                "component": "PXE",
                "installed": "7.0.8",
                "package": "7.0.9",
                "action_before": "upgrade",
                "action": "upgrade",
                "write": True,
                "text": "001F2B2D0E44 Korvane KV5715 Gigabit Ethernet PXE: 7.0.8 -> 7.0.9 (upgrade)",
            },
        )

    def test_actions_as_the_program_reads_them(self):
        # The program takes an action that contains a word, letter case as
        # written; anything else selects nothing and is left as it is.
        for value, policy, after in [
            ("Upgrade", {}, "Upgrade"),
            ("", {}, ""),
            ("rewrite please", {}, "skip"),
            ("upgrade-now", {}, "upgrade-now"),
            ("upgrade,downgrade", {"default": {"default": ["upgrade"]}}, "skip"),
            ("upgrade,downgrade", {"default": {"default": ["upgrade", "downgrade"]}}, "upgrade,downgrade"),
        ]:
            with self.subTest(value=value):
                report = REPORT.replace(b'<action value="upgrade" />', b'<action value="%s" />' % value.encode(), 1)
                out, items = qp.apply_policy(report, policy)
                self.assertEqual(items[1]["action"], after)
                self.assertIn(b'<action value="%s" />' % after.encode(), out)

    def test_forms_the_parser_accepts(self):
        # Element and attribute names in any letter case, single quotes,
        # blanks around "=", another attribute first: still found, still
        # the only bytes changed.
        report = REPORT.replace(b'<action value="upgrade" />', b"<ACTION note='x>y'  Value = 'upgrade'/>", 1)
        everything_but_pxe = {"default": {"default": ["upgrade", "rewrite", "downgrade"], "PXE": []}}
        out, items = qp.apply_policy(report, everything_but_pxe)
        self.assertEqual(items[1]["action"], "skip")
        expected = report.replace(b"Value = 'upgrade'", b"Value = 'skip'")
        self.assertEqual(out, expected.replace(b'"downgrade"', b'"skip"'))

    def test_bad_policies_are_refused(self):
        for what, policy in BAD_POLICIES:
            with self.subTest(what), self.assertRaises(qp.PolicyError):
                qp.apply_policy(REPORT, policy)

    def test_bad_reports_are_refused(self):
        for what, report in [
            ("another root", REPORT.replace(b"valtro_rom_discovery", b"report")),
            ("not well-formed", REPORT[:-40]),
            ("empty", b""),
        ]:
            with self.subTest(what), self.assertRaises(qp.PolicyError):
                qp.apply_policy(report, {})

    def test_root_in_other_letter_case(self):
        report = REPORT.replace(b"valtro_rom_discovery", b"VALTRO_ROM_DISCOVERY")
        out, _ = qp.apply_policy(report, {})
        self.assertEqual(out.count(b'"skip"'), 4)

    def test_write_whole(self):
        import tempfile

        with tempfile.TemporaryDirectory() as d:
            dest = Path(d) / "update.xml"
            dest.write_bytes(b"old")
            qp.write_whole(str(dest), b"new")
            self.assertEqual(dest.read_bytes(), b"new")
            self.assertEqual([p.name for p in Path(d).iterdir()], ["update.xml"])


if __name__ == "__main__":
    unittest.main()
