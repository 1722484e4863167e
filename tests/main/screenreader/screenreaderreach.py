#!/usr/bin/python3
"""What a screen reader finds in the running program, through AT-SPI as Orca reads it.

The program runs on an X server and a session bus of this test's own, with a torn-off
webcam kept from a last run and a picture served on 127.0.0.1. Every control of the
browser (every item of its menus and submenus too), the torn-off window, New WebCam,
Preferences, the search window (the list its library menu opens too), the checker,
Desktop Cams Settings, the states editor, the torn-off window's Edit and Movie Settings
dialogs, Submit WebCam, Set Desktop Webcam, an alert (named by its message) and the
login prompt has a role and a name, with no spaces around it; a change of the info
line and of the library tab is told to the screen reader, and the screen reader's press of a
page switch or a placement does what a click does. Every press and menu choice that
opens a dialog answers the screen reader at once, before the dialog runs (New WebCam,
Edit WebCam, Desktop Cams Settings, Submit WebCam and Preferences from the menu bar), and
a progress bar offers no value to set.

Usage: screenreaderreach.py <program>. Exits 77 (skipped) only when a tool it needs is
not installed.
"""

import http.server
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

SKIP = 77
BOUND = 150  # seconds: a guard against a hang only, every wait ends on a condition
SESSION_MARK = "OCULORA_SCREENREADER_SESSION"


def skip(reason):
    print("SKIPPED: " + reason + "; install it (setup.sh lists it) to run this test", flush=True)
    sys.exit(SKIP)


def missing_tools():
    for tool in ("Xvfb", "dbus-run-session"):
        if not shutil.which(tool):
            return tool + " is not installed"
    if not any(os.path.exists(os.path.join(d, "at-spi-bus-launcher"))
               for d in ("/usr/libexec", "/usr/lib/at-spi2-core", "/usr/lib/at-spi2-core/libexec")):
        return "at-spi2-core (at-spi-bus-launcher) is not installed"
    try:
        import pyatspi  # noqa: F401
    except ImportError:
        return "python3-pyatspi is not installed"
    return None


# ---- the world the program starts in ----

def png_picture(width=8, height=6):
    rows = b"".join(b"\x00" + b"\x80\x40\x20" * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class PictureServer(http.server.BaseHTTPRequestHandler):
    picture = png_picture()

    def do_GET(self):
        # The maker's server: its settings (at either of their places) name a mail
        # server, so that webcams can be submitted, and no lists.
        if self.path.startswith("/ocsettings/"):
            text = b"0\ncams@example.invalid\n\nlocalhost\n"
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(text)))
            self.end_headers()
            self.wfile.write(text)
            return
        if self.path.startswith("/guarded"):
            self.send_response(401)
            self.send_header("WWW-Authenticate", 'Basic realm="cam"')
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Type", "image/png")
        self.send_header("Content-Length", str(len(self.picture)))
        self.end_headers()
        self.wfile.write(self.picture)

    def log_message(self, *args):
        pass


def make_home(home):
    os.makedirs(os.path.join(home, "Documents", "Oculora User Cams"))
    # A webcam of the user's own, for Edit WebCam.
    with open(os.path.join(home, "Documents", "Oculora User Cams", "Quay"), "w") as f:
        f.write("\n".join(["http://127.0.0.1:9/quay.jpg", "3", "", "", "", "", "", ""]) + "\n")
    torn = os.path.join(home, ".config", "Oculora", "TearOff WebCams")
    os.makedirs(torn)
    # A torn-off window of the last run, refreshing stopped, comes back at launch.
    lines = ["Harbour", "http://127.0.0.1:9/harbour.jpg", "10", "UserID", "", "300,300,275,214", "1",
             "Floating:false", "0", "0,0", "", "", "", "", "100", "1", "0", "0"]
    with open(os.path.join(torn, "Harbour"), "w") as f:
        f.write("\n".join(lines) + "\n")
    # A desktop webcam of the last run on the first monitor, tiled, refreshing stopped.
    monitors = os.path.join(home, ".config", "Oculora", "monitors")
    os.makedirs(monitors)
    with open(os.path.join(monitors, "mon0.inf"), "w") as f:
        f.write("http://127.0.0.1:9/desk.jpg\n8\ntile\n")
    os.makedirs(os.path.join(home, "runtime"), mode=0o700)


