# The fleet policy on a discovery report: which items keep their action.
# Used by the quorlin_policy module and action plugin and, on a Linux host,
# by the quorlin_run module, which applies it between discovery and the write.

from __future__ import annotations

import base64
import os
import re
import xml.parsers.expat

try:
    from ansible.module_utils.quorlin_files import write_whole
except ImportError:
    # Loaded from its file (the action plugin, the tests): the one beside it.
    import importlib.util

    _source = importlib.util.spec_from_file_location("quorlin_files", os.path.join(os.path.dirname(os.path.abspath(__file__)), "quorlin_files.py"))
    _files = importlib.util.module_from_spec(_source)
    _source.loader.exec_module(_files)
    write_whole = _files.write_whole

ACTIONS = ("upgrade", "rewrite", "downgrade")
COMPONENTS = ("Bootcode", "PXE", "CLP", "iSCSI", "IPMI", "UMP", "NCSI")
DEFAULT_ALLOWED = ("upgrade",)
ROOT = "valtro_rom_discovery"


class PolicyError(Exception):
    pass


class Node:
    __slots__ = ("name", "attrs", "start", "children")

    def __init__(self, name, attrs, start):
        self.name = name
        self.attrs = attrs
        self.start = start
        self.children = []

    def child(self, name):
        for c in self.children:
            if c.name.lower() == name:
                return c
        return None

    def value(self, name):
        # Names are matched without regard to letter case, as Quorlin does.
        c = self.child(name)
        if c is None:
            return None
        for key, val in c.attrs:
            if key.lower() == "value":
                return val
        return None


def parse(data: bytes) -> Node:
    """Parses the report into a tree that remembers where each start tag begins."""
    parser = xml.parsers.expat.ParserCreate()
    parser.ordered_attributes = True
    stack: list[Node] = []
    root: list[Node] = []

    def start(name, attrs):
        node = Node(name, list(zip(attrs[0::2], attrs[1::2])), parser.CurrentByteIndex)
        if stack:
            stack[-1].children.append(node)
        else:
            root.append(node)
        stack.append(node)

    def end(_name):
        stack.pop()

    parser.StartElementHandler = start
    parser.EndElementHandler = end
    try:
        parser.Parse(data, True)
    except xml.parsers.expat.ExpatError as e:
        raise PolicyError("the report is not well-formed XML: %s" % e) from e
    if not root or root[0].name.lower() != ROOT:
        raise PolicyError("the report's root element is not %s" % ROOT)
    return root[0]


_NAME = re.compile(rb"[^\s=/>]+")


def value_span(data: bytes, start: int) -> tuple[int, int] | None:
    """Byte span of the text of the start tag's `value` attribute."""
    m = _NAME.match(data, start + 1)
    pos = m.end()
    while True:
        while data[pos : pos + 1].isspace():
            pos += 1
        if data[pos : pos + 1] in (b">", b"/"):
            return None
        m = _NAME.match(data, pos)
        name = m.group(0)
        pos = m.end()
        while data[pos : pos + 1].isspace():
            pos += 1
        pos += 1  # the "=" the parser has already checked
        while data[pos : pos + 1].isspace():
            pos += 1
        quote = data[pos : pos + 1]
        close = data.index(quote, pos + 1)
        if name.decode("utf-8").lower() == "value":
            return pos + 1, close
        pos = close + 1


def check_policy(policy) -> None:
    if policy is None:
        return
    if not isinstance(policy, dict):
        raise PolicyError("the policy must be a mapping")
    unknown = set(policy) - {"default", "models"}
    if unknown:
        raise PolicyError("unknown policy keys: %s" % ", ".join(sorted(map(str, unknown))))
    rules = [("default", policy.get("default") or {})]
    models = policy.get("models") or {}
    if not isinstance(models, dict):
        raise PolicyError("models must map a model to its rules")
    rules += [("models[%s]" % k, v or {}) for k, v in models.items()]
    for where, rule in rules:
        if not isinstance(rule, dict):
            raise PolicyError("%s must map components to actions" % where)
        for component, allowed in rule.items():
            if component != "default" and component not in COMPONENTS:
                raise PolicyError(
                    "%s: unknown component %r (one of %s, or default)"
                    % (where, component, ", ".join(COMPONENTS))
                )
            if allowed is None:
                allowed = []
            if not isinstance(allowed, list) or any(a not in ACTIONS for a in allowed):
                raise PolicyError(
                    "%s.%s: actions must be a list of %s" % (where, component, ", ".join(ACTIONS))
                )


