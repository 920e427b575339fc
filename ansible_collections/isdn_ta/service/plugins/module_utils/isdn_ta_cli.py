# -*- coding: utf-8 -*-
# Copyright: (c) 2026, The isdn-ta-tool authors
# MIT License (see LICENSE in the repository of isdn-ta-tool)

"""Running isdn-ta-cli and reading its JSON report (format 1) for the modules.

The report is taken as the only account of what happened at the TAs: a module claims a
change only where a port's result says the TA confirmed it, and anything in the report it
cannot read is a failure that names what was wrong, never a guess.
"""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os

REPORT_FORMAT = 1

USAGE_STATUS = 2
OUTPUT_LOST_STATUS = 3
INTERRUPTED_STATUS = 130

JOB_COMMANDS = ('detect', 'read', 'write', 'upgrade')
RESULTS = ('succeeded', 'failed', 'interrupted', 'not-found', 'skipped')

# Settings whose values are text the TA keeps digit for digit: YAML reads 0301234567
# unquoted as an octal number, so only a string is taken for them.
TEXT_SETTINGS = ('spid1', 'spid2', 'msn1', 'msn2', 'msn3', 'msn4', 'sad1', 'sad2', 'sad3', 'sad4')

_TEXT = 'text'
_NUMBER = 'number'
_INTEGER = 'integer'
_BOOL = 'boolean'
_OBJECT = 'object'
_ARRAY = 'array'
_NULL = 'null'

# Format 1 keeps every key it has, so each one is required; new keys may come and are
# passed through untouched.
HEADER_KEYS = (
    ('format', (_INTEGER,)),
    ('program', (_TEXT,)),
    ('program-version', (_TEXT,)),
    ('command', (_TEXT, _NULL)),
)
JOB_KEYS = (
    ('started', (_TEXT,)),
    ('dry-run', (_BOOL,)),
    ('exit-status', (_INTEGER,)),
    ('interrupted', (_BOOL,)),
    ('firmware', (_OBJECT, _NULL)),
    ('ports', (_ARRAY,)),
)
PORT_KEYS = (
    ('port', (_TEXT,)),
    ('device', (_TEXT, _NULL)),
    ('result', (_TEXT,)),
    ('reason', (_TEXT, _NULL)),
    ('hint', (_TEXT, _NULL)),
    ('model', (_TEXT, _NULL)),
    ('old-version', (_TEXT, _NULL)),
    ('old-version-number', (_TEXT, _NULL)),
    ('new-version', (_TEXT, _NULL)),
    ('new-version-number', (_TEXT, _NULL)),
    ('version-unchanged', (_BOOL,)),
    ('firmware-lines-sent', (_INTEGER, _NULL)),
    ('flash-erased', (_BOOL,)),
    ('time-ms', (_NUMBER,)),
    ('settings', (_OBJECT, _NULL)),
    ('changes', (_ARRAY, _NULL)),
)
FIRMWARE_KEYS = (
    ('path', (_TEXT,)),
    ('size', (_NUMBER,)),
    ('lines', (_INTEGER,)),
    ('sha256', (_TEXT,)),
    ('version', (_TEXT, _NULL)),
    ('version-number', (_TEXT, _NULL)),
)
CHANGE_KEYS = (
    ('name', (_TEXT,)),
    ('before', (_TEXT, _NULL)),
    ('after', (_TEXT,)),
)
SLOTS_KEYS = (
    ('started', (_TEXT,)),
    ('exit-status', (_INTEGER,)),
    ('ports', (_ARRAY,)),
)
SLOT_KEYS = (
    ('port', (_TEXT,)),
    ('device', (_TEXT, _NULL)),
    ('opens', (_BOOL,)),
    ('reason', (_TEXT, _NULL)),
)
ERROR_KEYS = (
    ('error', (_TEXT,)),
    ('exit-status', (_INTEGER,)),
)


