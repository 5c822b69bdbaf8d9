"""Reading the program's widgets over the desktop accessibility bus (AT-SPI).

The session bus is the private one the runner starts (dbus-run-session); this
module starts the accessibility bus on it and reads the program's tree with
Debian's python3-pyatspi. Nothing is cached between reads: every query walks
the tree the program exposes at that moment.
"""

import os
import time

from harness import DEFAULT_TIMEOUT, wait_for

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

# Environment that turns the toolkit's bridge on without a screen reader running.
PROGRAM_ENV = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1"}


def start_bus(session):
    """Starts the accessibility bus inside the session's private session bus."""
    address = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
    if not address:
        raise AssertionError("no private session bus: run through run_e2e.py")
    session.env["DBUS_SESSION_BUS_ADDRESS"] = address
    launcher = session.spawn("at-spi-bus-launcher", [LAUNCHER, "--launch-immediately"])
    # The launcher publishes the bus's address on the root window once it runs.
    wait_for(lambda: "unix:" in session.tool("xprop", "-root", "AT_SPI_BUS", check=False),
             "the accessibility bus to start")
    return launcher


class Tree:
    """The accessible tree of one program, found by its process id."""

    def __init__(self, session, pid):
        os.environ["DISPLAY"] = session.display
        import pyatspi  # needs DISPLAY and the bus address in this process's environment
        self.pyatspi = pyatspi
        self.pid = pid

    def _fresh(self, accessible):
        try:
            accessible.clear_cache()
        except AttributeError:
            pass
        return accessible

    def app(self, timeout=DEFAULT_TIMEOUT):
        def find():
            desktop = self.pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                try:
                    if app is not None and app.get_process_id() == self.pid:
                        return self._fresh(app)
                except Exception:  # an application that went away while we looked
                    continue
            return None
        return wait_for(find, f"the program (pid {self.pid}) on the accessibility bus", timeout)

    def window(self, title, timeout=DEFAULT_TIMEOUT):
        """The top-level accessible named title (only shown windows are exposed)."""
        def find():
            app = self.app(timeout)
            for i in range(app.childCount):
                child = app.getChildAtIndex(i)
                if child is not None and child.name == title:
                    return self._fresh(child)
            return None
        return wait_for(find, f"accessible window {title!r}", timeout)

    def walk(self, root):
        """Every accessible below root, depth first."""
        stack = [root]
        while stack:
            node = self._fresh(stack.pop())
            yield node
            children = [node.getChildAtIndex(i) for i in range(node.childCount)]
            stack.extend(reversed([c for c in children if c is not None]))

    def controls(self, title):
        """(role name, accessible name) of every control of the window, in tree order."""
        return [(node.getRoleName(), node.name) for node in self.walk(self.window(title))]

    def find(self, title, role, name):
        """The one accessible of the given role name and name in the window."""
        found = [n for n in self.walk(self.window(title))
                 if n.getRoleName() == role and n.name == name]
        if len(found) != 1:
            raise AssertionError(f"expected one {role} named {name!r} in {title!r}, "
                                 f"found {len(found)}: {self.controls(title)}")
        return found[0]

    def list_entries(self, title, list_name):
        """The texts of a list's entries, in list order."""
        lst = self.find(title, "list", list_name)
        return [lst.getChildAtIndex(i).name for i in range(lst.childCount)]

    def selected_entries(self, title, list_name):
        lst = self.find(title, "list", list_name)
        state = self.pyatspi.STATE_SELECTED
        items = [lst.getChildAtIndex(i) for i in range(lst.childCount)]
        return [item.name for item in items if item.getState().contains(state)]

    def text(self, title, name):
        """The whole content of a text box."""
        box = self.find(title, "text", name)
        text = box.queryText()
        return text.getText(0, text.characterCount)

    def combo(self, title):
        """The window's one drop-down."""
        found = [n for n in self.walk(self.window(title)) if n.getRoleName() == "combo box"]
        if len(found) != 1:
            raise AssertionError(f"expected one combo box in {title!r}: {self.controls(title)}")
        return found[0]

    def combo_value(self, title):
        """The entry the window's drop-down shows: the program gives it as the drop-down's
        description (its name is what the drop-down is for)."""
        return self.combo(title).description

    def wait_combo_value(self, title, expected, timeout=DEFAULT_TIMEOUT):
        last = [None]

        def match():
            last[0] = self.combo_value(title)
            return last[0] == expected
        try:
            wait_for(match, f"the drop-down to show {expected!r}", timeout)
        except AssertionError as e:
            raise AssertionError(f"{e}; it shows {last[0]!r}") from None

    def spoken(self, node):
        """What a screen reader can say for a control: its name, its description and the
        names of the controls that label it."""
        said = {node.name, node.description}
        for relation in node.getRelationSet():
            if relation.getRelationType() == self.pyatspi.RELATION_LABELLED_BY:
                said.update(relation.getTarget(i).name for i in range(relation.getNTargets()))
        return said - {""}

    def hear(self, kind, action, expected, timeout=DEFAULT_TIMEOUT):
        """Runs action() while listening, as a screen reader does, for events of kind
        (e.g. "object:property-change:accessible-description"); waits until one comes
        from a control of (role name, name) expected, and returns the sources heard."""
        from gi.repository import GLib  # python3-pyatspi's own dependency
        context = GLib.MainContext.default()
        heard = []

        def listener(event):
            try:
                heard.append((event.source.getRoleName(), event.source.name))
            except Exception:  # a source that went away
                pass

        def pump():
            while context.iteration(False):
                pass
            return expected in heard

        self.pyatspi.Registry.registerEventListener(listener, kind)
        try:
            pump()
            heard.clear()
            action()
            try:
                wait_for(pump, f"a {kind} event from {expected}", timeout)
            except AssertionError as e:
                raise AssertionError(f"{e}; heard {heard}") from None
        finally:
            self.pyatspi.Registry.deregisterEventListener(listener, kind)
        return heard

    def focused(self, title):
        """(role name, name) of the control that has the keyboard focus in the window."""
        state = self.pyatspi.STATE_FOCUSED
        for node in self.walk(self.window(title)):
            role = node.getRoleName()
            if node.getState().contains(state) and role != "list item":
                return role, node.name
        return None

    def wait_list(self, title, list_name, expected, timeout=DEFAULT_TIMEOUT):
        """Waits until a list reads out exactly expected; returns what it reads."""
        last = []

        def match():
            last[:] = self.list_entries(title, list_name)
            return last == list(expected)
        try:
            wait_for(match, f"list {list_name!r} to read {list(expected)}", timeout)
        except AssertionError as e:
            raise AssertionError(f"{e}; it reads {last}") from None
        return last

    def wait_text(self, title, name, expected, timeout=DEFAULT_TIMEOUT):
        last = [None]

        def match():
            last[0] = self.text(title, name)
            return last[0] == expected
        try:
            wait_for(match, f"text box {name!r} to hold {expected!r}", timeout)
        except AssertionError as e:
            raise AssertionError(f"{e}; it holds {last[0]!r}") from None


def settle_events():
    """Gives the bridge a moment to deliver what the program just changed."""
    time.sleep(0.2)
