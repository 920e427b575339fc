# -*- coding: utf-8 -*-
# Copyright: (c) 2026, The isdn-ta-tool authors
# MIT License (see LICENSE in the repository of isdn-ta-tool)

"""Reports of isdn-ta-cli (format 1) as it prints them, for the tests.

The values are those of runs against ta-sim: each test changes only what its case is
about, so every report keeps the program's full set of keys.
"""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import copy
import json

SETTINGS = {
    'call-type': 'Speech',
    'codec': 'A-Law',
    'country-type': 'Euro ISDN',
    'dial-standby': '3',
    'msn1': '',
    'msn2': '',
    'msn3': '',
    'msn4': '',
    'sad1': '',
    'sad2': '',
    'sad3': '',
    'sad4': '',
    'spid1': '',
    'spid2': '',
}

FIRMWARE = {
    'lines': 50,
    'path': '/var/tmp/fw301.s37',
    'sha256': '4293a7c9772ca4c48251fcfa1d9a5af8d70eebb80f59c888551839bbe48c9d76',
    'size': 3910,
    'version': 'ISDN TA KPX7710 V3.01',
    'version-number': '3.01',
}

DEVICES = {
    'COM1': '/dev/ttyUSB0',
    'COM2': '/dev/ttyUSB1',
    'COM3': '/dev/ttyS0',
    'COM4': '/dev/ttyUSB2',
}


def port(name='COM1', command='detect', **keys):
    """A port entry as ``command`` reports a TA that answered; ``keys`` by their report names,
    with "_" for "-"."""
    entry = {
        'changes': [] if command == 'write' else None,
        'device': DEVICES.get(name, name),
        'firmware-lines-sent': None,
        'flash-erased': False,
        'hint': None,
        'model': 'KPX7710',
        'new-version': None,
        'new-version-number': None,
        'old-version': 'ISDN TA KPX7710 V2.27',
        'old-version-number': '2.27',
        'port': name,
        'reason': None,
        'result': 'succeeded',
        'settings': copy.deepcopy(SETTINGS) if command in ('read', 'write') else None,
        'time-ms': 5594,
        'version-unchanged': False,
    }
    for key, value in keys.items():
        entry[key.replace('_', '-')] = value
    return entry


def not_found(name, reason='no TA answered'):
    return port(name, model=None, old_version=None, old_version_number=None, result='not-found', reason=reason,
                time_ms=2605)


def failed(name, command='detect', reason='no TA answered', **keys):
    keys.setdefault('hint', "check that the TA is switched on and its cable is plugged in at both ends; "
                            "'isdn-ta-cli ports' lists the serial devices and whether each opens")
    return port(name, command, result='failed', reason=reason, **keys)


def upgraded(name='COM1', **keys):
    values = dict(new_version='ISDN TA KPX7710 V3.01', new_version_number='3.01', firmware_lines_sent=50,
                  time_ms=66980)
    values.update(keys)
    return port(name, 'upgrade', **values)


def skipped(name='COM1'):
    return port(name, 'upgrade', result='skipped', old_version='ISDN TA KPX7710 V3.01', old_version_number='3.01',
                reason='the TA already reports ISDN TA KPX7710 V3.01, the version the file names '
                       '(--force upgrades it anyway)')


def change(name, before, after):
    return {'after': after, 'before': before, 'name': name}


def would_write(name='COM1', changes=(), **keys):
    """A port of a write's dry run: its settings as read, before the changes."""
    return port(name, 'write', changes=list(changes), **keys)


def written(name='COM1', changes=(), **keys):
    """A port of a write: its settings as read back, after the changes."""
    settings = copy.deepcopy(SETTINGS)
    for c in changes:
        settings[c['name']] = c['after']
    keys.setdefault('settings', settings)
    return port(name, 'write', changes=list(changes), **keys)


def report(command, ports, exit_status=None, dry_run=False, interrupted=False, **keys):
    """A job report; its exit status as the program derives it from the ports unless given."""
    if exit_status is None:
        results = [p['result'] for p in ports]
        exit_status = 130 if interrupted else 1 if any(r in ('failed', 'interrupted') for r in results) else 0
    obj = {
        'command': command,
        'dry-run': dry_run,
        'exit-status': exit_status,
        'firmware': copy.deepcopy(FIRMWARE) if command == 'upgrade' else None,
        'format': 1,
        'init': None,
        'interrupted': interrupted,
        'ports': ports,
        'program': 'isdn-ta-cli',
        'program-version': '2.27',
        'started': '2027-01-04T10:30:30+00:00',
    }
    for key, value in keys.items():
        obj[key.replace('_', '-')] = value
    return obj


def slots_report(slots):
    return {
        'command': 'ports',
        'exit-status': 0,
        'format': 1,
        'ports': slots,
        'program': 'isdn-ta-cli',
        'program-version': '2.27',
        'started': '2027-01-04T10:30:30+00:00',
    }


def slot(name, device, reason=None):
    return {'device': device, 'opens': reason is None, 'port': name, 'reason': reason}


def error_report(command, error):
    """What a usage error or refused input prints with --json (exit status 2)."""
    return {
        'command': command,
        'error': error,
        'exit-status': 2,
        'format': 1,
        'program': 'isdn-ta-cli',
        'program-version': '2.27',
    }


def text(obj):
    """The report as the program prints it."""
    return json.dumps(obj, indent=4, sort_keys=True) + '\n'