class CliError(Exception):
    """An outcome of isdn-ta-cli that cannot be taken as the TAs' word.

    ``details`` holds what a task result should show beside the message (the program's
    standard error, its exit status, the report as far as it was read).
    """

    def __init__(self, msg, **details):
        super(CliError, self).__init__(msg)
        self.msg = msg
        self.details = details


def _kind(value):
    if value is None:
        return _NULL
    if isinstance(value, bool):
        return _BOOL
    if isinstance(value, int):
        return _INTEGER
    if isinstance(value, float):
        return _NUMBER
    if isinstance(value, str):
        return _TEXT
    if isinstance(value, dict):
        return _OBJECT
    if isinstance(value, list):
        return _ARRAY
    return type(value).__name__


def _check_keys(obj, keys, where):
    for key, kinds in keys:
        if key not in obj:
            raise CliError('the report of isdn-ta-cli has no "%s"%s' % (key, where))
        kind = _kind(obj[key])
        # A JSON number may come as an integer or not.
        if kind == _INTEGER and _NUMBER in kinds:
            continue
        if kind not in kinds:
            raise CliError('the report of isdn-ta-cli has "%s"%s as %s, not as %s'
                           % (key, where, kind, ' or '.join(kinds)))


def _where(index, obj=None):
    name = obj.get('port') if isinstance(obj, dict) else None
    if isinstance(name, str):
        return ' in ports[%d] (%s)' % (index, name)
    return ' in ports[%d]' % index


def parse_report(stdout):
    """The report as an object, its format checked; CliError when there is none."""
    try:
        report = json.loads(stdout)
    except ValueError as e:
        raise CliError('isdn-ta-cli gave no readable report: %s' % e)
    if not isinstance(report, dict):
        raise CliError('the report of isdn-ta-cli is a JSON %s, not an object' % _kind(report))
    if 'format' not in report:
        raise CliError('the report of isdn-ta-cli has no "format"')
    if _kind(report['format']) != _INTEGER or report['format'] != REPORT_FORMAT:
        raise CliError('the report of isdn-ta-cli has "format" %r; this collection reads format %d'
                       % (report['format'], REPORT_FORMAT))
    _check_keys(report, HEADER_KEYS, '')
    return report


def check_job_report(report, command):
    """The keys of a detect, read, write or upgrade report, and their types."""
    if report['command'] != command:
        raise CliError('the report of isdn-ta-cli is of the command %r, not %r' % (report['command'], command))
    _check_keys(report, JOB_KEYS, '')
    if command == 'upgrade':
        if report['firmware'] is None:
            raise CliError('the report of isdn-ta-cli has "firmware" null for an upgrade')
        _check_keys(report['firmware'], FIRMWARE_KEYS, ' in firmware')
    for index, port in enumerate(report['ports']):
        if not isinstance(port, dict):
            raise CliError('the report of isdn-ta-cli has ports[%d] as %s, not as object' % (index, _kind(port)))
        where = _where(index, port)
        _check_keys(port, PORT_KEYS, where)
        settings = port['settings'] or {}
        for name, value in settings.items():
            if _kind(value) not in (_TEXT, _NULL):
                raise CliError('the report of isdn-ta-cli has the setting "%s"%s as %s, not as text or null'
                               % (name, where, _kind(value)))
        if command == 'write' and port['changes'] is None:
            raise CliError('the report of isdn-ta-cli has "changes" null%s for a write' % where)
        for change_index, change in enumerate(port['changes'] or []):
            if not isinstance(change, dict):
                raise CliError('the report of isdn-ta-cli has changes[%d]%s as %s, not as object'
                               % (change_index, where, _kind(change)))
            _check_keys(change, CHANGE_KEYS, ' in changes[%d]%s' % (change_index, where))
    return report


def check_slots_report(report):
    """The keys of a 'ports' report, and their types."""
    if report['command'] != 'ports':
        raise CliError('the report of isdn-ta-cli is of the command %r, not %r' % (report['command'], 'ports'))
    _check_keys(report, SLOTS_KEYS, '')
    for index, slot in enumerate(report['ports']):
        if not isinstance(slot, dict):
            raise CliError('the report of isdn-ta-cli has ports[%d] as %s, not as object' % (index, _kind(slot)))
        _check_keys(slot, SLOT_KEYS, _where(index, slot))
    return report


