# -*- coding: utf-8 -*-
# Copyright: (c) 2026, The isdn-ta-tool authors
# MIT License (see LICENSE in the repository of isdn-ta-tool)

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import copy

import pytest

from ansible_collections.isdn_ta.service.plugins.module_utils.isdn_ta_cli import (
    CliError,
    command_line,
    job_outcome,
    read_run,
    setting_arguments,
)
from ansible_collections.isdn_ta.service.tests.unit.plugins.reports import (
    change,
    error_report,
    failed,
    not_found,
    port,
    report,
    skipped,
    slot,
    slots_report,
    text,
    upgraded,
    written,
)

MSN1 = change('msn1', '', '5551234')
REFUSED_OPTION = "unknown option '--keep-settings'"
STDERR_USAGE = "isdn-ta-cli: unknown option '--keep-settings'\nTry 'isdn-ta-cli help' for more information.\n"


def mapped(command, rc, obj, search=False, stderr=''):
    return job_outcome(command, rc, read_run(command, rc, text(obj), stderr), search)


# (case, command, exit status, report, search,
#  changed, the ports that fail, each port's changed, a text among the warnings)
OUTCOMES = [
    ('write changes a setting', 'write', 0, report('write', [written('COM1', [MSN1])]), False,
     True, [], [True], None),
    ('write of values the TA has', 'write', 0, report('write', [written('COM1')]), False,
     False, [], [False], None),
    ('write dry run that would change', 'write', 0,
     report('write', [written('COM1', [MSN1]), written('COM2')], dry_run=True), False,
     True, [], [True, False], None),
    ('write whose read-back differs', 'write', 1,
     report('write', [failed('COM1', 'write', "the settings read back differ from those written: "
                                              "msn1: sent '5551234', read ''", changes=[MSN1])]), False,
     False, ['COM1'], [False], None),
    ('write on two TAs, one failing', 'write', 1,
     report('write', [failed('COM4', 'write', 'nothing written: spid1: the TA did not give it and it is not '
                                              'set; give it with --set'),
                      written('COM2', [change('msn2', '', '777')])]), False,
     True, ['COM4'], [False, True], None),
    ('upgrade', 'upgrade', 0, report('upgrade', [upgraded('COM1')]), False,
     True, [], [True], None),
    ('upgrade skipped at the file version', 'upgrade', 0, report('upgrade', [skipped('COM1')]), False,
     False, [], [False], None),
    ('upgrade dry run, one TA at the file version', 'upgrade', 0,
     report('upgrade', [skipped('COM1'), port('COM2', 'upgrade')], dry_run=True), False,
     True, [], [False, True], None),
    ('upgrade after which the version is the same', 'upgrade', 0,
     report('upgrade', [upgraded('COM1', new_version='ISDN TA KPX7710 V2.27', new_version_number='2.27',
                                 version_unchanged=True)]), False,
     True, [], [True], 'COM1: the TA reports the same version'),
    ('upgrade that left the flash erased', 'upgrade', 1,
     report('upgrade', [failed('COM1', 'upgrade', "line lost (Resource temporarily unavailable) at 'SEND3'",
                               firmware_lines_sent=17, flash_erased=True)]), False,
     False, ['COM1'], [False], 'COM1: the TA may be left without firmware'),
    ('detect of two TAs', 'detect', 0, report('detect', [port('COM1'), port('COM2')]), False,
     False, [], [False, False], None),
    ('detect of a port without a TA', 'detect', 1, report('detect', [failed('COM3')]), False,
     False, ['COM3'], [False], None),
    ('search over all slots', 'detect', 0, report('detect', [port('COM1'), not_found('COM2')]), True,
     False, [], [False, False], None),
    ('search that finds no TA', 'detect', 1, report('detect', [not_found('COM1'), not_found('COM2')],
                                                    exit_status=1), True,
     False, [], [False, False], None),
    ('not-found of a port given by name', 'detect', 1, report('detect', [not_found('COM2')], exit_status=1), False,
     False, ['COM2'], [False], None),
    ('result this collection does not know', 'write', 1,
     report('write', [written('COM1', [MSN1], result='postponed')], exit_status=1), False,
     False, ['COM1'], [False], None),
    ('read', 'read', 0, report('read', [port('COM1', 'read')]), False,
     False, [], [False], None),
    ('output lost after the report', 'write', 3, report('write', [written('COM1', [MSN1])]), False,
     True, [], [True], 'could not write all of its output'),
]


