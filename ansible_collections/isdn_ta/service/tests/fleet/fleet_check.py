# -*- coding: utf-8 -*-
# Copyright: (c) 2026, The isdn-ta-tool authors
# MIT License (see LICENSE in the repository of isdn-ta-tool)

"""Checks of the fleet integration tests (run.sh) on what the TAs said.

  fleet_check.py settings HOST_VARS_DIR READ_JSON PC PORT DEVICE [PC PORT DEVICE...]
      the settings each TA gave (READ_JSON: isdn-ta-cli read --json of the devices) are
      those of its PC's host_vars, with those of its port on top
  fleet_check.py report FLEET_DIR READ_JSON EXPECTED_JSON
      the CSV and the HTML report have one row per TA, with the version and the settings
      digest of the TA's own read (EXPECTED_JSON: [{site, host, port, device, last_result}])

Exit status 1 with what differs; 0 when all agrees.
"""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import csv
import hashlib
import json
import os
import sys

import yaml


def fail(msg):
    print('fleet_check: %s' % msg, file=sys.stderr)
    sys.exit(1)


def read_port(path, device):
    with open(path) as f:
        report = json.load(f)
    ports = [p for p in report['ports'] if p['port'] == device]
    if len(ports) != 1 or ports[0]['result'] != 'succeeded':
        fail('%s: the read of %s did not succeed: %r' % (path, device, ports))
    return ports[0]


def wanted_settings(host_vars, pc, port):
    with open(os.path.join(host_vars, pc + '.yml')) as f:
        values = yaml.safe_load(f)
    wanted = dict(values['isdn_ta_settings'])
    wanted.update((values.get('isdn_ta_port_settings') or {}).get(port) or {})
    return wanted


def check_settings(host_vars, read_json, tas):
    wrong = []
    for pc, port, device in tas:
        got = read_port(read_json, device)['settings']
        wanted = wanted_settings(host_vars, pc, port)
        wrong.extend('%s %s: %s is %r, not %r' % (pc, port, name, got.get(name), value)
                     for name, value in sorted(wanted.items()) if got.get(name) != value)
    if wrong:
        fail('; '.join(wrong))


def escape(text):
    # As Jinja's "e" filter escapes (markupsafe).
    for plain, entity in (('&', '&amp;'), ('<', '&lt;'), ('>', '&gt;'), ('"', '&#34;'), ("'", '&#39;')):
        text = text.replace(plain, entity)
    return text


def digest(settings):
    # As the report's template makes it: to_json(sort_keys=true) | hash('sha256').
    return hashlib.sha256(json.dumps(settings, sort_keys=True).encode('utf-8')).hexdigest()


def check_report(fleet_dir, read_json, expected_json):
    with open(expected_json) as f:
        expected = json.load(f)
    with open(os.path.join(fleet_dir, 'fleet-report.csv')) as f:
        rows = list(csv.DictReader(f))
    with open(os.path.join(fleet_dir, 'fleet-report.html')) as f:
        page = f.read()
    if len(rows) != len(expected):
        fail('the CSV has %d rows, the fleet %d TAs' % (len(rows), len(expected)))
    for want in expected:
        port = read_port(read_json, want['device'])
        found = [r for r in rows if r['host'] == want['host'] and r['port'] == want['port']]
        if len(found) != 1:
            fail('the CSV has %d rows for %s %s' % (len(found), want['host'], want['port']))
        row = found[0]
        checks = (
            ('site', want['site']),
            ('version', port['old-version']),
            ('model', port['model']),
            ('settings_sha256', digest(port['settings'])),
        )
        for key, value in checks:
            if row[key] != value:
                fail('%s %s: the CSV has %s %r, the TA %r' % (want['host'], want['port'], key, row[key], value))
        if not row['last_result'].startswith(want['last_result']):
            fail('%s %s: the last result is %r, not %r...'
                 % (want['host'], want['port'], row['last_result'], want['last_result']))
        cells = ['<td>%s</td>' % escape(want['site']),
                 '<td>%s</td>' % escape(port['old-version']),
                 '<td class="digest">%s</td>' % digest(port['settings']),
                 '<td>%s</td>' % escape(row['last_result'])]
        for cell in cells:
            if cell not in page:
                fail('the HTML page has no %s for %s %s' % (cell, want['host'], want['port']))
    if page.count('<tr>') + page.count('<tr class=') != len(expected) + 1:
        fail('the HTML page has not one row per TA and a head row')


def main(argv):
    if len(argv) >= 6 and (len(argv) - 3) % 3 == 0 and argv[0] == 'settings':
        check_settings(argv[1], argv[2], [argv[i:i + 3] for i in range(3, len(argv), 3)])
    elif len(argv) == 4 and argv[0] == 'report':
        check_report(*argv[1:])
    else:
        fail('usage: see the head of this file')


if __name__ == '__main__':
    main(sys.argv[1:])