def read_run(command, rc, stdout, stderr):
    """The report of a run that ended with ``rc``; CliError for a run without one.

    A usage error or input refused before anything was sent (status 2) fails with the
    program's own words; so does a report of another format, a missing or mistyped key,
    or an exit status the report does not account for.
    """
    details = {'rc': rc, 'stderr': (stderr or '').strip()}
    try:
        report = parse_report(stdout)
        if 'error' in report or rc == USAGE_STATUS:
            _check_keys(report, ERROR_KEYS, '')
            raise CliError('isdn-ta-cli refused the %s: %s' % (command, report['error']), **details)
        if command == 'ports':
            check_slots_report(report)
        else:
            check_job_report(report, command)
    except CliError as e:
        if not e.details:
            e.msg = '%s (isdn-ta-cli ended with exit status %d)' % (e.msg, rc)
            e.details = details
        raise
    status = report['exit-status']
    if rc != status and not (rc == OUTPUT_LOST_STATUS and status in (0, OUTPUT_LOST_STATUS)):
        raise CliError('isdn-ta-cli ended with exit status %d but its report says %d' % (rc, status),
                       report=report, **details)
    return report


def _snake(key):
    return key.replace('-', '_')


def port_entry(command, port, search=False):
    """A port of a job report as a task returns it: the report's keys in snake case,
    with ``changed`` (what the TA confirmed, or what a dry run says would change) and
    ``failed``."""
    entry = {}
    for key, value in port.items():
        if key == 'changes' and value is not None:
            value = [dict(change) for change in value]
        elif key == 'settings' and value is not None:
            value = dict(value)
        entry[_snake(key)] = value
    result = port['result']
    succeeded = result == 'succeeded'
    if command == 'write':
        entry['changed'] = succeeded and bool(port['changes'])
    elif command == 'upgrade':
        # Skipped means the TA already had the file's version: nothing was sent.
        entry['changed'] = succeeded
    else:
        entry['changed'] = False
    # A slot without a TA is no failure of a search over all slots.
    entry['failed'] = result not in ('succeeded', 'skipped') and not (search and result == 'not-found')
    if result not in RESULTS and not entry.get('reason'):
        entry['reason'] = 'isdn-ta-cli reported the result %r, which this collection does not know' % result
    return entry


def job_outcome(command, rc, report, search=False):
    """What a task makes of a job report: its ports, whether anything changed, and the
    warnings. CliError when the run as a whole did not end as the report's ports tell
    (an interruption, a status no port accounts for)."""
    ports = [port_entry(command, port, search) for port in report['ports']]
    failed = [p for p in ports if p['failed']]
    warnings = []
    if rc == INTERRUPTED_STATUS or report['interrupted']:
        raise CliError('isdn-ta-cli was interrupted: %s' % describe_failures(failed or ports),
                       rc=rc, report=report, ports=ports)
    if rc == OUTPUT_LOST_STATUS:
        warnings.append('isdn-ta-cli could not write all of its output (exit status 3); its report is whole')
    if rc in (0, OUTPUT_LOST_STATUS) and failed:
        raise CliError('isdn-ta-cli ended with exit status %d but its report names failed ports: %s'
                       % (rc, describe_failures(failed)), rc=rc, report=report, ports=ports)
    found = any(p['result'] in ('succeeded', 'skipped') for p in ports)
    nothing_found = search and not found and not failed
    if rc == 1 and not failed and not nothing_found:
        raise CliError('isdn-ta-cli ended with exit status 1 but its report names no failed port',
                       rc=rc, report=report, ports=ports)
    if rc not in (0, 1, OUTPUT_LOST_STATUS):
        raise CliError('isdn-ta-cli ended with the unknown exit status %d' % rc, rc=rc, report=report, ports=ports)
    for p in ports:
        if p.get('version_unchanged'):
            warnings.append('%s: the TA reports the same version after the upgrade as before it' % p['port'])
        if p.get('flash_erased'):
            warnings.append('%s: the TA may be left without firmware: run the upgrade again' % p['port'])
    return {
        'ports': ports,
        'changed': any(p['changed'] for p in ports),
        'failed_ports': [p['port'] for p in failed],
        'warnings': warnings,
    }


