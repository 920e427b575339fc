#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: (c) 2026, The isdn-ta-tool authors
# MIT License (see LICENSE in the repository of isdn-ta-tool)

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: isdn_ta_firmware
short_description: Upgrades the firmware of ISDN terminal adapters
version_added: 2.27.0
description:
  - Upgrades each TA with a firmware file on the managed host, with C(isdn-ta-cli upgrade),
    which runs the TA's upgrade procedure (the erase of its flash, the file sent line by line,
    the TA's restart) and reads its new version back. All ports run at the same time.
  - A TA that already reports the version the file names (its S0 header) is skipped and
    nothing is sent to it after the probe, unless I(force=true); such a TA is not changed.
  - A port succeeds only when the TA ends its upgrade procedure as it should and answers
    with its new version.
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
  src:
    description:
      - The firmware file (S-records) on the managed host.
      - C(isdn-ta-cli) checks it before anything is sent (a line too long to go whole, a NUL
        byte, lines ending in LF alone, an empty file) and the task fails with its words.
    type: path
    required: true
  force:
    description:
      - Upgrade even a TA that already reports the version the file names.
    type: bool
    default: false
  expect_version:
    description:
      - Fail a port whose version after the upgrade does not contain this text (letter case
        counts), such as C(V3.01).
      - In check mode, the version the file names, when it names one, is checked against it instead.
    type: str
  keep_settings:
    description:
      - Passes C(--keep-settings) to C(isdn-ta-cli upgrade), so that the TA's settings are
        kept over the upgrade.
      - Only an C(isdn-ta-cli) that has this option takes it; an older one refuses the
        command line and the task fails before anything is sent.
      - When false, the option is not passed.
    type: bool
    default: false
extends_documentation_fragment:
  - ansible.builtin.action_common_attributes
  - ansible.builtin.action_common_attributes.flow
