# -*- coding: utf-8 -*-
# Copyright: (c) 2026, The isdn-ta-tool authors
# MIT License (see LICENSE in the repository of isdn-ta-tool)

"""Runs a module's main() with its arguments, isdn-ta-cli played by canned runs."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json

from ansible.module_utils import basic
from ansible.module_utils.common.text.converters import to_bytes

from ansible_collections.isdn_ta.service.tests.unit.plugins.reports import text

CLI = '/opt/isdn-ta/bin/isdn-ta-cli'


class Ended(Exception):
    def __init__(self, result, failed):
        super(Ended, self).__init__(result.get('msg'))
        self.result = result
        self.failed = failed


class FakeCli(object):
    """Answers each run with the next of ``runs``, (exit status, report object or text,
    standard error), and keeps the argument lists it was given."""

    def __init__(self, runs):
        self.runs = list(runs)
        self.calls = []

    def __call__(self, args):
        self.calls.append(list(args))
        if not self.runs:
            raise AssertionError('isdn-ta-cli run once more than expected: %r' % (args,))
        rc, out, err = self.runs.pop(0)
        return rc, out if isinstance(out, str) else text(out), err


def run_module(monkeypatch, main, args, runs, check_mode=False, diff=False):
    """(result, failed, argument lists of the runs) of one module run; the warnings it
    gave are in the result's "warnings"."""
    params = dict(args)
    params['_ansible_check_mode'] = check_mode
    params['_ansible_diff'] = diff
    monkeypatch.setattr(basic, '_ANSIBLE_ARGS', to_bytes(json.dumps({'ANSIBLE_MODULE_ARGS': params})))
    fake = FakeCli(runs)
    monkeypatch.setattr(basic.AnsibleModule, 'run_command', lambda self, args, **kwargs: fake(args))
    monkeypatch.setattr(basic.AnsibleModule, 'get_bin_path', lambda self, name, required=False, opt_dirs=None: CLI)

    def exit_json(self, **result):
        raise Ended(result, False)

    def fail_json(self, msg, **result):
        result['msg'] = msg
        raise Ended(result, True)

    warnings = []
    monkeypatch.setattr(basic.AnsibleModule, 'warn', lambda self, warning: warnings.append(warning))
    monkeypatch.setattr(basic.AnsibleModule, 'exit_json', exit_json)
    monkeypatch.setattr(basic.AnsibleModule, 'fail_json', fail_json)
    try:
        main()
    except Ended as ended:
        if fake.runs:
            raise AssertionError('isdn-ta-cli was not run %d more time(s)' % len(fake.runs))
        ended.result['warnings'] = warnings
        return ended.result, ended.failed, fake.calls
    raise AssertionError('the module neither exited nor failed')
