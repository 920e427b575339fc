# -*- coding: utf-8 -*-
# Copyright: (c) 2026, The isdn-ta-tool authors
# MIT License (see LICENSE in the repository of isdn-ta-tool)

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import pytest

from ansible_collections.isdn_ta.service.plugins.modules import isdn_ta_settings
from ansible_collections.isdn_ta.service.tests.unit.plugins.modules.runner import CLI, run_module
from ansible_collections.isdn_ta.service.tests.unit.plugins.reports import (
    change,
    error_report,
    failed,
    report,
    would_write,
    written,
)

MSN1 = change('msn1', '', '5551234')
HEAD = [CLI, 'write', '--json', '--quiet']
DRY_RUN = HEAD + ['--dry-run', '--set=msn1=5551234', '--']
WRITE = HEAD + ['--set=msn1=5551234', '--']
READ_BACK_DIFFERS = "the settings read back differ from those written: msn1: sent '5551234', read ''"
SPID_NOT_GIVEN = 'nothing written: spid1: the TA did not give it and it is not set; give it with --set'


def planned(*ports):
    return report('write', list(ports), dry_run=True)


# (case, check mode, ports, runs of isdn-ta-cli, their argument lists,
#  changed, failed, each port's written, texts the message must hold)
CASES = [
    ('one TA differs, the other has the values', False, ['COM1', 'COM2'],
     [(0, planned(would_write('COM1', [MSN1]), would_write('COM2')), ''),
      (0, report('write', [written('COM1', [MSN1])]), '')],
     [DRY_RUN + ['COM1', 'COM2'], WRITE + ['COM1']],
     True, False, [True, False], []),
    ('every TA has the values', False, ['COM1', 'COM2'],
     [(0, planned(would_write('COM1'), would_write('COM2')), '')],
     [DRY_RUN + ['COM1', 'COM2']],
     False, False, [False, False], []),
    ('check mode', True, ['COM1', 'COM2'],
     [(0, planned(would_write('COM1', [MSN1]), would_write('COM2')), '')],
     [DRY_RUN + ['COM1', 'COM2']],
     True, False, [False, False], []),
    ('read-back differs', False, ['COM1'],
     [(0, planned(would_write('COM1', [MSN1])), ''),
      (1, report('write', [failed('COM1', 'write', READ_BACK_DIFFERS, changes=[MSN1])]), '')],
     [DRY_RUN + ['COM1'], WRITE + ['COM1']],
     False, True, [True], ['COM1', READ_BACK_DIFFERS]),
    ('a TA that cannot be written beside one that is', False, ['COM4', 'COM2'],
     [(1, planned(failed('COM4', 'write', SPID_NOT_GIVEN), would_write('COM2', [MSN1])), ''),
      (0, report('write', [written('COM2', [MSN1])]), '')],
     [DRY_RUN + ['COM4', 'COM2'], WRITE + ['COM2']],
     True, True, [False, True], ['COM4', SPID_NOT_GIVEN]),
    ('a value the program refuses', False, ['COM1'],
     [(2, error_report('write', '--set: msn1: the value does not fit its command; nothing was sent'),
       'isdn-ta-cli: --set: msn1: the value does not fit its command; nothing was sent\n')],
     [DRY_RUN + ['COM1']],
     False, True, None, ['refused the write', 'msn1: the value does not fit']),
]


@pytest.mark.parametrize('case, check_mode, ports, runs, calls, changed, failed_, port_written, texts', CASES,
                         ids=[c[0] for c in CASES])
def test_settings(monkeypatch, case, check_mode, ports, runs, calls, changed, failed_, port_written, texts):
    args = {'ports': ports, 'settings': {'msn1': '5551234'}}
    result, is_failed, made = run_module(monkeypatch, isdn_ta_settings.main, args, runs, check_mode=check_mode)
    assert made == calls
    assert is_failed is failed_
    assert result.get('changed', False) is changed
    if port_written is not None:
        assert [p['written'] for p in result['ports']] == port_written
        assert [p['port'] for p in result['ports']] == ports
    for t in texts:
        assert t in result['msg']


@pytest.mark.parametrize('settings, refusal', [
    ({'msn1': 5551234}, 'quoted string'),
    ({'codec': None}, 'codec'),
    ({}, 'settings is empty'),
], ids=['MSN as a number', 'null value', 'no settings'])
def test_settings_refused_before_any_run(monkeypatch, settings, refusal):
    result, is_failed, made = run_module(monkeypatch, isdn_ta_settings.main, {'ports': ['COM1'], 'settings': settings}, [])
    assert is_failed
    assert made == []
    assert refusal in result['msg']


READ_BACK = written('COM1', [MSN1])
READ_BACK['settings']['country-type'] = 'Germany'


# (case, check mode, runs, the page after in the diff)
DIFFS = [
    ('check mode: the values the dry run would send', True,
     [(0, planned(would_write('COM1', [MSN1])), '')],
     'country-type=Euro ISDN', 'msn1=5551234'),
    ('after a write: the read-back', False,
     [(0, planned(would_write('COM1', [MSN1])), ''),
      (0, report('write', [READ_BACK]), '')],
     'country-type=Germany', 'msn1=5551234'),
]


@pytest.mark.parametrize('case, check_mode, runs, after_one, after_two', DIFFS, ids=[c[0] for c in DIFFS])
def test_diff(monkeypatch, case, check_mode, runs, after_one, after_two):
    args = {'ports': ['COM1'], 'settings': {'msn1': '5551234'}}
    result, is_failed, made = run_module(monkeypatch, isdn_ta_settings.main, args, runs, check_mode=check_mode,
                                         diff=True)
    assert not is_failed
    diff, = result['diff']
    assert diff['before_header'] == 'COM1 (/dev/ttyUSB0)'
    assert 'msn1=\n' in diff['before']
    assert 'country-type=Euro ISDN\n' in diff['before']
    assert after_one + '\n' in diff['after']
    assert after_two + '\n' in diff['after']


def test_no_diff_without_diff_mode_or_change(monkeypatch):
    runs = [(0, planned(would_write('COM1')), '')]
    result, is_failed, made = run_module(monkeypatch, isdn_ta_settings.main,
                                         {'ports': ['COM1'], 'settings': {'msn1': ''}}, runs, diff=True)
    assert not is_failed
    assert result['diff'] == []
    runs = [(0, planned(would_write('COM1', [MSN1])), ''), (0, report('write', [written('COM1', [MSN1])]), '')]
    result, is_failed, made = run_module(monkeypatch, isdn_ta_settings.main,
                                         {'ports': ['COM1'], 'settings': {'msn1': '5551234'}}, runs)
    assert 'diff' not in result