def allowed_actions(policy, ids: str, name: str, component: str) -> tuple[str, ...]:
    """The model is found by its ids first, then by its name; then the default rule."""
    policy = policy or {}
    models = policy.get("models") or {}
    chain = []
    for key in (ids, name):
        if key is not None and key in models:
            chain.append(models[key] or {})
            break
    chain.append(policy.get("default") or {})
    for rule in chain:
        for key in (component, "default"):
            if key in rule:
                return tuple(rule[key] or ())
    return DEFAULT_ALLOWED


def requested(action: str) -> list[str]:
    # Quorlin takes an action that contains one of the words, letter case as written.
    return [a for a in ACTIONS if a in action]


def _ids(device: Node) -> str | None:
    parts = []
    for name in ("venid", "devid", "subvenid", "subdevid"):
        text = device.value(name)
        if text is None:
            return None
        try:
            parts.append("%04X" % int(text, 16))
        except ValueError:
            parts.append(text)
    return "-".join(parts)


def apply_policy(data: bytes, policy) -> tuple[bytes, list[dict]]:
    """Returns the edited report and every item with its action before and after."""
    check_policy(policy)
    root = parse(data)
    devices = root.child("devices")
    items = []
    edits = []
    for device in devices.children if devices is not None else []:
        ids = _ids(device)
        name = device.value("product_id")
        for item in device.children:
            if item.name.lower() != "fw_item":
                continue
            component = item.value("type") or ""
            action_node = item.child("action")
            before = item.value("action")
            after = before
            words = requested(before or "")
            if words:
                allowed = allowed_actions(policy, ids, name, component)
                if any(w not in allowed for w in words):
                    after = "skip"
                    span = value_span(data, action_node.start)
                    edits.append(span)
            items.append(
                {
                    "mac": device.value("macaddress"),
                    "ids": ids,
                    "model": name,
                    "component": component,
                    "installed": item.value("active_version"),
                    "package": item.value("version"),
                    "action_before": before,
                    "action": after,
                    "write": bool(requested(after or "")),
                }
            )
            items[-1]["text"] = "%s %s %s: %s -> %s (%s)" % (
                items[-1]["mac"],
                name,
                component,
                items[-1]["installed"],
                items[-1]["package"],
                after,
            )
    out = bytearray(data)
    for begin, end in sorted(edits, reverse=True):
        out[begin:end] = b"skip"
    out = bytes(out)
    # Read the result back: a report that no longer parses, or reads otherwise
    # than intended, is never handed to the host.
    check = parse(out)
    if _actions(check) != [i["action"] for i in items]:
        raise PolicyError("the edited report does not read back as written")
    return out, items


def _actions(root: Node) -> list:
    devices = root.child("devices")
    found = []
    for device in devices.children if devices is not None else []:
        for item in device.children:
            if item.name.lower() == "fw_item":
                found.append(item.value("action"))
    return found


def run(params: dict, check_mode: bool) -> dict:
    """The module's work, also done in the controller's own process by the
    role's action plugin of the same name."""
    src = params["src"]
    dest = params["dest"]
    try:
        if params.get("content_b64"):
            data = base64.b64decode(params["content_b64"])
            if not check_mode:
                os.makedirs(os.path.dirname(os.path.abspath(src)), exist_ok=True)
                write_whole(src, data)
        else:
            with open(src, "rb") as f:
                data = f.read()
        out, items = apply_policy(data, params.get("policy") or {})
    except (OSError, ValueError, PolicyError) as e:
        return dict(failed=True, msg="%s: %s" % (src, e))
    changed = True
    try:
        with open(dest, "rb") as f:
            changed = f.read() != out
    except OSError:
        pass
    if changed and not check_mode:
        try:
            os.makedirs(os.path.dirname(os.path.abspath(dest)), exist_ok=True)
            write_whole(dest, out)
        except OSError as e:
            return dict(failed=True, msg="%s: %s" % (dest, e))
    return dict(changed=changed, items=items, writes=[i for i in items if i["write"]], dest_b64=base64.b64encode(out).decode("ascii"))