def start_display():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp"], pass_fds=[write_end])
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        got = os.read(read_end, 16)
        if not got:
            raise RuntimeError("Xvfb did not start")
        number += got
    os.close(read_end)
    return server, ":" + number.decode().strip()


# ---- reading the accessible tree ----

def role(node):
    return node.getRoleName()


def showing(node):
    import pyatspi
    return node.getState().contains(pyatspi.STATE_SHOWING)


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        # A list's rows and a menu's items are the program's data, named by it; of a
        # list only its columns' names are the program's own.
        if role(child) in ("tree", "tree table", "table"):
            yield from (column for column in child if column is not None and role(column) == "table column header")
        elif role(child) not in ("list", "menu bar", "popup menu", "menu"):
            yield from descendants(child)


# A screen reader waits for the answer to each press: an answer later than this has
# held it up (a modal dialog run inside the call holds it until the dialog closes).
ANSWER_BOUND = 1.0

# Roles of controls a user works or reads; each must have a name.
NAMED = {"push button", "toggle button", "check box", "radio button", "combo box", "text", "password text",
         "entry", "slider", "spin button", "scroll bar", "page tab", "page tab list", "tree", "tree table",
         "table", "list", "image", "split pane", "menu button", "table column header", "progress bar",
         "unknown"}  # Qt's size grip: no role of AT-SPI's fits it


def nameless(window):
    """The window's controls a screen reader could not tell apart."""
    found = []
    for node in descendants(window):
        kind = role(node)
        if kind == "table column header":
            pass  # hidden columns are read too
        elif not showing(node) and kind not in ("text", "password text", "combo box", "slider", "tree"):
            continue  # what another page of a dialog holds is checked by the table below
        if kind == "invalid":
            found.append("control without a role (in %s %r)" % (role(node.parent), node.parent.name))
        elif kind in NAMED and not node.name.strip():
            found.append(kind + " without a name")
        elif kind in NAMED | {"panel"} and node.name != node.name.strip():
            found.append("%s named %r" % (kind, node.name))
        elif kind == "table column header" and node.name.strip().isdigit():
            found.append("column named " + node.name)
    return found


def nameless_menu_items(window):
    """The items of the window's menus, submenus included, that a screen reader could not
    tell apart: the menus' own items, shown or not, each need a name."""
    found = []

    def walk(node, path):
        for child in node:
            if child is None:
                continue
            kind = role(child)
            if kind == "menu item" and not child.name.strip():
                found.append("a menu item without a name in " + (path or "the menu bar"))
            if kind in ("menu item", "popup menu", "menu"):
                walk(child, " > ".join(part for part in (path, child.name) if part))

    for node in window:
        if node is not None and role(node) == "menu bar":
            walk(node, "")
    return found


def find(window, kind, name):
    for node in descendants(window):
        if role(node) == kind and node.name == name:
            return node
    return None


