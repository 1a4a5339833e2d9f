#!/usr/bin/python3
"""The window as a screen reader meets it, read through AT-SPI.

Starts the program with Qt's AT-SPI bridge on and reads its window the way an
assistive technology does (pyatspi, through the session's AT-SPI registry):
every control a user can reach has a name and a role; both grids expose their
headings and cells; typing through the EditableText interface and pressing
buttons through the Action interface run the commands, whose messages and
results show in the tree.

Run it on a private virtual screen inside a D-Bus session of its own:
    on_virtual_screen.sh 1280x1024 dbus-run-session -- \\
        /usr/bin/python3 test_accessibility.py PROGRAM EXAMPLES_DIR

Every wait polls the tree against a generous deadline; nothing is decided
by a fixed sleep.
"""

import csv
import os
import shutil
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402
import pyatspi  # noqa: E402

CAPTION = "Класс-массив: Kolvaren"
# Waits are long: the program may run under AddressSanitizer on a busy machine.
START_TIMEOUT = 180
STEP_TIMEOUT = 90

# Roles of the controls a user works with; table cells are checked apart.
CONTROL_ROLES = {"push button", "text", "panel", "table", "label"}

HEADINGS = {
    "Таблица машин": ["№", "Марка", "Год выпуска", "Тех. состояние", "Цена"],
    "Таблица запросов": ["№", "Телефон", "Марка", "Тех. состояние", "Возможности"],
}


class Failure(Exception):
    pass


class Program:
    def __init__(self, path, folder):
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.process = subprocess.Popen([path], cwd=folder, env=env)
        self.app = None

    def running(self):
        return self.process.poll() is None

    def stop(self):
        if self.running():
            self.process.terminate()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def wait_for(program, what, probe, timeout=STEP_TIMEOUT):
    """Polls probe() until it returns something true; fails after timeout."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            result = probe()
            if result:
                return result
        except Exception as error:  # the tree changes under us while it is read
            last_error = error
        if not program.running():
            raise Failure(f"the program ended (status {program.process.returncode}) "
                          f"while waiting for {what}")
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise Failure(f"no {what} within {timeout} s{detail}")
        time.sleep(0.1)


def children(node):
    return [child for child in node if child is not None]


def walk(node, inside_table=False):
    """Yields (node, inside_table) for node and everything below it."""
    yield node, inside_table
    inside = inside_table or node.getRoleName() == "table"
    for child in children(node):
        yield from walk(child, inside)


def find(root, role, name):
    for node, _ in walk(root):
        if node.getRoleName() == role and node.name == name:
            return node
    return None


def has_state(node, state):
    return node.getState().contains(state)


def find_app(program):
    for app in children(pyatspi.Registry.getDesktop(0)):
        if app.get_process_id() == program.process.pid:
            return app
    return None


def main_window(program):
    for window in children(program.app):
        if window.name == CAPTION:
            return window
    return None


def message(program):
    """The text of the message box shown, or None."""
    for window in children(program.app):
        if window.getRoleName() == "alert":
            for node, _ in walk(window):
                if node.getRoleName() == "label" and node.name:
                    return node.name
    return None


def press(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        raise Failure(f"'{node.name}' offers no Press action, only {names}")
    if not action.doAction(names.index("Press")):
        raise Failure(f"the Press action of '{node.name}' was refused")


def type_text(node, text):
    if not node.queryEditableText().setTextContents(text):
        raise Failure(f"cannot type into '{node.name}'")


def control(program, role, name):
    return wait_for(program, f"{role} '{name}'", lambda: find(main_window(program), role, name))


def answer_message(program, expected):
    """Waits for the message box, checks its text and closes it with OK."""
    shown = wait_for(program, f"message \"{expected}\"", lambda: message(program))
    if shown != expected:
        raise Failure(f"the message says \"{shown}\", not \"{expected}\"")
    alert = next(w for w in children(program.app) if w.getRoleName() == "alert")
    press(find(alert, "push button", "OK"))
    wait_for(program, "the message to close", lambda: message(program) is None)


def rows(program, table_name):
    return find(main_window(program), "table", table_name).queryTable().nRows


def row_texts(program, table_name, row):
    table = find(main_window(program), "table", table_name).queryTable()
    return [table.getAccessibleAt(row, column).name for column in range(table.nColumns)]


def check_controls(program):
    """Every control a user can reach has a name and a role."""
    window = main_window(program)
    unnamed = []
    found = {}
    for node, inside_table in walk(window):
        role = node.getRoleName()
        if inside_table:
            continue
        reachable = has_state(node, pyatspi.STATE_FOCUSABLE)
        if role in CONTROL_ROLES or reachable:
            found.setdefault(role, []).append(node.name)
            if not node.name or role in ("unknown", "invalid", "filler"):
                unnamed.append(f"{role} (parent '{node.parent.name}')")
    if unnamed:
        raise Failure(f"controls without a name or a role: {unnamed}")
    for role in ("push button", "text", "panel", "table"):
        if not found.get(role):
            raise Failure(f"no {role} in the window")
    for role, names in sorted(found.items()):
        print(f"  {len(names):2} {role}: {', '.join(names)}")


def check_headings(program):
    """Both grids expose their column headings, as objects and as descriptions."""
    for name, expected in HEADINGS.items():
        table = control(program, "table", name).queryTable()
        objects = [table.getColumnHeader(column).name for column in range(table.nColumns)]
        descriptions = [table.getColumnDescription(column) for column in range(table.nColumns)]
        if objects != expected or descriptions != expected:
            raise Failure(f"'{name}' heads its columns {objects} / {descriptions}, "
                          f"not {expected}")
    print("  headings of both grids read")


def check_create(program):
    """A size typed into the box and "Создать" pressed create the car list."""
    type_text(control(program, "text", "Размер массива машин"), "3")
    press(control(program, "push button", "Создать массив машин"))
    answer_message(program, "Был создан объект: Kolvaren")
    wait_for(program, "three rows in the car grid", lambda: rows(program, "Таблица машин") == 3)
    wait_for(program, "the car creation panel disabled",
             lambda: not has_state(find(main_window(program), "panel", "Создать массив машин"),
                                   pyatspi.STATE_SENSITIVE))
    wait_for(program, "the car entry panel enabled",
             lambda: has_state(find(main_window(program), "panel", "Добавить машину"),
                               pyatspi.STATE_SENSITIVE))
    print("  created a list of 3 cars")


def check_bad_size(program):
    """A refused size answers with its message and creates nothing."""
    type_text(control(program, "text", "Размер массива запросов"), "0")
    press(control(program, "push button", "Создать массив запросов"))
    answer_message(program, "Введите подходящий размер массива")
    if not has_state(find(main_window(program), "panel", "Создать массив запросов"),
                     pyatspi.STATE_SENSITIVE):
        raise Failure("a refused size disabled the request creation panel")
    print("  a size of 0 refused with its message")


def check_load(program, cars_file, expected_cars):
    """A file loaded by pressing the load button shows in the grid's cells."""
    type_text(control(program, "text", "Имя файла машин"), cars_file)
    press(control(program, "push button", "Загрузить машины из файла"))
    count = len(expected_cars)
    wait_for(program, f"{count} rows in the car grid",
             lambda: rows(program, "Таблица машин") == count)
    for row in (0, count - 1):
        cells = row_texts(program, "Таблица машин", row)
        if cells[1:] != expected_cars[row]:
            raise Failure(f"row {row + 1} of the car grid reads {cells}, "
                          f"the file holds {expected_cars[row]}")
    print(f"  loaded {count} cars; first row reads {row_texts(program, 'Таблица машин', 0)}")


