#!/usr/bin/python3
"""The case replayer passes only when the driver gives every recorded result."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPLAYER = os.path.join(HERE, 'replay_cases.py')
STAND_IN = os.path.join(HERE, 'stand_in_driver.py')

# Two commands; the input is written with CR LF so that 'cat' shows it was decoded.
CASE = '''A put and a read of the file.

== input
[S]%0D%0A
# a comment line inside the block
A=1%0D%0A
== commands
put S B 2 $F
cat $F
== output
> put S B 2 $F
ret=1 err=0
> cat $F
len=10 bytes=[S]%0D%0AA=1%0D%0A
'''
INFORMATIVE = CASE.replace('\nput S B 2 $F', '\n?put S B 2 $F')
BLANKS_AND_COMMENTS = CASE.replace('cat $F\n== output', '\n# a note\ncat $F\n== output')


def with_input(name):
    return CASE.replace('== input\n', f'== input {name}\n')


def with_command(command):
    return CASE.replace('cat $F\n== output', f'{command}\n== output')


# label, case text, STAND_IN_MODE, driver, extra arguments, exit status, text the output holds
ROWS = [
    ('matching results', CASE, '', STAND_IN, [], 0, 'ok   case.txt: 2 results, 0 mismatches'),
    ('a driver named from the current folder', CASE, '', os.path.relpath(STAND_IN), [], 0, 'ok   case.txt'),
    ('blank and comment commands are not results', BLANKS_AND_COMMENTS, '', STAND_IN, [], 0, 'ok   case.txt'),
    ('err= is not compared', CASE, 'err', STAND_IN, [], 0, 'ok   case.txt'),
    ('a differing result', CASE, 'wrong', STAND_IN, [], 1, 'MISMATCH: > put S B 2 $F'),
    ('an informative difference', INFORMATIVE, 'wrong', STAND_IN, ['--show'], 0, 'differs (informative)'),
    ('a missing result', CASE, 'skip', STAND_IN, [], 1, 'MISMATCH: > cat $F'),
    ('an informative command without its result', INFORMATIVE.replace('put S B', 'cat $F\n?put S B'),
     'skip', STAND_IN, [], 1, 'MISMATCH'),
    ('one result too many', CASE, 'extra', STAND_IN, [], 1, 'MISMATCH: (nothing recorded)'),
    ('a silent driver', CASE, 'silent', STAND_IN, [], 1, 'the driver printed nothing'),
    ('a driver that is not there', CASE, '', '/nonexistent/driver', [], 1, 'cannot start'),
    ('a driver that cannot be run', CASE, '', os.path.join(HERE, 'cases', 'bom.txt'), [], 1, 'cannot start'),
    ('a driver that fails', CASE, 'fail', STAND_IN, [], 1, 'ended with status 3'),
    ('a driver that hangs', CASE, 'hang', STAND_IN, ['--timeout', '1'], 1, 'did not finish within 1'),
    ('an input above the scratch folder', with_input('../escape.ini'), '', STAND_IN, [], 1,
     "input '../escape.ini' is outside the scratch folder"),
    ('an input at an absolute path', with_input('/tmp/escape.ini'), '', STAND_IN, [], 1,
     'outside the scratch folder'),
    ('an input at the scratch folder itself', with_input('.'), '', STAND_IN, [], 1, 'scratch folder itself'),
    ('an input in a subfolder', with_input('sub/case.ini').replace('$F', '$D/sub/case.ini'), '',
     STAND_IN, [], 0, 'ok   case.txt'),
    ('a command on a file above the scratch folder', with_command('cat $D/../escape.ini'), '', STAND_IN, [], 1,
     'outside the scratch folder'),
    ('a command on an escaped path above it', with_command('cat $D/%2E%2E/escape.ini'), '', STAND_IN, [], 1,
     'outside the scratch folder'),
    ('a command on a neighbour of the scratch folder', with_command('cat $D-x/escape.ini'), '', STAND_IN, [], 1,
     'outside the scratch folder'),
    ('a command on an absolute path', with_command('cat /etc/passwd'), '', STAND_IN, [], 1,
     'outside the scratch folder'),
    ('a command the driver does not speak', with_command('rm $F'), '', STAND_IN, [], 1, "unknown command 'rm'"),
    ('a case without commands', CASE.split('== commands')[0], '', STAND_IN, [], 1, 'no commands'),
    ('a bad escape in the input', CASE.replace('A=1%0D%0A\n== commands', 'A=1%0G\n== commands'), '', STAND_IN, [], 1, "bad escape '%0G'"),
]


class ReplayCases(unittest.TestCase):
    def test_rows(self):
        for label, text, mode, driver, extra, status, expected in ROWS:
            with self.subTest(label), tempfile.TemporaryDirectory() as top:
                case = os.path.join(top, 'case.txt')
                with open(case, 'w', encoding='latin-1') as f:
                    f.write(text)
                scratch = os.path.join(top, 'tmp')
                os.mkdir(scratch)
                env = dict(os.environ, STAND_IN_MODE=mode, TMPDIR=scratch)
                done = subprocess.run([sys.executable, REPLAYER, '--driver', driver, *extra, case], env=env,
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=30)
                self.assertEqual(done.returncode, status, done.stdout)
                self.assertIn(expected, done.stdout)
                # Nothing is written beside the scratch folder, and the scratch folder goes.
                self.assertEqual(sorted(os.listdir(top)), ['case.txt', 'tmp'])
                self.assertEqual(os.listdir(scratch), [])

    def test_every_case_is_reported(self):
        with tempfile.TemporaryDirectory() as top:
            paths = []
            for name, text in (('good.txt', CASE), ('bad.txt', with_input('../x'))):
                paths.append(os.path.join(top, name))
                with open(paths[-1], 'w', encoding='latin-1') as f:
                    f.write(text)
            done = subprocess.run([sys.executable, REPLAYER, '--driver', STAND_IN, paths[1], paths[0]],
                                  stdout=subprocess.PIPE, text=True, timeout=30)
            self.assertEqual(done.returncode, 1)
            self.assertIn('FAIL bad.txt', done.stdout)
            self.assertIn('ok   good.txt', done.stdout)


if __name__ == '__main__':
    unittest.main()
