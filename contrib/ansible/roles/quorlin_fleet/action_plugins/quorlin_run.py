# Runs the quorlin_run module on the host and keeps, on the controller, the
# reports it brings back: discovery's as the host wrote it and the one the
# policy made of it, as pushed to the host.

from __future__ import annotations

import base64
import importlib.util
import os

from ansible.plugins.action import ActionBase

REPORTS = (("report_b64", "discovery.xml"), ("update_b64", "update.xml"))

_UTILS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "module_utils", "quorlin_files.py")
_source = importlib.util.spec_from_file_location("quorlin_files_module", _UTILS)
_files = importlib.util.module_from_spec(_source)
_source.loader.exec_module(_files)


class ActionModule(ActionBase):
    def run(self, tmp=None, task_vars=None):
        result = super().run(tmp, task_vars)
        args = dict(self._task.args)
        folder = args.pop("controller_folder", "")
        result.update(self._execute_module(module_name="quorlin_run", module_args=args, task_vars=task_vars))
        self._remove_tmp_path(self._connection._shell.tmpdir)
        if folder and not result.get("unreachable"):
            # Kept here, not in the host's result: no later task needs them.
            for key, name in REPORTS:
                if result.get(key):
                    try:
                        path = os.path.join(os.path.expanduser(folder), name)
                        os.makedirs(os.path.dirname(path), exist_ok=True)
                        _files.write_whole(path, base64.b64decode(result.pop(key)))
                    except (OSError, ValueError) as e:
                        result.update(failed=True, msg="%s: %s" % (os.path.join(folder, name), e))
        return result