def check_add(program, count):
    """A record typed into the entry boxes and added appears as the last row."""
    for name, text in (("Марка", "тойота"), ("Год выпуска", "2016"),
                       ("Техническое состояние", "отличное"), ("Запрашиваемая цена", "1850000")):
        panel = control(program, "panel", "Добавить машину")
        type_text(find(panel, "text", name), text)
    press(control(program, "push button", "Добавить запись о машине"))
    wait_for(program, f"{count + 1} rows in the car grid",
             lambda: rows(program, "Таблица машин") == count + 1)
    cells = row_texts(program, "Таблица машин", count)
    if cells[1:] != ["Тойота", "2016", "Отличное", "1850000"]:
        raise Failure(f"the added car reads {cells}")
    print(f"  added a car: {cells}")


def main():
    if len(sys.argv) != 3:
        print("usage: test_accessibility.py PROGRAM EXAMPLES_DIR", file=sys.stderr)
        return 2
    program_path, examples = sys.argv[1], sys.argv[2]
    with open(os.path.join(examples, "cars.csv"), encoding="utf-8") as source:
        expected_cars = [row for row in csv.reader(source)][1:]

    folder = tempfile.mkdtemp()
    # The program opens the file for reading and writing: a copy of our own.
    cars_file = os.path.join(folder, "Cars.txt")
    shutil.copy(os.path.join(examples, "Cars.txt"), cars_file)
    os.chmod(cars_file, 0o644)
    program = Program(program_path, folder)
    try:
        program.app = wait_for(program, "the program in the AT-SPI registry",
                               lambda: find_app(program), START_TIMEOUT)
        # Read the live tree, never a cached copy of an earlier state.
        program.app.setCacheMask(Atspi.Cache.NONE)
        window = wait_for(program, f"the window \"{CAPTION}\"", lambda: main_window(program),
                          START_TIMEOUT)
        print(f"window: role {window.getRoleName()}, name \"{window.name}\"")
        wait_for(program, "the window's controls",
                 lambda: find(main_window(program), "table", "Таблица запросов"))
        check_controls(program)
        check_headings(program)
        check_create(program)
        check_bad_size(program)
        check_load(program, cars_file, expected_cars)
        check_add(program, len(expected_cars))
    except Failure as failure:
        print(f"FAIL: {failure}")
        return 1
    finally:
        program.stop()
        shutil.rmtree(folder, ignore_errors=True)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
