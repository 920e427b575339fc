# -*- coding: utf-8 -*-
# Copyright: (c) 2026, The isdn-ta-tool authors
# MIT License (see LICENSE in the repository of isdn-ta-tool)

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import pytest

from ansible_collections.isdn_ta.service.plugins.modules import isdn_ta_firmware
from ansible_collections.isdn_ta.service.tests.unit.plugins.modules.runner import CLI, run_module
from ansible_collections.isdn_ta.service.tests.unit.plugins.reports import (
    error_report,
    failed,
    port,
    report,
    skipped,
    upgraded,
)

SRC = '/var/tmp/fw301.s37'
HEAD = [CLI, 'upgrade', '--json', '--quiet', '--file=' + SRC]
ERASED = ("line lost (Input/output error) at 'SEND3' (the TA may be left without firmware: run the upgrade "
          "again)")
NOT_EXPECTED = "after the upgrade the TA reports 'ISDN TA KPX7710 V3.01', which does not contain 'V3.02'"

# (case, module arguments besides ports and src, check mode, exit status, report,
#  the options after --file, changed, failed, each port's changed, a text of the message or a warning)
CASES = [
    ('upgrade', {}, False, 0, report('upgrade', [upgraded('COM1')]),
     [], True, False, [True], None),
    ('force, expected version, settings kept', {'force': True, 'expect_version': 'V3.01', 'keep_settings': True},
     False, 0, report('upgrade', [upgraded('COM1')]),
     ['--force', '--expect-version=V3.01', '--keep-settings'], True, False, [True], None),
    ('settings not kept: no option at all', {'keep_settings': False, 'force': False}, False, 0,
     report('upgrade', [upgraded('COM1')]), [], True, False, [True], None),
    ('TA at the file version', {}, False, 0, report('upgrade', [skipped('COM1')]),
     [], False, False, [False], None),
    ('check mode is the dry run', {}, True, 0,
     report('upgrade', [port('COM1', 'upgrade'), skipped('COM2')], dry_run=True),
     ['--dry-run'], True, False, [True, False], None),
    ('check mode with every TA at the version', {}, True, 0,
     report('upgrade', [skipped('COM1'), skipped('COM2')], dry_run=True),
     ['--dry-run'], False, False, [False, False], None),
    ('line lost in the transfer', {}, False, 1,
     report('upgrade', [failed('COM1', 'upgrade', ERASED, firmware_lines_sent=17, flash_erased=True)]),
     [], False, True, [False], 'COM1: line lost (Input/output error)'),
    ('version after the upgrade not the one expected', {'expect_version': 'V3.02'}, False, 1,
     report('upgrade', [failed('COM1', 'upgrade', NOT_EXPECTED, new_version='ISDN TA KPX7710 V3.01',
                               firmware_lines_sent=50)]),
     ['--expect-version=V3.02'], False, True, [False], "does not contain 'V3.02'"),
    ('a program without --keep-settings', {'keep_settings': True}, False, 2,
     error_report(None, "unknown option '--keep-settings'"),
     ['--keep-settings'], False, True, None, "refused the upgrade: unknown option '--keep-settings'"),
]


@pytest.mark.parametrize('case, extra, check_mode, rc, obj, options, changed, failed_, port_changed, text_', CASES,
                         ids=[c[0] for c in CASES])
def test_firmware(monkeypatch, case, extra, check_mode, rc, obj, options, changed, failed_, port_changed, text_):
    ports = [p['port'] for p in obj.get('ports', [{'port': 'COM1'}])]
    args = dict(extra, ports=ports, src=SRC)
    result, is_failed, made = run_module(monkeypatch, isdn_ta_firmware.main, args, [(rc, obj, '')],
                                         check_mode=check_mode)
    assert made == [HEAD + options + ['--'] + ports]
    assert is_failed is failed_
    assert result.get('changed', False) is changed
    if port_changed is not None:
        assert [p['changed'] for p in result['ports']] == port_changed
        assert result['firmware']['sha256'] == obj['firmware']['sha256']
        assert result['firmware']['version_number'] == '3.01'
    if text_ is not None:
        assert text_ in result['msg']


def test_warnings_of_an_upgrade(monkeypatch):
    obj = report('upgrade', [upgraded('COM1', new_version='ISDN TA KPX7710 V2.27', version_unchanged=True),
                             failed('COM2', 'upgrade', ERASED, flash_erased=True)])
    result, is_failed, made = run_module(monkeypatch, isdn_ta_firmware.main,
                                         {'ports': ['COM1', 'COM2'], 'src': SRC}, [(1, obj, '')])
    assert is_failed
    assert result['changed'] is True
    assert result['ports'][1]['flash_erased'] is True
    assert 'settings' not in result['ports'][0] and 'changes' not in result['ports'][0]
    assert [w.split(':')[0] for w in result['warnings']] == ['COM1', 'COM2']