def describe_failures(ports):
    """'COM3: no TA answered; COM4: ...' for the ports given."""
    return '; '.join('%s: %s' % (p['port'], p.get('reason') or p['result']) for p in ports)


def slot_entries(report):
    return [dict((_snake(key), value) for key, value in slot.items()) for slot in report['ports']]


def firmware_entry(report):
    firmware = report.get('firmware')
    if firmware is None:
        return None
    return dict((_snake(key), value) for key, value in firmware.items())


def setting_arguments(settings):
    """``--set=NAME=VALUE`` arguments; ValueError naming a setting that cannot be given.

    One argument each, with the value after its own "=", so that a value beginning with
    a dash is never taken for an option.
    """
    arguments = []
    for name in sorted(settings):
        value = settings[name]
        if not isinstance(name, str) or not name or '=' in name:
            raise ValueError('%r is not a setting name' % (name,))
        if isinstance(value, bool) or value is None or isinstance(value, (float, list, dict)):
            raise ValueError('%s: %r is not a value for it; give it as a quoted string' % (name, value))
        if name in TEXT_SETTINGS and not isinstance(value, str):
            raise ValueError('%s: give the value %r as a quoted string (an unquoted number loses its leading '
                             'zeros, or is read as octal)' % (name, value))
        arguments.append('--set=%s=%s' % (name, value))
    return arguments


def command_line(cli, command, options=None, ports=None):
    """The argument list of one run: the report as JSON, no progress or table on
    standard error (its failures and summary stay), and the ports after "--"."""
    args = [cli, command, '--json', '--quiet']
    args.extend(options or [])
    if ports:
        args.append('--')
        args.extend(ports)
    return args


class Run(object):
    """One run of isdn-ta-cli: its command line, exit status, report and standard error."""

    def __init__(self, command, args, rc, report, stderr):
        self.command = command
        self.args = args
        self.rc = rc
        self.report = report
        self.stderr = (stderr or '').strip()


class IsdnTaCli(object):
    """isdn-ta-cli on the managed host, run for a module."""

    def __init__(self, module):
        self.module = module
        self.path = module.params.get('cli')
        if self.path is None:
            self.path = module.get_bin_path('isdn-ta-cli', required=True)
        elif not (os.path.isfile(self.path) and os.access(self.path, os.X_OK)):
            module.fail_json(msg='cli: %s is not a program this user may run' % self.path)

    def run(self, command, options=None, ports=None):
        """The run with its report; fails the module when there is no report to go by."""
        args = command_line(self.path, command, options, ports)
        rc, stdout, stderr = self.module.run_command(args)
        try:
            report = read_run(command, rc, stdout, stderr)
        except CliError as e:
            self.fail(e, cmd=args)
        return Run(command, args, rc, report, stderr)

    def outcome(self, run, search=False):
        """job_outcome of the run; fails the module where the run as a whole failed."""
        try:
            return job_outcome(run.command, run.rc, run.report, search)
        except CliError as e:
            self.fail(e, cmd=run.args, stderr=run.stderr)

    def fail(self, error, **result):
        details = dict(error.details)
        details.update(result)
        self.module.fail_json(msg=error.msg, **details)


def fail_ports(module, outcome, **result):
    """Fails the task for the ports that failed, naming each with its reason."""
    failed = [p for p in outcome['ports'] if p['failed']]
    module.fail_json(msg='isdn-ta-cli failed on %s' % describe_failures(failed), **result)
