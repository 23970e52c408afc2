# Applies the policy in the controller's own process: the same work as the
# quorlin_policy module, without starting a module for every host.

from __future__ import annotations

import importlib.util
import os

from ansible.errors import AnsibleActionFail
from ansible.plugins.action import ActionBase

_UTILS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "module_utils", "quorlin_policy.py")
_spec = importlib.util.spec_from_file_location("quorlin_policy_module", _UTILS)
_policy = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_policy)


class ActionModule(ActionBase):
    TRANSFERS_FILES = False
    _VALID_ARGS = frozenset(("src", "content_b64", "dest", "policy"))

    def run(self, tmp=None, task_vars=None):
        result = super().run(tmp, task_vars)
        args = self._task.args
        for name in ("src", "dest"):
            if not isinstance(args.get(name), str) or not args[name]:
                raise AnsibleActionFail("%s is required" % name)
        if not isinstance(args.get("policy", {}), dict):
            raise AnsibleActionFail("policy must be a mapping")
        params = {
            "src": os.path.expanduser(args["src"]),
            "dest": os.path.expanduser(args["dest"]),
            "content_b64": args.get("content_b64") or "",
            "policy": args.get("policy") or {},
        }
        result.update(_policy.run(params, bool(self._play_context.check_mode)))
        return result
