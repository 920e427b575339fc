# -*- coding: utf-8 -*-
# Copyright: (c) 2026, The isdn-ta-tool authors
# MIT License (see LICENSE in the repository of isdn-ta-tool)

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import pytest

from ansible_collections.isdn_ta.service.plugins.modules import isdn_ta_info
from ansible_collections.isdn_ta.service.tests.unit.plugins.modules.runner import CLI, run_module
from ansible_collections.isdn_ta.service.tests.unit.plugins.reports import (
    failed,
    not_found,
    port,
    report,
    slot,
    slots_report,
)

SLOTS = slots_report([slot('COM1', '/dev/ttyUSB0'), slot('COM2', '/dev/ttyUSB1'),
                      slot('COM3', '/dev/ttyS0'), slot('COM4', '/dev/ttyUSB2', 'No such file or directory')])
PORTS_RUN = [CLI, 'ports', '--json', '--quiet']
DETECT = [CLI, 'detect', '--json', '--quiet']
READ = [CLI, 'read', '--json', '--quiet', '--']
SEARCH = report('detect', [port('COM1'), not_found('COM2'), port('COM3'),
                           not_found('COM4', 'cannot open /dev/ttyUSB2: No such file or directory')])
NOTHING_FOUND = report('detect', [not_found('COM1'), not_found('COM2')], exit_status=1)

# (case, module arguments, runs after 'ports', their argument lists after 'ports',
#  failed, the ports in tas, whether they have settings, a text of the message)
CASES = [
    ('search', {}, [(0, SEARCH, '')], [DETECT],
     False, ['COM1', 'COM3'], False, None),
    ('search with the settings', {'settings': True},
     [(0, SEARCH, ''), (0, report('read', [port('COM1', 'read'), port('COM3', 'read')]), '')],
     [DETECT, READ + ['COM1', 'COM3']],
     False, ['COM1', 'COM3'], True, None),
    ('search that finds no TA', {'settings': True}, [(1, NOTHING_FOUND, '')], [DETECT],
     False, [], None, None),
    ('ports given', {'ports': ['COM2', '/dev/ttyUSB7']},
     [(0, report('detect', [port('COM2'), port('/dev/ttyUSB7')]), '')],
     [DETECT + ['--', 'COM2', '/dev/ttyUSB7']],
     False, ['COM2', '/dev/ttyUSB7'], False, None),
    ('ports given, with the settings', {'ports': ['COM2'], 'settings': True},
     [(0, report('read', [port('COM2', 'read')]), '')], [READ + ['COM2']],
     False, ['COM2'], True, None),
    ('a port given without a TA', {'ports': ['COM1', 'COM3']},
     [(1, report('detect', [port('COM1'), failed('COM3')]), '')],
     [DETECT + ['--', 'COM1', 'COM3']],
     True, ['COM1', 'COM3'], False, 'COM3: no TA answered'),
    ('a TA inside its upgrade procedure has no settings', {'ports': ['COM1'], 'settings': True},
     [(1, report('read', [failed('COM1', 'read', 'the TA is waiting inside its upgrade procedure (its version '
                                                 'is unknown): no settings can be read', old_version='UNKNOW',
                                 old_version_number=None)]), '')],
     [READ + ['COM1']],
     True, ['COM1'], False, 'COM1: the TA is waiting inside its upgrade procedure'),
]


@pytest.mark.parametrize('case, args, runs, calls, failed_, tas, with_settings, text_', CASES,
                         ids=[c[0] for c in CASES])
@pytest.mark.parametrize('check_mode', [False, True], ids=['', 'check mode'])
def test_info(monkeypatch, check_mode, case, args, runs, calls, failed_, tas, with_settings, text_):
    result, is_failed, made = run_module(monkeypatch, isdn_ta_info.main, args, [(0, SLOTS, '')] + runs,
                                         check_mode=check_mode)
    assert made == [PORTS_RUN] + calls
    assert is_failed is failed_
    assert result['changed'] is False
    assert [s['port'] for s in result['com_slots']] == ['COM1', 'COM2', 'COM3', 'COM4']
    assert result['com_slots'][3]['reason'] == 'No such file or directory'
    assert [t['port'] for t in result['tas']] == tas
    for ta in result['tas']:
        if not ta['failed']:
            assert ta['version'] == 'ISDN TA KPX7710 V2.27'
            assert ta['model'] == 'KPX7710'
            assert (ta['settings'] is not None) is with_settings
    if text_ is not None:
        assert text_ in result['msg']


@pytest.mark.parametrize('mode, runs_it', [(0o755, True), (0o644, False), (None, False)],
                         ids=['program', 'file that is no program', 'no such file'])
def test_cli_option(monkeypatch, tmp_path, mode, runs_it):
    cli = tmp_path / 'isdn-ta-cli'
    if mode is not None:
        cli.write_text(u'#!/bin/sh\n')
        cli.chmod(mode)
    runs = [(0, SLOTS, ''), (0, SEARCH, '')] if runs_it else []
    result, is_failed, made = run_module(monkeypatch, isdn_ta_info.main, {'cli': str(cli)}, runs)
    assert is_failed is not runs_it
    if runs_it:
        assert [args[0] for args in made] == [str(cli), str(cli)]
    else:
        assert made == []
        assert str(cli) in result['msg']