class Reader:
    def __init__(self):
        import pyatspi
        from gi.repository import GLib
        self.pyatspi = pyatspi
        self.loop = GLib.MainContext.default()
        self.events = []
        for kind in ("object:property-change:accessible-name", "object:state-changed:selected",
                     "object:state-changed:checked", "focus:", "object:state-changed:focused"):
            pyatspi.Registry.registerEventListener(self.events.append, kind)

    def pump(self):
        while self.loop.iteration(False):
            pass

    def wait(self, what, describe):
        end = time.monotonic() + BOUND
        while time.monotonic() < end:
            self.pump()
            got = what()
            if got:
                return got
            time.sleep(0.05)
        app = self.program()
        print("the program's windows:", [(role(w), w.name) for w in app] if app else None)
        raise AssertionError("timed out waiting for " + describe)

    def program(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == "Oculora":
                return app
        return None

    def window(self, kind, name, ending=False, holding=False):
        """The program's window of that role (any role when kind is None) and name (or a
        name ending with it, or holding it)."""
        def named(title):
            return title.endswith(name) if ending else name in title if holding else title == name

        def look():
            app = self.program()
            if app is None:
                return None
            for window in app:
                if window is not None and kind in (None, role(window)) and named(window.name):
                    return window
            return None
        return self.wait(look, (kind or "window") + " " + repr(name))

    def choose(self, window, menu, item, answered=False):
        """Chooses the item (a name, or a tuple of the names it may bear) of the window's
        menu as a screen reader does: the menu opened, which brings its items up to date,
        and closed, then the item pressed; with answered, the press must be answered at once."""
        import pyatspi
        names = (item,) if isinstance(item, str) else item
        bar = next(node for node in window if node is not None and role(node) == "menu bar")
        title = next(node for node in bar if node is not None and node.name == menu)
        popup = title[0]
        self.show_menu(title)
        self.wait(lambda: showing(popup), "the menu %r to open" % menu)
        entry = self.wait(lambda: next((node for node in popup if node is not None and node.name in names
                                        and node.getState().contains(pyatspi.STATE_ENABLED)), None),
                          "the item %r of %r, enabled" % (item, menu))
        self.show_menu(title)
        self.wait(lambda: not showing(popup), "the menu %r to close" % menu)
        if answered:
            self.press_answered(entry)
            return
        try:
            self.press(entry)
        except Exception:
            pass  # the menu's answer may wait for the dialog it opened

    def show_menu(self, title):
        """Opens or closes the menu under its title in the menu bar."""
        action = title.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        for wanted in ("ShowMenu", "Show Menu", "showMenu"):
            if wanted in names:
                action.doAction(names.index(wanted))
                return
        raise AssertionError(title.name + " cannot show its menu, its actions: " + repr(names))

    def press(self, node):
        action = node.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        for wanted in ("Press", "press", "click", "Toggle"):
            if wanted in names:
                action.doAction(names.index(wanted))
                return
        raise AssertionError(node.name + " cannot be pressed, its actions: " + repr(names))

    def press_answered(self, node):
        """Presses as a screen reader does and checks that the press was answered at once."""
        name = node.name
        started = time.monotonic()
        try:
            self.press(node)
        except Exception as error:
            check(False, "the press of %r got no answer: %s" % (name, error))
            return
        took = time.monotonic() - started
        check(took < ANSWER_BOUND, "the press of %r was answered after %.1f s" % (name, took))

    def popup_item(self, name):
        """The item of the pop-up menu just opened with that name. A pop-up menu is no
        window of the program's: a screen reader meets it as the keyboard moves into it,
        through the focus of its rows."""
        import pyatspi
        since = len(self.events)

        def look():
            for event in self.events[since:]:
                try:
                    source = event.source
                    if event.type.startswith("focus") or event.type.startswith("object:state-changed:focused"):
                        if role(source) in ("menu item", "check menu item"):
                            for entry in source.parent:
                                if entry is not None and entry.name == name:
                                    return entry
                except Exception:
                    continue
            # The menu has the keyboard once it is up: Down moves onto a row.
            pyatspi.Registry.generateKeyboardEvent(0xff54, None, pyatspi.KEY_SYM)
            time.sleep(0.2)
            return None
        return self.wait(look, "the menu item " + repr(name))

    def told(self, kind, name, since):
        """An event of that kind whose source now bears that name, after event number since."""
        for event in self.events[since:]:
            try:
                if event.type.startswith(kind) and event.source.name == name:
                    return True
            except Exception:
                continue
        return False


# ---- the checks ----

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, flush=True)


def check_window(reader, window, expected):
    for problem in nameless(window):
        check(False, "%s %r: a %s" % (role(window), window.name, problem))
    for kind, name in expected:
        check(find(window, kind, name) is not None, "%r has no %s named %r" % (window.name, kind, name))


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def set_text(node, text):
    node.queryEditableText().setTextContents(text)


def close_dialog(reader, dialog, button="Cancel"):
    reader.press_answered(find(dialog, "push button", button))
    reader.wait(lambda: dialog not in list(reader.program()), repr(dialog.name) + " to close")


