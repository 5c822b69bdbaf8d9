"""The phone: a second CalDAV client, written with python3-caldav, that adds,
changes, completes and deletes tasks the way an ordinary task app does, and
reads the collection back as plain task records.

Due moments are given and returned as naive local date-times in the zone
named by the `zone` argument (the zone the sync runs in); a task's DUE can be
written floating, in UTC, with a TZID, or as a date.
"""
import datetime
import re
import urllib.parse
import uuid
from xml.etree import ElementTree
from dataclasses import dataclass, field
from zoneinfo import ZoneInfo

import caldav
import icalendar

UTC = datetime.timezone.utc


@dataclass
class Task:
    uid: str
    summary: object  # None when the task has no SUMMARY
    description: object
    due: object  # naive local datetime, or None
    status: str
    completed: object  # aware UTC datetime, or None
    due_line: str  # the DUE line as the server holds it ("" when none)
    raw: str
    href: str
    etag: str
    extra: dict = field(default_factory=dict)


def utc_stamp(moment=None):
    moment = moment or datetime.datetime.now(UTC)
    return moment.astimezone(UTC).strftime("%Y%m%dT%H%M%SZ")


def escape(text):
    return (text.replace("\\", "\\\\").replace(";", "\\;").replace(",", "\\,")
            .replace("\r\n", "\\n").replace("\n", "\\n"))


def due_lines(due, form, zone):
    """DUE in one of the forms phones write: floating, utc (the local moment
    `due` in UTC), tzid:<zone> (`due` as that zone's wall time), date."""
    if due is None:
        return []
    if form == "date":
        return [f"DUE;VALUE=DATE:{due:%Y%m%d}"]
    if form == "floating":
        return [f"DUE;VALUE=DATE-TIME:{due:%Y%m%dT%H%M%S}"]
    if form == "utc":
        return [f"DUE:{utc_stamp(due.replace(tzinfo=zone))}"]
    if form.startswith("tzid:"):
        return [f"DUE;TZID={form[5:]}:{due:%Y%m%dT%H%M%S}"]
    raise ValueError(form)


def unfold(text):
    return re.sub(r"\r?\n[ \t]", "", text)


def unescape(value):
    return re.sub(r"\\([\\nN,;])", lambda m: "\n" if m[1] in "nN" else m[1], value)


def property_name(line):
    return re.split(r"[;:]", line, maxsplit=1)[0].upper()


def property_value(line):
    # The value follows the first colon outside a quoted parameter value.
    quoted = False
    for i, c in enumerate(line):
        if c == '"':
            quoted = not quoted
        elif c == ":" and not quoted:
            return line[i + 1:]
    return ""


def component_lines(lines, component):
    """The lines of the first such component's own properties (not of the components inside it)."""
    depth, inside = 0, False
    for line in lines:
        if line.upper() == f"BEGIN:{component}" and not inside:
            inside, depth = True, 0
            continue
        if not inside:
            continue
        if line.upper().startswith("BEGIN:"):
            depth += 1
        elif line.upper().startswith("END:"):
            if depth == 0:
                return
            depth -= 1
        elif depth == 0:
            yield line


def text_property(unfolded, name):
    """A text property of the VTODO, unescaped (None when it has none)."""
    for line in component_lines(unfolded.splitlines(), "VTODO"):
        if property_name(line) == name:
            return unescape(property_value(line))
    return None


def replace_properties(lines, component, new):
    """The lines with the component's own properties named in `new` replaced by new[name]."""
    out, depth, inside, done = [], 0, False, False
    for line in lines:
        upper = line.upper()
        if not inside and not done and upper == f"BEGIN:{component}":
            inside, depth = True, 0
            out.append(line)
            continue
        if inside:
            if upper.startswith("BEGIN:"):
                depth += 1
            elif upper.startswith("END:") and depth > 0:
                depth -= 1
            elif upper.startswith("END:"):
                for added in new.values():
                    out += added
                inside, done = False, True
            elif depth == 0 and property_name(line) in new:
                continue
        out.append(line)
    return out


