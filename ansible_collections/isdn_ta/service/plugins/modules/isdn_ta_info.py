#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: (c) 2026, The isdn-ta-tool authors
# MIT License (see LICENSE in the repository of isdn-ta-tool)

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: isdn_ta_info
short_description: The serial ports of a host and the ISDN terminal adapters on them
version_added: 2.27.0
description:
  - Lists the host's COM slots (C(isdn-ta-cli ports)) and probes the TAs on them
    (C(isdn-ta-cli detect)) for their model and firmware version.
  - With I(settings=true) it also reads each TA's settings (C(isdn-ta-cli read)).
  - It sends the TAs only the queries of a probe and a read, and changes nothing.
  - COM1..COM8 map to devices as C(isdn-ta-cli) maps them; set C(ISDN_TA_COM1) and so on with
    the task's C(environment) keyword to name a slot's device.
options:
  ports:
    description:
      - The ports to probe, each C(COM1)..C(COM8), a device path, or a network port
        (C(rfc2217://HOST:PORT), C(socket://HOST:PORT)).
      - When not given, all eight COM slots are searched; a slot without a TA is then
        reported as C(not-found) and is no failure, and a host without any TA gives an
        empty list in I(tas).
      - A port given here that has no TA fails the task.
    type: list
    elements: str
  cli:
    description:
      - The path of C(isdn-ta-cli) on the managed host.
      - When not given, it is looked for on the C(PATH).
    type: path
  settings:
    description:
      - Whether to read the settings of each TA as well.
      - A TA waiting inside its upgrade procedure has no settings to read and fails the task.
    type: bool
    default: false
extends_documentation_fragment:
  - ansible.builtin.action_common_attributes
attributes:
  check_mode:
    support: full
    details: Probing and reading change nothing, so the module runs in check mode as it does otherwise.
  diff_mode:
    support: none
  platform:
    platforms: posix
notes:
  - Probing opens each port exclusively for a few seconds; a port another program holds fails
    with the name of that program when the system tells it.
seealso:
  - module: isdn_ta.service.isdn_ta_settings
  - module: isdn_ta.service.isdn_ta_firmware
author:
  - The isdn-ta-tool authors (!UNKNOWN)
'''

EXAMPLES = r'''
- name: Find the TAs on all COM slots
  isdn_ta.service.isdn_ta_info:
  register: ta

- name: Show each TA's version
  ansible.builtin.debug:
    msg: "{{ item.port }}: {{ item.version }} ({{ item.model }})"
  loop: "{{ ta.tas }}"

- name: Read the settings of two TAs on USB adapters
  isdn_ta.service.isdn_ta_info:
    ports:
      - /dev/serial/by-id/usb-FTDI_TA1-if00-port0
      - /dev/serial/by-id/usb-FTDI_TA2-if00-port0
    settings: true
  register: ta

- name: Probe COM3, mapped to a terminal server
  isdn_ta.service.isdn_ta_info:
    ports: [COM3]
  environment:
    ISDN_TA_COM3: rfc2217://ts1.example.net:7003
'''

RETURN = r'''
com_slots:
  description: The COM slots of the host as C(isdn-ta-cli ports) lists them.
  returned: always
  type: list
  elements: dict
  contains:
    port:
      description: The slot, C(COM1)..C(COM8).
      type: str
      sample: COM1
    device:
      description: The device of the slot, or null when the system has none for it.
      type: str
      sample: /dev/ttyUSB0
    opens:
      description: Whether the device opens.
      type: bool
      sample: true
    reason:
      description: Why it does not open (the system's reason), or null when it opens.
      type: str
      sample: No such file or directory
tas:
  description:
    - One entry per port probed, in the order of the report.
    - In a search over all slots, the slots where no TA answered are left out.
  returned: always
  type: list
  elements: dict
  contains:
    port:
      description: The port as given, or the COM slot of a search.
      type: str
      sample: COM1
    device:
      description: The device the port stands for.
      type: str
      sample: /dev/ttyUSB0
    result:
      description: C(succeeded), C(failed), C(interrupted) or C(not-found).
      type: str
      sample: succeeded
    reason:
      description:
        - Why the port failed, or a note on a TA that answered (such as one waiting inside
          its upgrade procedure); null otherwise.
      type: str
      sample: no TA answered
    hint:
      description: What to try after a failure, or null.
      type: str
    model:
      description: The TA's model (its answer to ATI5), or null.
      type: str
      sample: KPX7710
    version:
      description:
        - The TA's firmware banner (its answer to ATI0), or null.
        - C(UNKNOW) for a TA waiting inside its upgrade procedure.
      type: str
      sample: ISDN TA KPX7710 V2.27
    version_number:
      description: The version number in the banner, or null where it has none.
      type: str
      sample: "2.27"
    settings:
      description:
        - With I(settings=true), the settings by their C(isdn-ta-cli) names; a setting the
          TA did not give is null.
        - Null without I(settings=true).
      type: dict
      sample:
        country-type: Euro ISDN
        spid1: ""
        spid2: ""
        dial-standby: "3"
        codec: A-Law
        call-type: Speech
        msn1: "5551234"
        sad1: ""
        msn2: ""
        sad2: ""
        msn3: ""
        sad3: ""
        msn4: ""
        sad4: ""
    failed:
      description: Whether this port failed.
      type: bool
      sample: false
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.isdn_ta.service.plugins.module_utils.isdn_ta_cli import (
    IsdnTaCli,
    fail_ports,
    slot_entries,
)


def ta_entry(port):
    """A port of a detect or read report as this module returns it."""
    return {
        'port': port['port'],
        'device': port['device'],
        'result': port['result'],
        'reason': port['reason'],
        'hint': port['hint'],
        'model': port['model'],
        'version': port['old_version'],
        'version_number': port['old_version_number'],
        'settings': port['settings'],
        'failed': port['failed'],
    }


def main():
    module = AnsibleModule(
        dict(
            ports=dict(type='list', elements='str'),
            cli=dict(type='path'),
            settings=dict(type='bool', default=False),
        ),
        supports_check_mode=True,
    )
    cli = IsdnTaCli(module)
    ports = module.params['ports'] or []
    search = not ports

    com_slots = slot_entries(cli.run('ports').report)

    if ports and module.params['settings']:
        # read probes each port itself before it reads.
        outcome = cli.outcome(cli.run('read', ports=ports))
    else:
        outcome = cli.outcome(cli.run('detect', ports=ports), search=search)
        found = [p['port'] for p in outcome['ports'] if p['result'] == 'succeeded']
        if module.params['settings'] and found and not outcome['failed_ports']:
            # read takes ports by name only: a search reads the slots it found a TA on.
            outcome = cli.outcome(cli.run('read', ports=found))

    # The slots of a search without a TA are no part of the answer.
    entries = [ta_entry(p) for p in outcome['ports'] if p['result'] != 'not-found' or not search]
    for warning in outcome['warnings']:
        module.warn(warning)
    result = dict(changed=False, com_slots=com_slots, tas=entries)
    if outcome['failed_ports']:
        fail_ports(module, outcome, **result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