@pytest.mark.parametrize('case, command, rc, obj, search, changed, failing, port_changed, warning', OUTCOMES,
                         ids=[c[0] for c in OUTCOMES])
def test_outcome(case, command, rc, obj, search, changed, failing, port_changed, warning):
    outcome = mapped(command, rc, obj, search)
    assert outcome['changed'] is changed
    assert outcome['failed_ports'] == failing
    assert [p['changed'] for p in outcome['ports']] == port_changed
    assert [p['port'] for p in outcome['ports']] == [p['port'] for p in obj['ports']]
    if warning is None:
        assert outcome['warnings'] == []
    else:
        assert any(warning in w for w in outcome['warnings']), outcome['warnings']


def test_port_entry_keeps_the_reason_and_snake_cases_the_keys():
    reason = "the settings read back differ from those written: msn1: sent '5551234', read ''"
    entry = mapped('write', 1, report('write', [failed('COM1', 'write', reason)]))['ports'][0]
    assert entry['reason'] == reason
    assert entry['failed'] is True
    assert entry['old_version'] == 'ISDN TA KPX7710 V2.27'
    assert entry['flash_erased'] is False
    # Setting names are the program's, not keys to convert.
    assert entry['settings']['country-type'] == 'Euro ISDN'


def test_unknown_result_is_named():
    obj = report('write', [written('COM1', result='postponed', reason=None)], exit_status=1)
    entry = mapped('write', 1, obj)['ports'][0]
    assert 'postponed' in entry['reason']


def without(obj, *path):
    """A copy of obj with the key at path removed."""
    obj = copy.deepcopy(obj)
    inner = obj
    for step in path[:-1]:
        inner = inner[step]
    del inner[path[-1]]
    return obj


def with_value(obj, value, *path):
    obj = copy.deepcopy(obj)
    inner = obj
    for step in path[:-1]:
        inner = inner[step]
    inner[path[-1]] = value
    return obj


WRITE = report('write', [written('COM1', [MSN1])])
UPGRADE = report('upgrade', [upgraded('COM1')])
SLOTS = slots_report([slot('COM1', '/dev/ttyUSB0'), slot('COM2', None, 'no device on this system; set ISDN_TA_COM2')])

