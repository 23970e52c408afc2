#!/usr/bin/env bash
# The fleet playbook and role: Ansible's syntax check on every task file,
# the Windows ones included (their modules must resolve), and ansible-lint.
set -euo pipefail
dir=$(cd "$1" && pwd)
for tool in ansible-playbook ansible-lint; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed: the fleet tests need Debian's ansible and ansible-lint packages (scripts/setup.sh installs them)" >&2
    exit 1
  fi
done

tmp=$(mktemp -d /tmp/quorlin-fleet-lint.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
printf '[defaults]\n' >"$tmp/ansible.cfg"
export ANSIBLE_CONFIG="$tmp/ansible.cfg" ANSIBLE_LOCAL_TEMP="$tmp/local" ANSIBLE_NOCOLOR=1
cat >"$tmp/inventory.yml" <<'INVENTORY'
quorlin:
  hosts:
    linux1: {ansible_connection: local}
    windows1: {ansible_connection: winrm}
INVENTORY

# Included task files are read only when a play runs; imported ones at once.
{
  printf -- '---\n- name: Every task file of the role\n  hosts: all\n  gather_facts: false\n  tasks:\n'
  for f in "$dir"/roles/quorlin_fleet/tasks/*.yml; do
    printf '    - name: %s\n      ansible.builtin.import_tasks: %s\n' "$(basename "$f")" "$f"
  done
} >"$tmp/every_task.yml"
ANSIBLE_LIBRARY="$dir/roles/quorlin_fleet/library" \
  ansible-playbook -i "$tmp/inventory.yml" --syntax-check "$tmp/every_task.yml"
ansible-playbook -i "$tmp/inventory.yml" --syntax-check "$dir/fleet.yml"

cd "$dir"
ansible-lint --offline --nocolor -p fleet.yml roles
