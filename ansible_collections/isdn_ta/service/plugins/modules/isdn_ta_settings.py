#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: (c) 2026, The isdn-ta-tool authors
# MIT License (see LICENSE in the repository of isdn-ta-tool)

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: isdn_ta_settings
short_description: The ISDN settings of terminal adapters
version_added: 2.27.0
description:
  - Makes the settings of each TA those given, and leaves every other setting as the TA has it.
  - First C(isdn-ta-cli write --dry-run) reads each TA's settings and tells, in the program's
    own comparison (a list entry in any letter case, a country type by its code), which
    settings differ.
  - Only the TAs where a setting differs are written, with C(isdn-ta-cli write), which stores
    the whole settings page in the TA (AT&W0&W1) and reads it back. A TA succeeds only when it
    took every command, confirmed the store, and shows every setting as sent when read back.
  - A TA whose settings already are those given is not written to at all.
options:
  ports:
    description:
      - The TAs, each C(COM1)..C(COM8), a device path, or a network port
        (C(rfc2217://HOST:PORT), C(socket://HOST:PORT)).
    type: list
    elements: str
    required: true
  cli:
    description:
      - The path of C(isdn-ta-cli) on the managed host.
      - When not given, it is looked for on the C(PATH).
    type: path
  settings:
    description:
      - The settings to make, by their C(isdn-ta-cli) names, to their values.
      - The names are C(country-type), C(spid1), C(spid2), C(dial-standby), C(codec),
        C(call-type), C(msn1)..C(msn4) and C(sad1)..C(sad4).
      - C(country-type) is a name of the switch type list (such as C(Euro ISDN), any letter
        case) or its code 0..27; C(codec) is C(A-Law) or C(u-Law); C(call-type) is
        C(Speech) or C(3.1K Audio); C(dial-standby) is seconds as text.
      - The SPIDs, MSNs and sub-addresses are taken only as strings; quote them, since YAML
        reads an unquoted number with a leading zero as octal.
      - C(isdn-ta-cli) refuses a value the TA SETTING page would refuse before anything is
        sent, and the task fails with its words.
    type: dict
    required: true
extends_documentation_fragment:
  - ansible.builtin.action_common_attributes
attributes:
  check_mode:
    support: full
    details: Only the dry run is made; it reads the TAs and checks the values, and nothing is written.
  diff_mode:
    support: full
    details: The settings page of each TA that differs, before and after.
  platform:
    platforms: posix
notes:
  - The whole settings page of a TA goes out in one write, so a setting the TA did not give
    when read must be among I(settings); otherwise that TA fails and nothing is written to it.
seealso:
  - module: isdn_ta.service.isdn_ta_info
author:
  - The isdn-ta-tool authors (!UNKNOWN)
'''

EXAMPLES = r'''
- name: The switch type and the MSN of POTS1 on three TAs
  isdn_ta.service.isdn_ta_settings:
    ports: [/dev/ttyUSB1, /dev/ttyUSB2, /dev/ttyUSB3]
    settings:
      country-type: Euro ISDN
      msn1: "5551234"

- name: See what would change, without writing
  isdn_ta.service.isdn_ta_settings:
    ports: [COM1]
    settings:
      codec: u-Law
      call-type: 3.1K Audio
  check_mode: true
  diff: true
  register: would
'''

RETURN = r'''
ports:
  description: One entry per port, in the order of I(ports).
  returned: always
  type: list
  elements: dict
  contains:
    port:
      description: The port as given.
      type: str
      sample: COM1
    device:
      description: The device the port stands for.
      type: str
      sample: /dev/ttyUSB0
    result:
      description:
        - C(succeeded), C(failed) or C(interrupted), of the write, or of the dry run where
          nothing was written.
      type: str
      sample: succeeded
    reason:
      description: Why the port failed (such as each difference the read-back found), or null.
      type: str
      sample: "the settings read back differ from those written: msn1: sent '5551234', read ''"
    hint:
      description: What to try after a failure, or null.
      type: str
    written:
      description: Whether the settings were written to this TA.
      type: bool
      sample: true
    changed:
      description:
        - Whether the TA's settings changed, as its read-back shows.
        - In check mode, whether they would change.
      type: bool
      sample: true
    changes:
      description: Each setting that changes (in check mode, would change).
      type: list
      elements: dict
      contains:
        name:
          description: The setting.
          type: str
          sample: msn1
        before:
          description: As read, or null when the TA did not give it.
          type: str
          sample: ""
        after:
          description: As sent, in the program's spelling.
          type: str
          sample: "5551234"
    settings:
      description:
        - The TA's settings by name as last read; after a write, as read back.
        - Null when nothing was read.
      type: dict
      sample:
        country-type: Euro ISDN
        msn1: "5551234"
    model:
      description: The TA's model, or null.
      type: str
      sample: KPX7710
    version:
      description: The TA's firmware banner, or null.
      type: str
      sample: ISDN TA KPX7710 V2.27
    failed:
      description: Whether this port failed.
      type: bool
      sample: false
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.isdn_ta.service.plugins.module_utils.isdn_ta_cli import (
    IsdnTaCli,
    fail_ports,
    setting_arguments,
)


def settings_entry(port, written):
    return {
        'port': port['port'],
        'device': port['device'],
        'result': port['result'],
        'reason': port['reason'],
        'hint': port['hint'],
        'written': written,
        'changed': port['changed'],
        'changes': port['changes'] or [],
        'settings': port['settings'],
        'model': port['model'],
        'version': port['old_version'],
        'failed': port['failed'],
    }


def planned_settings(settings, changes):
    """The settings page after the changes, as a dry run says they would be sent."""
    after = dict(settings or {})
    for change in changes:
        after[change['name']] = change['after']
    return after


def page_text(settings):
    if settings is None:
        return ''
    return ''.join('%s=%s\n' % (name, '' if value is None else value) for name, value in sorted(settings.items()))


def port_diff(entry, before, after):
    where = entry['port'] if entry['device'] in (None, entry['port']) else '%s (%s)' % (entry['port'], entry['device'])
    return {
        'before_header': where,
        'after_header': where,
        'before': page_text(before),
        'after': page_text(after),
    }


def merge(planned, written):
    """The entries of the dry run, each replaced by its write where there was one."""
    by_port = dict((p['port'], p) for p in written)
    return [settings_entry(by_port[p['port']], True) if p['port'] in by_port else settings_entry(p, False)
            for p in planned]


def main():
    module = AnsibleModule(
        dict(
            ports=dict(type='list', elements='str', required=True),
            cli=dict(type='path'),
            settings=dict(type='dict', required=True),
        ),
        supports_check_mode=True,
    )
    ports = module.params['ports']
    if not ports:
        module.fail_json(msg='ports is empty: name the TAs to set')
    if not module.params['settings']:
        module.fail_json(msg='settings is empty: name the settings to make')
    try:
        sets = setting_arguments(module.params['settings'])
    except ValueError as e:
        module.fail_json(msg='settings: %s' % e)
    cli = IsdnTaCli(module)

    plan = cli.outcome(cli.run('write', ['--dry-run'] + sets, ports))
    to_write = [p['port'] for p in plan['ports'] if p['changed']]
    before = dict((p['port'], p['settings']) for p in plan['ports'])

    written = []
    warnings = list(plan['warnings'])
    if to_write and not module.check_mode:
        write = cli.outcome(cli.run('write', sets, to_write))
        written = write['ports']
        warnings.extend(write['warnings'])
    entries = merge(plan['ports'], written)

    result = dict(changed=any(e['changed'] for e in entries), ports=entries)
    if module._diff:
        result['diff'] = [
            port_diff(e, before[e['port']],
                      e['settings'] if e['written'] else planned_settings(e['settings'], e['changes']))
            for e in entries if e['changed']]
    for warning in warnings:
        module.warn(warning)
    if any(e['failed'] for e in entries):
        fail_ports(module, {'ports': entries}, **result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
