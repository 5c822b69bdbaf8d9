#!/usr/bin/python3
"""A driver for testing replay_cases.py: echoes each command and answers it.

'cat FILE' prints the file's real bytes; every other command answers
'ret=1 err=0'. STAND_IN_MODE changes that: wrong (put answers ret=0), err
(a different err=), skip (no answer to the second command), extra (one answer
too many), silent (prints nothing), fail (ends with status 3), hang.
"""
import os
import sys
import time


def escaped(data):
    return ''.join(chr(b) if 0x21 <= b <= 0x7E and b != 0x25 else f'%{b:02X}' for b in data)


def answer(words, mode):
    if words[0] == 'cat':
        try:
            with open(words[1], 'rb') as f:
                data = f.read()
        except OSError:
            return 'len=-1 err=2'
        return f'len={len(data)} bytes={escaped(data)}'
    if words[0] == 'put' and mode == 'wrong':
        return 'ret=0 err=0'
    return f'ret=1 err={7 if mode == "err" else 0}'


def main():
    mode = os.environ.get('STAND_IN_MODE', '')
    if mode == 'hang':
        time.sleep(60)
    if mode == 'silent':
        sys.stdin.read()
        return 0
    real = 0
    for line in sys.stdin.read().split('\n')[:-1]:
        print(f'> {line}')
        words = line.split()
        if not words or words[0].startswith('#'):
            continue
        real += 1
        if not (mode == 'skip' and real == 2):
            print(answer(words, mode))
    if mode == 'extra':
        print('> cat extra\nlen=-1 err=2')
    return 3 if mode == 'fail' else 0


if __name__ == '__main__':
    sys.exit(main())
