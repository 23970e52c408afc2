#!/usr/bin/python3
# Applies a fleet policy to a Quorlin discovery report on the controller.

from __future__ import annotations

DOCUMENTATION = r"""
---
module: quorlin_policy
short_description: Apply an update policy to a Quorlin discovery report
description:
  - Reads a discovery report written by C(quorlin /d), turns every item
    whose action the policy does not allow into C(skip) and writes the
    result for C(quorlin -s /u).
  - Only the C(value) of C(action) elements changes; every other byte of the
    report is kept as it was.
  - Runs where the report is, normally the controller (C(delegate_to)).
options:
  src:
    description: The discovery report as fetched from the host (with I(content_b64), where it is written first).
    type: path
    required: true
  content_b64:
    description: The discovery report itself, base64, as the host sent it; written to I(src) first.
    type: str
    default: ""
  dest:
    description: Where the edited report is written (replaced whole, never half written).
    type: path
    required: true
  policy:
    description:
      - The policy, as read from its YAML file. C(default) maps component
        names (C(Bootcode), C(PXE), C(CLP), C(iSCSI), C(IPMI), C(UMP),
        C(NCSI)) or C(default) to the allowed actions; C(models) maps a
        model, by its four ids C(VVVV-DDDD-SSSS-BBBB) or its C(product_id)
        text, to a mapping of the same form.
      - Without any rule an item may only be upgraded.
    type: dict
    default: {}
attributes:
  check_mode:
    support: full
    details: In check mode the edited report is not written.
author: Quorlin developers
"""

EXAMPLES = r"""
- name: Apply the policy
  quorlin_policy:
    src: fleet-run/web01/discovery.xml
    dest: fleet-run/web01/update.xml
    policy: "{{ lookup('ansible.builtin.file', 'policy.yml') | from_yaml }}"
  delegate_to: localhost
"""

RETURN = r"""
items:
  description: Every item of the report, with the action before and after the policy.
  returned: always
  type: list
  elements: dict
writes:
  description: The items that C(quorlin -s /u) will write.
  returned: always
  type: list
  elements: dict
dest_b64:
  description: The edited report, base64.
  returned: always
  type: str
"""


def main():
    from ansible.module_utils.basic import AnsibleModule

    # Here rather than at the top: a linter that checks the arguments loads
    # this file without the role's module_utils.
    from ansible.module_utils.quorlin_policy import run

    module = AnsibleModule(
        argument_spec=dict(
            src=dict(type="path", required=True),
            content_b64=dict(type="str", default=""),
            dest=dict(type="path", required=True),
            policy=dict(type="dict", default={}),
        ),
        supports_check_mode=True,
    )
    result = run(module.params, module.check_mode)
    if result.get("failed"):
        module.fail_json(**result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