def run(program):
    import pyatspi  # noqa: F401

    home = tempfile.mkdtemp(prefix="screenreader-")
    make_home(home)
    pictures = http.server.ThreadingHTTPServer(("127.0.0.1", 0), PictureServer)
    threading.Thread(target=pictures.serve_forever, daemon=True).start()
    display, name = start_display()
    with open(os.path.join(home, ".config", "Oculora", "Oculora Prefs."), "w") as f:
        f.write("ServerAddress\nhttp://127.0.0.1:%d\n" % pictures.server_port)
    environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                       XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_RUNTIME_DIR=os.path.join(home, "runtime"),
                       DISPLAY=name, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    for unwanted in ("WAYLAND_DISPLAY", "XAUTHORITY", "QT_ACCESSIBILITY"):
        environment.pop(unwanted, None)
    # The accessibility registry types for the screen reader on this display.
    subprocess.call(["dbus-update-activation-environment", "DISPLAY=" + name])
    # The listeners are registered before the program starts, so that it knows of them
    # from its first event on: one registered later reaches a busy program late.
    reader = Reader()
    started = subprocess.Popen([program], env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        browser = reader.window("frame", "Oculora Browser")
        torn = reader.window("frame", "Harbour")

        check_window(reader, browser, [
            ("text", "Address"), ("check box", "Fit/Expand Picture"), ("push button", "Tear off WebCam"),
            ("push button", "Go to WebCam Site Links"), ("image", "Picture"), ("tree", "Oculora Cams"),
            ("tree", "User Cams"), ("table column header", "Name"), ("page tab list", "Oculora Cams"),
            ("page tab", "User Cams"), ("push button", "New/Add Webcam")])
        # Every item of the menu bar, the empty placeholder of Windows > Set State among them.
        for problem in nameless_menu_items(browser):
            check(False, "%r: %s" % (browser.name, problem))
        check_window(reader, torn, [
            ("push button", "Window Menu"), ("push button", "Update"), ("image", "Picture"),
            ("image", "Drag Picture")])

        # The library tab turned by a screen reader is told: the tab list's new name.
        since = len(reader.events)
        reader.press(find(browser, "page tab", "User Cams"))
        reader.wait(lambda: reader.told("object:", "User Cams", since), "the tab switch to be told")

        # A toggled button is told.
        since = len(reader.events)
        reader.press(find(browser, "check box", "Fit/Expand Picture"))
        reader.wait(lambda: reader.told("object:state-changed:checked", "Fit/Expand Picture", since),
                    "the toggled button to be told")

        # A webcam on show changes the info line, and the screen reader hears it.
        info = find(browser, "label", "No webcam being displayed.")
        check(info is not None, "the info line is not read as it shows")
        since = len(reader.events)
        address = find(browser, "text", "Address")
        address.queryEditableText().setTextContents("http://127.0.0.1:%d/cam.png" % pictures.server_port)
        reader.press(find(browser, "push button", "View"))
        reader.wait(lambda: any(event.type == "object:property-change:accessible-name" and event.source == info
                                and info.name != "No webcam being displayed." for event in reader.events[since:]),
                    "the info line's new text to be told")

        # New WebCam (titled after the webcam on show): its eight fields, its rate menu and
        # its location tree, each named.
        reader.press(find(browser, "push button", "New/Add Webcam"))
        dialog = reader.window("dialog", "WebCam", ending=True)
        check_window(reader, dialog, [
            ("text", "Name:"), ("text", "Info:"), ("text", "Picture's URL:"), ("text", "Referer:"),
            ("text", "Email:"), ("text", "ICQ#:"), ("text", "User Name:"), ("password text", "Password:"),
            ("combo box", "Update"), ("tree", "File Location"), ("page tab", "Password"), ("unknown", "Resize")])
        reader.press(find(dialog, "push button", "Cancel"))
        reader.wait(lambda: dialog not in list(reader.program()), "New WebCam to close")

        # The same dialog from the File menu (named after the address typed), and Edit
        # WebCam of the user's webcam selected in the library: each choice is answered at
        # once, before its dialog runs.
        reader.choose(browser, "File", ("New WebCam…", "Add WebCam…"), answered=True)
        close_dialog(reader, reader.window("dialog", "WebCam", ending=True))
        user_cams = find(browser, "tree", "User Cams")
        check(user_cams is not None and user_cams.queryTable().addRowSelection(0),
              "the user's webcam could not be selected")
        reader.choose(browser, "Edit", "Edit WebCam…", answered=True)
        close_dialog(reader, reader.window("dialog", "\"Quay\" WebCam"))

        # Submit WebCam, from its menu: every field named by its own label.
        reader.choose(browser, "NewCams", "Submit a New WebCam…", answered=True)
        submit = reader.window("dialog", "Submit WebCam")
        check_window(reader, submit, [
            ("text", "Name:"), ("combo box", "Update"), ("text", "Picture's URL:"), ("text", "Email:"),
            ("text", "ICQ#:"), ("text", "Webcam Info:")])
        close_dialog(reader, submit)

        # Set Desktop Webcam, for the webcam on show: its placements' panel is named.
        reader.press_answered(find(browser, "push button", "Set Webcam as Desktop Picture"))
        set_desk = reader.window("dialog", "Set Desktop Webcam")
        check_window(reader, set_desk, [("panel", "Position"), ("check box", "Automatic Position"),
                                        ("combo box", "Update")])
        close_dialog(reader, set_desk)

        # Preferences, from the menu bar as a screen reader opens it: the choice is answered
        # at once, and the dialog opens after it.
        reader.choose(browser, "Edit", "Preferences…", answered=True)
        prefs = reader.window("dialog", "Oculora Preferences")
        check_window(reader, prefs, [
            ("page tab", "General"), ("page tab", "Windows"), ("page tab", "Connection"),
            ("combo box", "Modification Date Format"), ("combo box", "Notification Sound"),
            ("slider", "Spacing:"), ("text", "Spacing in Pixels"), ("text", "Server:"), ("text", "Port:"),
            ("combo box", "Time out Connections in seconds."), ("push button", "Back Color")])
        # The page buttons take the keyboard's focus, so every page is in reach.
        for page in ("General", "Windows", "Connection"):
            button = find(prefs, "page tab", page)
            check(button is not None and button.getState().contains(reader.pyatspi.STATE_FOCUSABLE),
                  "the page button %s takes no focus" % page)
        # The screen reader's press of a page switch shows its page, as a click does.
        windows = find(prefs, "page tab", "Windows")
        if windows is not None:
            reader.press(windows)
            reader.wait(lambda: showing(find(prefs, "slider", "Spacing:")), "the Windows page to show")
        reader.press(find(prefs, "push button", "Cancel"))
        reader.wait(lambda: prefs not in list(reader.program()), "Preferences to close")

        # The search window and the checker.
        reader.choose(browser, "Edit", "New Search…")
        search = reader.window(None, "Search Webcam")
        check_window(reader, search, [("text", "Name to Find"), ("tree", "Found Cams"), ("push button", "Find"),
                                      ("combo box", "Find Cam in"), ("list", "Find Cam in")])
        reader.choose(browser, "Edit", "Check Cams…")
        checker = reader.window(None, "Check Cams")
        check_window(reader, checker, [("progress bar", "Checking Progress"), ("tree", "Failed Cams"),
                                       ("push button", "Check")])
        progress = find(checker, "progress bar", "Checking Progress")
        if progress is not None:
            check(not {"Increase", "Decrease", "increase", "decrease"} & set(actions(progress)),
                  "the checker's progress offers to be changed: %r" % actions(progress))

        # Desktop Cams Settings: each control named by what it sets, and a placement
        # chosen by the screen reader is the desktop webcam's, kept when the window closes.
        reader.choose(browser, "Edit", "Desktop Cams Settings…", answered=True)
        desk = reader.window("dialog", "Desktop Cams")
        check_window(reader, desk, [("combo box", "Update"), ("panel", "Position"), ("radio button", "Monitor 1"),
                                    ("radio button", "Monitor 5"), ("radio button", "Tile"),
                                    ("radio button", "Center"), ("radio button", "Scaled"), ("radio button", "Fill")])
        settings = os.path.join(home, ".config", "Oculora", "monitors", "mon0.inf")
        center = find(desk, "radio button", "Center")
        if center is not None:
            reader.press(center)
            reader.wait(lambda: center.getState().contains(reader.pyatspi.STATE_CHECKED), "Center to be checked")
        reader.press(find(desk, "push button", "Done"))
        reader.wait(lambda: desk not in list(reader.program()), "Desktop Cams Settings to close")
        with open(settings) as f:
            check(f.read().splitlines()[2:3] == ["cntr"], "the placement chosen by the screen reader was not set")

        # The states editor: the new state's field, the rename field and the list.
        reader.choose(browser, "Windows", "Edit/Save States", answered=True)
        states = reader.window(None, "Edit/Save State")
        check_window(reader, states, [("text", "New Windows State"), ("text", "Name of the Selected State")])
        check(any(node.name == "Saved States" for node in descendants(states)), "the saved states' list has no name")

        # The torn-off window's Edit dialog, from its window menu: every field named, and
        # an alert that names itself.
        reader.press_answered(find(torn, "push button", "Window Menu"))
        reader.press_answered(reader.popup_item("Edit…"))
        edit = reader.window("dialog", "\"Harbour\" WebCam")
        check_window(reader, edit, [
            ("text", "Name:"), ("text", "Info:"), ("text", "Picture's URL:"), ("text", "Referer:"),
            ("text", "Email:"), ("text", "ICQ#:"), ("text", "User Name:"), ("password text", "Password:"),
            ("combo box", "Update")])
        user_name = find(edit, "text", "User Name:")
        if user_name is not None:
            set_text(user_name, "ann:other")
            reader.press_answered(find(edit, "push button", "OK"))
            # An alert without a title is named by its message.
            alert = reader.window("dialog", "can't contain the character \":\"", holding=True)
            check_window(reader, alert, [("push button", "OK")])
            close_dialog(reader, alert, "OK")
        close_dialog(reader, edit)

        # Movie Settings, from the window menu of a webcam torn off with its picture.
        reader.press_answered(find(browser, "push button", "Tear off WebCam"))
        shown = reader.window("frame", "/cam.png", ending=True)
        reader.press_answered(find(shown, "push button", "Window Menu"))
        reader.press_answered(reader.popup_item("Start Recording…"))
        movie = reader.window("dialog", "Movie Settings")
        check_window(reader, movie, [("slider", "Time Scale (Frames/Second)"), ("text", "Movie File"),
                                     ("panel", "Time Scale (Frames/Second)"), ("panel", "Movie File"),
                                     ("panel", "Compression Settings")])
        close_dialog(reader, movie)

        # The login prompt of a webcam that asks for one.
        address = find(browser, "text", "Address")
        set_text(address, "http://127.0.0.1:%d/guarded.png" % pictures.server_port)
        reader.press_answered(find(browser, "push button", "View"))
        prompt = reader.window("dialog", "Authentication")
        check_window(reader, prompt, [("text", "User Name:"), ("password text", "Password:")])
        close_dialog(reader, prompt)
    finally:
        started.terminate()
        try:
            started.wait(20)
        except subprocess.TimeoutExpired:
            started.kill()
            started.wait()
        display.terminate()
        display.wait()
        pictures.shutdown()
        shutil.rmtree(home, ignore_errors=True)
    if failures:
        print("%d problem(s) a screen reader meets" % len(failures))
        return 1
    print("every control has a role and a name, and the changes are told")
    return 0


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    problem = missing_tools()
    if problem:
        skip(problem)
    if os.environ.get(SESSION_MARK) != "1":
        # A session bus of its own: the accessibility bus and registry start on it.
        environment = dict(os.environ, **{SESSION_MARK: "1"})
        environment.pop("DBUS_SESSION_BUS_ADDRESS", None)
        environment.pop("AT_SPI_BUS_ADDRESS", None)
        return subprocess.call(["dbus-run-session", "--", sys.executable, os.path.abspath(__file__)] + sys.argv[1:],
                               env=environment)
    return run(os.path.abspath(sys.argv[1]))


if __name__ == "__main__":
    sys.exit(main())
