#!/usr/bin/python3
"""Replays recorded profile-routine cases against a driver and compares results.

    replay_cases.py [--show] [--timeout SECONDS] --driver PROGRAM CASE.txt...

A case file holds, after a free-text heading:
  == input [NAME|none]  the bytes of an input file, %XX-escaped; the block's line
                        breaks are for reading only and lines starting with '#'
                        are comments. NAME (default case.ini) is a file in the
                        scratch folder; "none" writes no file.
  == commands           one command a line; $F stands for $D/case.ini and $D for
                        a fresh scratch folder. A command written '?cmd' is
                        informative: a difference there is shown with --show
                        but does not fail the case.
  == output             the recorded lines: '> command' then its result.

PROGRAM reads the commands on stdin and prints, for each line, '> line' and
then one result line (blank and '#' lines are echoed only). The 'err=N' field
is not compared. Exit status: 0 when every case matched, 1 otherwise.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Where the file argument sits in each command the driver speaks.
FILE_ARGUMENT = {'get': 4, 'getd': 5, 'put': 4, 'del': 3, 'write': 1, 'cat': 1}
NO_FILE = {'fill'}


class CaseError(Exception):
    """A case that cannot be replayed as written."""


def unescape(text):
    out = bytearray()
    i = 0
    while i < len(text):
        if text[i] == '%':
            try:
                out.append(int(text[i + 1:i + 3], 16))
            except ValueError:
                raise CaseError(f'bad escape {text[i:i + 3]!r}') from None
            i += 3
        else:
            out += text[i].encode('latin-1')
            i += 1
    return bytes(out)


def parse(path):
    """Returns (inputs, commands, recorded): inputs as [name, lines]."""
    inputs, commands, recorded = [], [], []
    block = None
    with open(path, encoding='latin-1') as f:
        for line in f.read().split('\n'):
            heading = re.match(r'^== (input|commands|output)\b\s*(.*)$', line)
            if heading:
                kind, name = heading.group(1), heading.group(2).strip()
                if kind == 'input':
                    inputs.append([name or 'case.ini', []])
                    block = inputs[-1][1]
                else:
                    block = commands if kind == 'commands' else recorded
            elif block is not None:
                block.append(line)
    for lines in (commands, recorded):
        while lines and lines[-1] == '':
            lines.pop()
    if not commands:
        raise CaseError('no commands')
    return inputs, commands, recorded


def scratch_path(folder, name, what, folder_itself=False):
    """The path of NAME in the scratch folder; refuses one that leaves it."""
    path = os.path.normpath(os.path.join(folder, name))
    if os.path.commonpath([folder, path]) != folder:
        raise CaseError(f'{what} {name!r} is outside the scratch folder')
    if path == folder and not folder_itself:
        raise CaseError(f'{what} {name!r} is the scratch folder itself')
    return path


def write_inputs(folder, inputs):
    for name, lines in inputs:
        if name == 'none':
            continue
        data = unescape(''.join(l.strip() for l in lines if not l.startswith('#')))
        path = scratch_path(folder, name, 'input')
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)


def substituted(folder, text):
    return text.replace('$F', os.path.join(folder, 'case.ini')).replace('$D', folder)


def check_command(folder, words):
    """Refuses a command whose file argument, as the driver reads it, leaves the scratch folder."""
    name = words[0]
    if name in NO_FILE:
        return
    if name not in FILE_ARGUMENT:
        raise CaseError(f'unknown command {name!r}')
    at = FILE_ARGUMENT[name]
    if len(words) <= at:
        raise CaseError(f'{name} without its file argument')
    path = unescape(substituted(folder, words[at])).decode('latin-1')
    scratch_path(folder, path, 'file', folder_itself=True)


def commands_to_send(folder, commands):
    """Returns the lines for the driver and, per real command, whether it is informative."""
    lines, informative = [], []
    for command in commands:
        marked = command.startswith('?')
        text = command[1:] if marked else command
        words = text.split()
        if words and not words[0].startswith('#'):
            check_command(folder, words)
            informative.append(marked)
        lines.append(substituted(folder, text))
    return lines, informative


def results(lines):
    """Splits output into [echo, result lines] for every real command."""
    blocks, current = [], None
    for line in lines:
        if line.startswith('> '):
            current = [line, []]
            blocks.append(current)
        elif current is not None:
            current[1].append(line)
        else:
            blocks.append([None, [line]])
    return [b for b in blocks if b[0] is None or (b[0][2:].strip() and not b[0][2:].lstrip().startswith('#'))]


def run_driver(driver, folder, lines, timeout):
    try:
        done = subprocess.run([driver], input=('\n'.join(lines) + '\n').encode('latin-1'),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=folder, timeout=timeout)
    except OSError as error:
        raise CaseError(f'the driver {driver} cannot start: {error.strerror}') from None
    except subprocess.TimeoutExpired:
        raise CaseError(f'the driver did not finish within {timeout} s') from None
    if done.returncode != 0:
        raise CaseError(f'the driver ended with status {done.returncode}: '
                        f'{done.stderr.decode("latin-1", "replace").strip()}')
    out = done.stdout.decode('latin-1')
    if not out:
        raise CaseError('the driver printed nothing')
    got = out.replace(os.path.join(folder, 'case.ini'), '$F').replace(folder, '$D').split('\n')
    while got and got[-1] == '':
        got.pop()
    return got


def compare(recorded, got, informative, show):
    """Prints each difference; returns (mismatches, informative differences)."""
    expected, answered = results(recorded), results(got)
    mismatches = differences = 0
    for i in range(max(len(expected), len(answered))):
        want = expected[i] if i < len(expected) else ['(nothing recorded)', []]
        have = answered[i] if i < len(answered) else ['(no answer)', []]
        norm = lambda lines: [re.sub(r' err=\d+', '', l) for l in lines]
        if want[0] == have[0] and norm(want[1]) == norm(have[1]) and have[1]:
            continue
        soft = i < len(informative) and informative[i] and want[0] == have[0] and have[1]
        if soft:
            differences += 1
        else:
            mismatches += 1
        if show or not soft:
            tag = 'differs (informative)' if soft else 'MISMATCH'
            print(f'  {tag}: {want[0]}\n    expected: {" | ".join(want[1])}\n'
                  f'    got:      {have[0] if have[0] != want[0] else ""} {" | ".join(have[1])}')
    return mismatches, differences


def replay(path, driver, show=False, timeout=60):
    name = os.path.basename(path)
    folder = os.path.realpath(tempfile.mkdtemp(prefix='oracle-case-'))
    try:
        inputs, commands, recorded = parse(path)
        write_inputs(folder, inputs)
        lines, informative = commands_to_send(folder, commands)
        got = run_driver(driver, folder, lines, timeout)
        mismatches, differences = compare(recorded, got, informative, show)
    except (CaseError, OSError) as error:
        print(f'FAIL {name}: {error}')
        return False
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    ok = mismatches == 0
    print(f'{"ok  " if ok else "FAIL"} {name}: {len(results(recorded))} results, '
          f'{mismatches} mismatches, {differences} informative differences')
    return ok


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--driver', required=True, help='the program that answers the commands')
    parser.add_argument('--show', action='store_true', help='also show informative differences')
    parser.add_argument('--timeout', type=float, default=60, help='seconds a driver may take for one case')
    parser.add_argument('cases', nargs='+')
    args = parser.parse_args(argv)
    # The driver runs in the scratch folder: a path relative to here must still find it.
    driver = os.path.abspath(args.driver) if os.sep in args.driver else args.driver
    ok = True
    for case in args.cases:
        ok &= replay(case, driver, args.show, args.timeout)
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