class Phone:
    def __init__(self, server_url, user, password, zone):
        self.client = caldav.DAVClient(url=server_url, username=user, password=password)
        self.principal = self.client.principal()
        self.zone = ZoneInfo(zone)
        self.calendar = None
        self.etags = {}  # path -> ETag, as the latest listing gave them

    # collections

    def new_collection(self, name="Tasks"):
        cal_id = "tasks-" + uuid.uuid4().hex[:12]
        self.calendar = self.principal.make_calendar(
            name=name, cal_id=cal_id, supported_calendar_component_set=["VTODO"])
        return str(self.calendar.url)

    def replace_collection(self):
        """Deletes the collection and makes an empty one at the same URL."""
        url = self.calendar.url
        name = self.calendar.get_display_name()
        cal_id = url.path.rstrip("/").rsplit("/", 1)[-1]
        self.calendar.delete()
        self.calendar = self.principal.make_calendar(
            name=name, cal_id=cal_id, supported_calendar_component_set=["VTODO"])

    # writing tasks

    def ics(self, uid, summary=None, description=None, due=None, due_form="floating",
            status="NEEDS-ACTION", extra_lines=(), valarm=False):
        lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Test phone//EN"]
        if due_form.startswith("tzid:") and due is not None:
            lines += self._vtimezone(due_form[5:])
        lines += ["BEGIN:VTODO", f"UID:{uid}", f"DTSTAMP:{utc_stamp()}",
                  f"CREATED:{utc_stamp()}", f"LAST-MODIFIED:{utc_stamp()}"]
        if summary is not None:
            lines.append("SUMMARY:" + escape(summary))
        if description is not None:
            lines.append("DESCRIPTION:" + escape(description))
        lines += due_lines(due, due_form, self.zone)
        if status:
            lines.append("STATUS:" + status)
        if status == "COMPLETED":
            lines += [f"COMPLETED:{utc_stamp()}", "PERCENT-COMPLETE:100"]
        lines += list(extra_lines)
        if valarm:
            lines += ["BEGIN:VALARM", "ACTION:DISPLAY", "DESCRIPTION:Reminder",
                      "TRIGGER:-PT15M", "END:VALARM"]
        lines += ["END:VTODO", "END:VCALENDAR"]
        return "\r\n".join(lines) + "\r\n"

    @staticmethod
    def _vtimezone(name):
        # Enough of a VTIMEZONE for the zones the tests use.
        rules = {
            "America/New_York": ("-0500", "-0400", "EST", "EDT", "2SU", "1SU"),
        }[name]
        std, dst, std_name, dst_name, march, november = rules
        return ["BEGIN:VTIMEZONE", f"TZID:{name}",
                "BEGIN:DAYLIGHT", f"TZOFFSETFROM:{std}", f"TZOFFSETTO:{dst}",
                f"TZNAME:{dst_name}", "DTSTART:19700308T020000",
                f"RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY={march}", "END:DAYLIGHT",
                "BEGIN:STANDARD", f"TZOFFSETFROM:{dst}", f"TZOFFSETTO:{std}",
                f"TZNAME:{std_name}", "DTSTART:19701101T020000",
                f"RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY={november}", "END:STANDARD",
                "END:VTIMEZONE"]

    def add(self, summary=None, description=None, due=None, **options):
        uid = options.pop("uid", None) or str(uuid.uuid4())
        href = self.calendar.url.join(uid + ".ics")
        self._put(href, self.ics(uid, summary, description, due, **options), {"If-None-Match": "*"})
        return uid

    def _put(self, href, text, conditions):
        # Sent as written: python3-caldav would parse and write it again, and
        # python3-icalendar 4.0 reads an escaped backslash before an n as a line break.
        headers = {"Content-Type": "text/calendar; charset=utf-8", **conditions}
        response = self.client.put(str(href), text.encode("utf-8"), headers)
        if response.status not in (201, 204):
            raise AssertionError(f"the phone's PUT got {response.status}")

    def _resource(self, uid):
        for href, data in self._listing():
            if f"UID:{uid}" in unfold(data).splitlines():
                return href, data
        raise KeyError(uid)

    def _listing(self):
        """(href, iCalendar text) of every task resource, in one REPORT."""
        query = ('<?xml version="1.0" encoding="utf-8"?>'
                 '<C:calendar-query xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">'
                 '<D:prop><D:getetag/><C:calendar-data/></D:prop>'
                 '<C:filter><C:comp-filter name="VCALENDAR"><C:comp-filter name="VTODO"/>'
                 '</C:comp-filter></C:filter></C:calendar-query>')
        response = self.client.report(str(self.calendar.url), query, 1)
        if response.status != 207:
            raise AssertionError(f"the phone's listing got {response.status}")
        tree = ElementTree.fromstring(response.raw)
        for item in tree.iter("{DAV:}response"):
            data = item.find(".//{urn:ietf:params:xml:ns:caldav}calendar-data")
            if data is not None and data.text:
                self.etags[item.findtext("{DAV:}href")] = item.findtext(".//{DAV:}getetag")
                yield self.calendar.url.join(item.findtext("{DAV:}href")), data.text

    def edit(self, uid, **changes):
        """Changes properties of a task: summary, description, due (with
        due_form), status; a value of None removes the property. The task's
        other lines stay as they are, as a careful task app keeps them."""
        href, data = self._resource(uid)
        form = changes.pop("due_form", "floating")
        new = {}
        for key, value in changes.items():
            name = key.upper()
            if value is None:
                new[name] = []
            elif name == "DUE":
                new[name] = due_lines(value, form, self.zone)
            elif name in ("SUMMARY", "DESCRIPTION"):
                new[name] = [f"{name}:{escape(value)}"]
            else:
                new[name] = [f"{name}:{value}"]
        if changes.get("status") == "COMPLETED":
            new["COMPLETED"] = [f"COMPLETED:{utc_stamp()}"]
            new["PERCENT-COMPLETE"] = ["PERCENT-COMPLETE:100"]
        new["LAST-MODIFIED"] = [f"LAST-MODIFIED:{utc_stamp()}"]
        new["DTSTAMP"] = [f"DTSTAMP:{utc_stamp()}"]
        lines = replace_properties(unfold(data).splitlines(), "VTODO", new)
        # The phone writes the task as its own.
        lines = replace_properties(lines, "VCALENDAR", {"PRODID": ["PRODID:-//Test phone//EN"]})
        etag = self.etags.get(urllib.parse.urlsplit(str(href)).path)
        self._put(href, "\r\n".join(lines) + "\r\n", {"If-Match": etag} if etag else {})

    def complete(self, uid):
        self.edit(uid, status="COMPLETED")

    def cancel(self, uid):
        self.edit(uid, status="CANCELLED")

    def delete(self, uid):
        href, _ = self._resource(uid)
        response = self.client.delete(str(href))
        if response.status not in (200, 204):
            raise AssertionError(f"the phone's DELETE got {response.status}")

    # reading tasks

    def tasks(self):
        """Every task in the collection, completed ones included, by UID."""
        found = {}
        for href, data in self._listing():
            task = self._task(href, data)
            if task.uid in found:
                raise AssertionError(f"two resources hold UID {task.uid}")
            found[task.uid] = task
        return found

    def open_tasks(self):
        return {uid: t for uid, t in self.tasks().items() if t.status == "NEEDS-ACTION"}

    def _task(self, href, raw):
        calendar = icalendar.Calendar.from_ical(raw)
        todos = list(calendar.walk("VTODO"))
        if len(todos) != 1:
            raise AssertionError(f"{href} holds {len(todos)} VTODOs")
        todo = todos[0]
        unfolded = unfold(raw)
        due_line = next((l for l in unfolded.splitlines() if l.startswith("DUE")), "")
        completed = todo.get("COMPLETED")
        extra = {k: todo[k] for k in todo.keys() if k.startswith("X-") or k in ("PRIORITY", "CATEGORIES")}
        extra["VALARM"] = len(list(todo.walk("VALARM")))
        return Task(
            uid=str(todo["UID"]),
            summary=text_property(unfolded, "SUMMARY"),
            description=text_property(unfolded, "DESCRIPTION"),
            due=self._local(todo["DUE"].dt) if "DUE" in todo else None,
            status=str(todo.get("STATUS", "NEEDS-ACTION")),
            completed=completed.dt if completed is not None else None,
            due_line=due_line, raw=raw, href=str(href),
            etag=self.etags.get(urllib.parse.urlsplit(str(href)).path), extra=extra)

    def _local(self, moment):
        if not isinstance(moment, datetime.datetime):
            return datetime.datetime(moment.year, moment.month, moment.day)
        if moment.tzinfo is None:
            return moment
        return moment.astimezone(self.zone).replace(tzinfo=None)