# (case, command, exit status, standard output, texts the message must hold)
BROKEN = [
    ('not JSON', 'write', 1, 'Segmentation fault\n', ['no readable report', 'exit status 1']),
    ('nothing at all', 'upgrade', -9, '', ['no readable report', 'exit status -9']),
    ('a JSON array', 'detect', 0, '[]', ['JSON array, not an object']),
    ('format 2', 'write', 0, text(with_value(WRITE, 2, 'format')), ['"format" 2', 'format 1']),
    ('format as text', 'write', 0, text(with_value(WRITE, '1', 'format')), ['"format"']),
    ('no format', 'write', 0, text(without(WRITE, 'format')), ['no "format"']),
    ('no ports', 'write', 0, text(without(WRITE, 'ports')), ['no "ports"']),
    ('no exit status', 'write', 0, text(without(WRITE, 'exit-status')), ['no "exit-status"']),
    ('no dry-run', 'write', 0, text(without(WRITE, 'dry-run')), ['no "dry-run"']),
    ('no interrupted', 'write', 0, text(without(WRITE, 'interrupted')), ['no "interrupted"']),
    ('a port without its result', 'write', 0, text(without(WRITE, 'ports', 0, 'result')),
     ['no "result"', 'ports[0] (COM1)']),
    ('a port without its reason', 'write', 0, text(without(WRITE, 'ports', 0, 'reason')), ['no "reason"']),
    ('a write without its changes', 'write', 0, text(without(WRITE, 'ports', 0, 'changes')), ['no "changes"']),
    ('a write with changes null', 'write', 0, text(with_value(WRITE, None, 'ports', 0, 'changes')),
     ['"changes" null']),
    ('a change without its after', 'write', 0, text(without(WRITE, 'ports', 0, 'changes', 0, 'after')),
     ['no "after"', 'changes[0]']),
    ('an upgrade without flash-erased', 'upgrade', 0, text(without(UPGRADE, 'ports', 0, 'flash-erased')),
     ['no "flash-erased"']),
    ('an upgrade without its firmware', 'upgrade', 0, text(with_value(UPGRADE, None, 'firmware')),
     ['"firmware" null']),
    ('firmware without its sha256', 'upgrade', 0, text(without(UPGRADE, 'firmware', 'sha256')),
     ['no "sha256" in firmware']),
    ('result as a number', 'write', 0, text(with_value(WRITE, 1, 'ports', 0, 'result')),
     ['"result"', 'integer', 'text']),
    ('exit status as text', 'write', 0, text(with_value(WRITE, '0', 'exit-status')), ['"exit-status"', 'text']),
    ('settings as a list', 'write', 0, text(with_value(WRITE, [], 'ports', 0, 'settings')), ['"settings"', 'array']),
    ('a setting as a number', 'write', 0, text(with_value(WRITE, 3, 'ports', 0, 'settings', 'dial-standby')),
     ['"dial-standby"']),
    ('a port that is not an object', 'write', 0, text(with_value(WRITE, 'COM1', 'ports', 0)),
     ['ports[0] as text']),
    ('the report of another command', 'write', 0, text(report('read', [port('COM1', 'read')])),
     ["'read'", "'write'"]),
    ('a slot without opens', 'ports', 0, text(without(SLOTS, 'ports', 1, 'opens')), ['no "opens"', 'COM2']),
    ('exit status other than the report', 'write', 0, text(with_value(WRITE, 1, 'exit-status')),
     ['exit status 0', 'says 1']),
    ('usage error with its report', 'upgrade', 2, text(error_report(None, REFUSED_OPTION)),
     ['refused the upgrade', REFUSED_OPTION]),
    ('refused value with its report', 'write', 2,
     text(error_report('write', '--set: msn1: the character U+002a cannot be sent to the TA unchanged; '
                                'nothing was sent')),
     ['refused the write', 'msn1', 'U+002a']),
    ('usage error without a report', 'upgrade', 2, '', ['no readable report', 'exit status 2']),
    ('usage error without its text', 'upgrade', 2, text(without(error_report(None, REFUSED_OPTION), 'error')),
     ['no "error"']),
]


@pytest.mark.parametrize('case, command, rc, stdout, texts', BROKEN, ids=[c[0] for c in BROKEN])
def test_no_report_to_go_by(case, command, rc, stdout, texts):
    with pytest.raises(CliError) as raised:
        read_run(command, rc, stdout, STDERR_USAGE)
    for t in texts:
        assert t in raised.value.msg
    # The program's own words go with every such failure.
    assert raised.value.details['stderr'] == STDERR_USAGE.strip()
    assert raised.value.details['rc'] == rc