attributes:
  check_mode:
    support: full
    details:
      - Runs C(isdn-ta-cli upgrade --dry-run), which probes each TA and makes every check (the
        file, the version guard, I(expect_version) against the file's version) and sends
        nothing more.
      - C(changed) then says which TAs would be upgraded.
  diff_mode:
    support: none
  action:
    support: none
  async:
    support: full
    details:
      - An upgrade takes a minute or more per TA (all ports at once), so it is best run with
        C(async) and C(poll).
      - Give C(async) a limit well beyond the upgrade's time. At the limit Ansible kills the
        program outright, and a TA whose transfer is cut has no working firmware until it is
        upgraded again.
      - Ansible refuses C(async) in check mode; a task meant for both can give C(async) the
        value C({{ 0 if ansible_check_mode else 1800 }}), quoted.
  bypass_host_loop:
    support: none
  platform:
    platforms: posix
notes:
  - While any port upgrades, C(isdn-ta-cli) keeps the host from suspending through logind,
    where there is one.
seealso:
  - module: isdn_ta.service.isdn_ta_info
author:
  - The isdn-ta-tool authors (!UNKNOWN)
'''

EXAMPLES = r'''
- name: Copy the firmware to the host the TAs hang on
  ansible.builtin.copy:
    src: fw-v301.s37
    dest: /var/tmp/fw-v301.s37
    mode: "0644"

- name: Upgrade the TAs that do not have V3.01 yet, and make sure they have it afterwards
  isdn_ta.service.isdn_ta_firmware:
    ports: [COM1, COM2, /dev/ttyUSB4]
    src: /var/tmp/fw-v301.s37
    expect_version: V3.01
  async: 1800
  poll: 15
  register: upgrade

- name: Which TAs would be upgraded
  isdn_ta.service.isdn_ta_firmware:
    ports: [COM1, COM2]
    src: /var/tmp/fw-v301.s37
  check_mode: true
'''

RETURN = r'''
firmware:
  description: The firmware file as C(isdn-ta-cli) read it.
  returned: always
  type: dict
  contains:
    path:
      description: Its absolute path.
      type: str
      sample: /var/tmp/fw-v301.s37
    size:
      description: Its size in bytes.
      type: int
      sample: 315910
    lines:
      description: Its lines, as the transfer reads them.
      type: int
      sample: 4000
    sha256:
      description: Its SHA-256, in lowercase hex.
      type: str
      sample: 4293a7c9772ca4c48251fcfa1d9a5af8d70eebb80f59c888551839bbe48c9d76
    version:
      description: The text of its S0 header, or null.
      type: str
      sample: ISDN TA KPX7710 V3.01
    version_number:
      description: The version number in that text, or null.
      type: str
      sample: "3.01"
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
        - C(succeeded), C(skipped) (the TA already had the file's version), C(failed) or
          C(interrupted).
        - In check mode, C(succeeded) means the dry run's checks passed and the TA would be
          upgraded.
      type: str
      sample: succeeded
    reason:
      description: Why the port failed or was skipped, or null.
      type: str
      sample: the TA already reports ISDN TA KPX7710 V3.01, the version the file names (--force upgrades it anyway)
    hint:
      description: What to try after a failure, or null.
      type: str
    changed:
      description: Whether the TA was upgraded (in check mode, would be).
      type: bool
      sample: true
    model:
      description: The TA's model, or null.
      type: str
      sample: KPX7710
    old_version:
      description: The TA's firmware banner before the upgrade, or null.
      type: str
      sample: ISDN TA KPX7710 V2.27
    old_version_number:
      description: The version number in it, or null.
      type: str
      sample: "2.27"
    new_version:
      description: The banner after the upgrade, or null where none was read.
      type: str
      sample: ISDN TA KPX7710 V3.01
    new_version_number:
      description: The version number in it, or null.
      type: str
      sample: "3.01"
    version_unchanged:
      description: Whether the TA reports the same version after the upgrade as before it.
      type: bool
      sample: false
    firmware_lines_sent:
      description: The firmware lines the port took whole; null where the transfer never began.
      type: int
      sample: 4000
    flash_erased:
      description:
        - Whether the upgrade ended with the TA's flash erased and the new firmware not whole
          or never confirmed; such a TA has no working firmware until it is upgraded again.
      type: bool
      sample: false
    time_ms:
      description: The time the port took, in milliseconds.
      type: int
      sample: 67000
    settings_before_upgrade:
      description:
        - The settings the probe read before the upgrade; null where none were read (a TA
          found waiting inside its upgrade procedure has none).
      type: dict
      sample:
        country-type: Euro ISDN
        msn1: "5551234"
    settings_after_upgrade:
      description:
        - The settings read after the TA's restart, after every upgrade that succeeded (a
          read only; nothing is written unless I(keep_settings=true)); null when the
          upgrade did not happen or failed, or that read failed.
      type: dict
    settings_kept:
      description:
        - True when the TA came up with the settings it had before, false when they
          differed. With I(keep_settings=true) differing settings were written back (see
          I(settings_restored)); without it, the port still succeeds and its I(reason) is a
          warning that names the settings that changed.
        - Null when they were not compared (the upgrade did not happen or failed, a read
          failed, or none were read before); I(reason) then says why where the upgrade
          succeeded.
      type: bool
      sample: true
    settings_restored:
      description:
        - The settings written back, stored and read back, when they had to be; null otherwise.
      type: dict
    failed:
      description: Whether this port failed.
      type: bool
      sample: false
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.isdn_ta.service.plugins.module_utils.isdn_ta_cli import (
    IsdnTaCli,
    fail_ports,
    firmware_entry,
)

# The keys of a port's report an upgrade has no use for.
NOT_UPGRADE_KEYS = ('settings', 'changes')


def upgrade_options(params, check_mode):
    options = ['--file=%s' % params['src']]
    if params['force']:
        options.append('--force')
    if params['expect_version'] is not None:
        options.append('--expect-version=%s' % params['expect_version'])
    if params['keep_settings']:
        options.append('--keep-settings')
    if check_mode:
        options.append('--dry-run')
    return options


def main():
    module = AnsibleModule(
        dict(
            ports=dict(type='list', elements='str', required=True),
            cli=dict(type='path'),
            src=dict(type='path', required=True),
            force=dict(type='bool', default=False),
            expect_version=dict(type='str'),
            keep_settings=dict(type='bool', default=False),
        ),
        supports_check_mode=True,
    )
    if not module.params['ports']:
        module.fail_json(msg='ports is empty: name the TAs to upgrade')
    cli = IsdnTaCli(module)
    run = cli.run('upgrade', upgrade_options(module.params, module.check_mode), module.params['ports'])
    outcome = cli.outcome(run)

    entries = [dict((k, v) for k, v in p.items() if k not in NOT_UPGRADE_KEYS) for p in outcome['ports']]
    result = dict(changed=outcome['changed'], firmware=firmware_entry(run.report), ports=entries)
    for warning in outcome['warnings']:
        module.warn(warning)
    if outcome['failed_ports']:
        fail_ports(module, outcome, **result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
