"""The schedule file as the tests write and read it: the three numbered lists
of [Schedule] with dates in the general date text of en_US, and changes made
the way the desktop program makes them (under an flock on schedule.ini.lock,
a new file renamed over the old one)."""
import contextlib
import datetime
import fcntl
import os
import re
import tempfile
from typing import NamedTuple


class Obj(NamedTuple):
    name: str
    description: str  # line breaks as "\n"
    due: datetime.datetime  # naive local

    def __repr__(self):
        return f"Obj({self.name!r}, {self.description!r}, {self.due:%Y-%m-%d %H:%M:%S})"


def date_text(moment):
    date = f"{moment.month}/{moment.day}/{moment.year}"
    if (moment.hour, moment.minute, moment.second) == (0, 0, 0):
        return date
    hour = moment.hour % 12 or 12
    return f"{date} {hour}:{moment.minute:02}:{moment.second:02} {'AM' if moment.hour < 12 else 'PM'}"


DATE = re.compile(r"(\d{1,2})/(\d{1,2})/(\d{4})(?:[ \u202f](\d{1,2}):(\d\d):(\d\d)[ \u202f](AM|PM))?$")


def parse_date(text):
    m = DATE.match(text)
    if not m:
        raise ValueError(f"not a date text of en_US: {text!r}")
    month, day, year = int(m[1]), int(m[2]), int(m[3])
    if m[4] is None:
        return datetime.datetime(year, month, day)
    hour = int(m[4]) % 12 + (12 if m[7] == "PM" else 0)
    return datetime.datetime(year, month, day, hour, int(m[5]), int(m[6]))


def encode_description(text):
    """Line breaks as backslash-n; a run of backslashes before an n or a line
    break written doubled."""
    text = text.replace("\r\n", "\n").replace("\r", "\n")
    doubled = re.sub(r"(\\+)(?=[n\n])", lambda m: m[1] * 2, text)
    return doubled.replace("\n", "\\n")


def decode_description(stored, older=False):
    """A run of backslashes before an n: half of them, then a line break for
    an odd run or the letter n for an even one; other backslashes stay. In a
    file of an older version (no DateForm record) a run of k backslashes
    before an n is k - 1 backslashes and a line break."""
    def run(m):
        count = len(m[1])
        if older:
            return "\\" * (count - 1) + "\n"
        return "\\" * (count // 2) + ("\n" if count % 2 else "n")
    return re.sub(r"(\\+)n", run, stored)


# The record of the date form that the desktop's saves write beside the dates
# (en_US), which also says that descriptions follow the current backslash rule.
DATE_FORM_RECORD = ["[Orvane]", "DateForm=M/d/yyyy|h:mm:ss AP|AM|PM"]


def schedule_bytes(objectives, before="", after="", line_end="\r\n"):
    lines = before.splitlines() + DATE_FORM_RECORD + ["[Schedule]"]
    lines += [f"Name{i}={o.name}" for i, o in enumerate(objectives, 1)]
    lines += [f"Objective{i}={encode_description(o.description)}" for i, o in enumerate(objectives, 1)]
    lines += [f"Date{i}={date_text(o.due)}" for i, o in enumerate(objectives, 1)]
    lines += after.splitlines()
    return (line_end.join(lines) + line_end).encode("utf-8")


def profile_value(raw):
    value = raw.strip(" \t")
    if len(value) >= 2 and value[0] == value[-1] and value[0] in "\"'":
        value = value[1:-1]
    return value


def decode_file(data):
    """UTF-16 with its byte-order mark, UTF-8, or else Windows-1252."""
    if data.startswith((b"\xff\xfe", b"\xfe\xff")):
        return data.decode("utf-16")
    try:
        return data.decode("utf-8-sig")
    except UnicodeDecodeError:
        return data.decode("cp1252")


def section(data, name):
    """The key=value pairs of one section, keys in lower case."""
    text = decode_file(data)
    values, inside = {}, False
    for line in re.split(r"\r\n|\r|\n", text):
        stripped = line.strip()
        if stripped.startswith("["):
            inside = stripped[1:].split("]")[0].strip().lower() == name.lower()
        elif inside and "=" in line and not stripped.startswith(";"):
            key, value = line.split("=", 1)
            values.setdefault(key.strip().lower(), profile_value(value))
    return values


def read_objectives(data):
    values = section(data, "Schedule")
    older = not section(data, "Orvane").get("dateform")
    found = []
    number = 1
    while values.get(f"name{number}"):
        found.append(Obj(values[f"name{number}"],
                         decode_description(values.get(f"objective{number}", ""), older),
                         parse_date(values.get(f"date{number}", ""))))
        number += 1
    return found


@contextlib.contextmanager
def file_lock(path):
    with open(path + ".lock", "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            yield
        finally:
            fcntl.flock(lock, fcntl.LOCK_UN)


def replace_file(path, data):
    fd, temp = tempfile.mkstemp(dir=os.path.dirname(path), prefix=".schedule-test-")
    with os.fdopen(fd, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    os.replace(temp, path)


def read_file(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def desktop_change(path, change):
    """Reads the objectives under the lock, lets change(list) give the new list
    and writes it, as a command of the desktop program does."""
    with file_lock(path):
        data = read_file(path)
        objectives = read_objectives(data) if data else []
        replace_file(path, schedule_bytes(change(objectives)))