# (case, command, exit status, report, search, texts the message must hold)
RUN_FAILURES = [
    ('interrupted write', 'write', 130,
     report('write', [port('COM2', 'write', result='interrupted', reason='stopped before the job was done')],
            interrupted=True), False,
     ['interrupted', 'COM2: stopped before the job was done']),
    ('interrupted upgrade after the transfer', 'upgrade', 130,
     report('upgrade', [upgraded('COM1'),
                        port('COM2', 'upgrade', result='interrupted', firmware_lines_sent=50,
                             reason='stopped after the firmware transfer: the TA was told N and restarts with '
                                    'the new firmware (its version was not read)')], interrupted=True), False,
     ['interrupted', 'COM2: stopped after the firmware transfer']),
    ('success that names a failed port', 'write', 0,
     report('write', [failed('COM1', 'write', 'no answer')], exit_status=0), False,
     ['exit status 0', 'COM1: no answer']),
    ('failure that names no failed port', 'upgrade', 1, report('upgrade', [upgraded('COM1')], exit_status=1), False,
     ['exit status 1', 'no failed port']),
    ('search that finds a TA yet fails', 'detect', 1,
     report('detect', [port('COM1'), not_found('COM2')], exit_status=1), True,
     ['exit status 1', 'no failed port']),
    ('exit status the program does not give', 'detect', 4, report('detect', [port('COM1')], exit_status=4), False,
     ['unknown exit status 4']),
]


@pytest.mark.parametrize('case, command, rc, obj, search, texts', RUN_FAILURES, ids=[c[0] for c in RUN_FAILURES])
def test_run_that_failed_as_a_whole(case, command, rc, obj, search, texts):
    with pytest.raises(CliError) as raised:
        mapped(command, rc, obj, search)
    for t in texts:
        assert t in raised.value.msg
    assert raised.value.details['rc'] == rc
    assert [p['port'] for p in raised.value.details['ports']] == [p['port'] for p in obj['ports']]


def test_slots_report():
    obj = read_run('ports', 0, text(SLOTS), '')
    assert [s['port'] for s in obj['ports']] == ['COM1', 'COM2']


# (case, settings, arguments or the text of the refusal)
SETTINGS = [
    ('text kept as given', {'msn1': '0301234567'}, ['--set=msn1=0301234567']),
    ('empty value', {'sad1': ''}, ['--set=sad1=']),
    ('value with a dash and blanks', {'spid1': '-12 34'}, ['--set=spid1=-12 34']),
    ('value with an equals sign', {'spid2': 'a=b'}, ['--set=spid2=a=b']),
    ('a number where a number is natural', {'dial-standby': 5, 'country-type': 0},
     ['--set=country-type=0', '--set=dial-standby=5']),
    ('several, in name order', {'msn1': '1', 'codec': 'u-Law', 'call-type': '3.1K Audio'},
     ['--set=call-type=3.1K Audio', '--set=codec=u-Law', '--set=msn1=1']),
    ('MSN as a number', {'msn1': 301234567}, 'quoted string'),
    ('sub-address as a number', {'sad2': 12}, 'quoted string'),
    ('YAML boolean', {'codec': True}, 'codec'),
    ('null', {'codec': None}, 'codec'),
    ('fraction', {'dial-standby': 3.5}, 'dial-standby'),
    ('list', {'msn1': ['1']}, 'msn1'),
    ('name holding "="', {'msn1=1': '2'}, 'not a setting name'),
    ('empty name', {'': '2'}, 'not a setting name'),
]


@pytest.mark.parametrize('case, settings, expected', SETTINGS, ids=[c[0] for c in SETTINGS])
def test_setting_arguments(case, settings, expected):
    if isinstance(expected, list):
        assert setting_arguments(settings) == expected
    else:
        with pytest.raises(ValueError) as raised:
            setting_arguments(settings)
        assert expected in str(raised.value)


# (case, command, options, ports, argument list)
COMMAND_LINES = [
    ('ports takes no PORT', 'ports', None, None, ['isdn-ta-cli', 'ports', '--json', '--quiet']),
    ('search', 'detect', None, [], ['isdn-ta-cli', 'detect', '--json', '--quiet']),
    ('ports after the end of the options', 'upgrade', ['--file=fw.s37', '--force'], ['COM1', '-odd'],
     ['isdn-ta-cli', 'upgrade', '--json', '--quiet', '--file=fw.s37', '--force', '--', 'COM1', '-odd']),
]


@pytest.mark.parametrize('case, command, options, ports, expected', COMMAND_LINES, ids=[c[0] for c in COMMAND_LINES])
def test_command_line(case, command, options, ports, expected):
    assert command_line('isdn-ta-cli', command, options, ports) == expected
