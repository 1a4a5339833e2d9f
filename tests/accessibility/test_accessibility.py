#!/usr/bin/python3
"""The window as a screen reader meets it, read through AT-SPI.

Starts the program with Qt's AT-SPI bridge on and reads its window the way an
assistive technology does (pyatspi, through the session's AT-SPI registry):
every control a user can reach has a name and a role; both grids expose their
headings and cells; typing through the EditableText interface and pressing
buttons through the Action interface run the commands, whose messages and
results show in the tree. The grids answer every Table call safely: out of
range they answer nothing, in every state (no list, an empty list, rows with
no current row, a disabled grid), and each answer in range reads what the grid
shows; a request row selected through the Table interface is the one that
matching uses; the grid with the focus frames its current row on the screen,
and the frame goes when the focus does, the row keeping its highlight (read
from screenshots of the virtual screen); Ctrl+B on a car opens a dialog of its
buyers, whose table reads the requests that fit the car and answers nothing
out of range, and Escape closes it; Ctrl+P on a grid opens the print dialog,
whose buttons speak Russian and which offers a file name safe on any disk, and
Escape closes it; a million-row grid answers its children, its child count and
a cell near its end at once, and the tree answers afterwards; a text typed
into its find box that only its last row holds makes that row current, and the
row lies in the grid clear of the box. The program runs in the C locale:
Russian is its own language whatever the system's, while its messages keep
their English captions and their "OK".

Run it on a private virtual screen inside a D-Bus session of its own:
    on_virtual_screen.sh 1280x1024 dbus-run-session -- \\
        /usr/bin/python3 test_accessibility.py PROGRAM EXAMPLES_DIR [ROWS]
ROWS (1,000,000 unless given) is the size of the large car list; its file is
written to a temporary folder and removed afterwards. The timings of the
large grid are printed: they are measured, not judged, beyond a deadline
generous enough for a sanitizer build on a busy machine.

Every wait polls the tree, or the screen, against a generous deadline;
nothing is decided by a fixed sleep.
"""

import csv
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402
import pyatspi  # noqa: E402

CAPTION = "Класс-массив: Kolvaren"
# Waits are long: the program may run under AddressSanitizer on a busy machine.
START_TIMEOUT = 180
STEP_TIMEOUT = 90
# A grid call that builds every cell of a million rows takes minutes; one that
# answers from the rows in view takes milliseconds, also under a sanitizer.
LARGE_CALL_DEADLINE = 20
LARGE_ROWS = 1000000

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
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG="C", LC_ALL="C")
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


def answer_message(program, expected, caption="Information"):
    """Waits for the message box, checks its text, its caption and its one
    button "OK", and closes it with OK."""
    shown = wait_for(program, f"message \"{expected}\"", lambda: message(program))
    if shown != expected:
        raise Failure(f"the message says \"{shown}\", not \"{expected}\"")
    alert = next(w for w in children(program.app) if w.getRoleName() == "alert")
    buttons = [node.name for node, _ in walk(alert) if node.getRoleName() == "push button"]
    if alert.name != caption or buttons != ["OK"]:
        raise Failure(f"the message \"{expected}\" has the caption \"{alert.name}\" and the "
                      f"buttons {buttons}, not \"{caption}\" and ['OK']")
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


CARS = "Таблица машин"
REQUESTS = "Таблица запросов"
INT_MIN, INT_MAX = -2**31, 2**31 - 1


class DBusError:
    """An AT-SPI call answered with a D-Bus error: the program had no answer."""

    def __repr__(self):
        return "a D-Bus error"


ERROR = DBusError()


def ask(call):
    """The answer of one AT-SPI call, or ERROR when the program refused it."""
    try:
        return call()
    except GLib.GError:
        return ERROR


def table_of(program, name):
    return find(main_window(program), "table", name)


def says(*nothing):
    """A check that an answer is one of the given "nothing there" values, or a
    D-Bus error: the program had no answer."""
    def check(answer):
        return answer is ERROR or any(answer == value and type(answer) is type(value)
                                      for value in nothing)
    return check


NO_OBJECT = says(None)
NO_TEXT = says("")
NO_INDEX = says(-1)
NO_SIZE = says(0)
NO = says(False)


def extents_say_nothing(answer):
    """GetRowColumnExtentsAtIndex: no success, or a cell at (-1, -1) of no size."""
    if answer is ERROR:
        return True
    ok, row, col, row_extents, col_extents, selected = answer
    return (not ok) or (row == -1 and col == -1 and row_extents == 0 and col_extents == 0
                        and not selected)


def out_of_range_calls(rows, columns, children):
    """(call name, function of the table's node, check) for every Table method,
    with rows, columns and indexes just outside the table and far from it."""
    bad_rows = sorted({-1, rows, rows + 1, INT_MAX, INT_MIN})
    bad_columns = [-1, columns, INT_MAX, INT_MIN]
    bad_indexes = [-1, children, INT_MAX, INT_MIN]
    cells = [(row, 0) for row in bad_rows] + [(0, col) for col in bad_columns] + [(-1, -1)]
    if rows == 0:
        cells += [(0, col) for col in range(columns)]
    calls = []

    def add(method, args, check):
        what = f"{method}({', '.join(str(arg) for arg in args)})"
        calls.append((what, lambda node: getattr(node.queryTable(), method)(*args), check))

    for cell in cells:
        for method, check in (("getAccessibleAt", NO_OBJECT), ("getIndexAt", NO_INDEX),
                              ("isSelected", NO), ("getRowExtentAt", NO_SIZE),
                              ("getColumnExtentAt", NO_SIZE)):
            add(method, cell, check)
    for row in bad_rows:
        for method, check in (("getRowDescription", NO_TEXT), ("getRowHeader", NO_OBJECT),
                              ("isRowSelected", NO), ("addRowSelection", NO),
                              ("removeRowSelection", NO)):
            add(method, (row,), check)
    for col in bad_columns:
        for method, check in (("getColumnDescription", NO_TEXT), ("getColumnHeader", NO_OBJECT),
                              ("isColumnSelected", NO), ("addColumnSelection", NO),
                              ("removeColumnSelection", NO)):
            add(method, (col,), check)
    for index in bad_indexes:
        add("getRowAtIndex", (index,), NO_INDEX)
        add("getColumnAtIndex", (index,), NO_INDEX)
        calls.append((f"getChildAtIndex({index})", lambda node, i=index: node.getChildAtIndex(i),
                      NO_OBJECT))
        calls.append((f"Selection calls ({index})", lambda node, i=index: selection_calls(node, i),
                      says(None, [])))
    # This call counts the cells row by row, whatever the children are.
    for index in (-1, rows * columns, INT_MAX, INT_MIN):
        add("getRowColumnExtentsAtIndex", (index,), extents_say_nothing)
    return calls


def selection_calls(node, index):
    """The Selection interface's calls for one index, where the grid offers it."""
    if "Selection" not in node.get_interfaces():
        return None
    selection = node.querySelection()
    answers = [ask(lambda: selection.getSelectedChild(index)),
               ask(lambda: selection.isChildSelected(index)),
               ask(lambda: selection.selectChild(index)),
               ask(lambda: selection.deselectChild(index)),
               ask(lambda: selection.deselectSelectedChild(index))]
    return [answer for answer in answers if not says(None, False)(answer)]


def check_outside(program, name, node_of, state):
    """Every Table call just outside the grid that node_of() finds answers
    nothing, and the program goes on answering; nothing it does changes what
    the grid shows. Returns the number of calls."""
    count = 0
    node = node_of()
    table = node.queryTable()
    rows, columns, children = table.nRows, table.nColumns, node.childCount
    selected_before = table.nSelectedRows
    for what, call, says_nothing in out_of_range_calls(rows, columns, children):
        answer = ask(lambda: call(node))
        if not program.running():
            raise Failure(f"{state}: '{name}'.{what} ended the program "
                          f"(status {program.process.returncode})")
        if not says_nothing(answer):
            raise Failure(f"{state}: '{name}'.{what} answered {answer!r} outside the grid")
        count += 1
    table = node_of().queryTable()
    if (table.nRows, table.nColumns, table.nSelectedRows) != (rows, columns, selected_before):
        raise Failure(f"{state}: the calls changed '{name}' to {table.nRows} rows, "
                      f"{table.nColumns} columns, {table.nSelectedRows} selected rows")
    return count


def check_out_of_range(program, state):
    """Every Table call just outside each grid of the window answers nothing."""
    count = sum(check_outside(program, name, lambda n=name: table_of(program, n), state)
                for name in (CARS, REQUESTS))
    print(f"  {state}: {count} calls outside the grids answered nothing")


def check_headings_stay(program, state):
    """The column headings are there whatever the rows."""
    for name, expected in HEADINGS.items():
        table = table_of(program, name).queryTable()
        headers = [table.getColumnHeader(col) for col in range(table.nColumns)]
        names = [header.name if header is not None else None for header in headers]
        if names != expected:
            raise Failure(f"{state}: '{name}' heads its {table.nRows} rows with {names}")


def states_of(node):
    return node.getState()


def check_disabled(program):
    """A disabled grid and its cells say so, and refuse a selection."""
    for name in (CARS, REQUESTS):
        node = table_of(program, name)
        table = node.queryTable()
        cell = table.getAccessibleAt(0, 0)
        for what, item in (("grid", node), ("cell (0, 0)", cell)):
            if has_state(item, pyatspi.STATE_ENABLED) or has_state(item, pyatspi.STATE_SENSITIVE):
                raise Failure(f"the disabled '{name}': its {what} reports itself enabled")
        if table.addRowSelection(0) or table.addColumnSelection(0):
            raise Failure(f"the disabled '{name}' accepted a selection")
        if table.nSelectedRows or table.isRowSelected(0) or table.isSelected(0, 0):
            raise Failure(f"the disabled '{name}' reports a selected row")
    print("  disabled grids report themselves and their cells disabled and refuse selection")


def focused_cells(program):
    """(grid, row, column) of every focused cell among the grids' children."""
    focused = []
    for name in (CARS, REQUESTS):
        node = table_of(program, name)
        table = node.queryTable()
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is not None and has_state(child, pyatspi.STATE_FOCUSED):
                focused.append((name, table.getRowAtIndex(index), table.getColumnAtIndex(index)))
    return focused


def check_reads(program, name, shown, state):
    """Each answer about the grid reads what the grid shows: shown[r] holds the
    texts of data row r + 1, the row number first."""
    node = table_of(program, name)
    table = node.queryTable()
    columns = len(HEADINGS[name])
    if (table.nRows, table.nColumns) != (len(shown), columns):
        raise Failure(f"{state}: '{name}' has {table.nRows} x {table.nColumns} cells, "
                      f"the grid shows {len(shown)} x {columns}")
    children = node.childCount
    in_view = (children - columns) // columns
    if children < columns or (children - columns) % columns or in_view > 64:
        raise Failure(f"{state}: '{name}' has {children} children, not its headings and the "
                      "cells of the rows in view")
    for index in range(children):
        child = node.getChildAtIndex(index)
        row, col = table.getRowAtIndex(index), table.getColumnAtIndex(index)
        if index < columns:
            expected, role = HEADINGS[name][index], "table column header"
            if col != index:
                raise Failure(f"{state}: '{name}' child {index} is in column {col}")
        else:
            if not 0 <= row < len(shown) or not 0 <= col < columns:
                raise Failure(f"{state}: '{name}' child {index} is at ({row}, {col})")
            expected, role = shown[row][col], "table cell"
            if table.getIndexAt(row, col) != index:
                raise Failure(f"{state}: '{name}' cell ({row}, {col}) is child "
                              f"{table.getIndexAt(row, col)}, not {index}")
        if child.getRoleName() != role or child.name != expected:
            raise Failure(f"{state}: '{name}' child {index} is a {child.getRoleName()} "
                          f"reading '{child.name}', the grid shows '{expected}'")
    for row in sorted({0, len(shown) // 2, len(shown) - 1}):
        texts = [table.getAccessibleAt(row, col).name for col in range(columns)]
        header = table.getRowHeader(row)
        if texts != shown[row]:
            raise Failure(f"{state}: '{name}' row {row + 1} reads {texts}, "
                          f"the grid shows {shown[row]}")
        if header is None or header.name != str(row + 1) or \
                table.getRowDescription(row) != str(row + 1):
            raise Failure(f"{state}: '{name}' row {row + 1} has the header "
                          f"{header.name if header else None}")
        for col in range(columns):
            if (table.getRowExtentAt(row, col), table.getColumnExtentAt(row, col)) != (1, 1):
                raise Failure(f"{state}: '{name}' cell ({row}, {col}) spans more than itself")
            extents = table.getRowColumnExtentsAtIndex(row * columns + col)
            if tuple(extents)[:5] != (True, row, col, 1, 1):
                raise Failure(f"{state}: '{name}' cell index {row * columns + col} "
                              f"gives {extents}")
    check_headings_stay(program, state)
    return in_view


def check_no_current_cell(program, state):
    for name in (CARS, REQUESTS):
        table = table_of(program, name).queryTable()
        if table.nSelectedRows or table.nSelectedColumns or table.isSelected(0, 0):
            raise Failure(f"{state}: '{name}' reports a selection with no current row")
    if focused_cells(program):
        raise Failure(f"{state}: cells {focused_cells(program)} report the focus "
                      "with no current row")


def load(program, box, button, file_name):
    type_text(control(program, "text", box), file_name)
    press(control(program, "push button", button))


def matching_cars(cars, request):
    """The cars SelectFor matches: the brand, else the condition, else the price."""
    _, brand, condition, budget = request
    return [car for car in cars
            if car[0] == brand or car[2] == condition or car[3] == budget]


def shown_rows(records):
    return [[str(number)] + list(record) for number, record in enumerate(records, 1)]


def check_select_request(program, requests, cars, row):
    """A request row selected through the Table interface is the one matched."""
    table = table_of(program, REQUESTS).queryTable()
    if not table.addRowSelection(row):
        raise Failure(f"the request grid refused to select row {row + 1}")
    wait_for(program, f"request row {row + 1} selected",
             lambda: table_of(program, REQUESTS).queryTable().isRowSelected(row))
    selected = table_of(program, REQUESTS).queryTable().getSelectedRows()
    if list(selected) != [row]:
        raise Failure(f"after selecting row {row + 1} the request grid selects {list(selected)}")
    press(control(program, "push button", "Подбор машин для покупателя"))
    expected = shown_rows(matching_cars(cars, requests[row]))
    wait_for(program, f"the {len(expected)} cars matching request {row + 1}",
             lambda: rows(program, CARS) == len(expected) and
             row_texts(program, CARS, 0) == expected[0])
    check_reads(program, CARS, expected, f"matches of request {row + 1}")
    print(f"  request row {row + 1} selected through AT-SPI: {len(expected)} cars matched")


def check_focus(program, row):
    """Only the grid with the keyboard focus has a focused cell: its current one."""
    focus_grid(program, REQUESTS)
    focused = wait_for(program, "a focused cell", lambda: focused_cells(program))
    if focused != [(REQUESTS, row, 0)]:
        raise Failure(f"with request row {row + 1} current, the focused cells are {focused}")
    cell = table_of(program, REQUESTS).queryTable().getAccessibleAt(row, 0)
    if not has_state(cell, pyatspi.STATE_FOCUSED):
        raise Failure(f"the current cell ({row}, 0) does not report the focus")
    print(f"  focus: one cell, ({row}, 0) of the request grid")


FIND_BOXES = {CARS: "Поиск в таблице машин", REQUESTS: "Поиск в таблице запросов"}
MENU_ITEMS = ("Копировать", "Печать…")


def showing(root, name, role=None):
    """The node of that name (and role, when given) on the screen, or None."""
    for node, _ in walk(root):
        if (node.name == name and role in (None, node.getRoleName()) and
                has_state(node, pyatspi.STATE_SHOWING)):
            return node
    return None


def key(*keys):
    """Keys pressed as a user would: to the window with the X server's focus."""
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)


def visible_windows(program):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                            str(program.process.pid)], capture_output=True, text=True)
    return len(found.stdout.split())


class FocusEvents:
    """The objects that report taking the focus, in turn. A popup menu is no
    child of the application in the tree (Qt leaves popups out of it): a
    screen reader meets its items through these events."""

    def __init__(self):
        self.sources = []
        self.listener = Atspi.EventListener.new(self.heard)
        self.listener.register("object:state-changed:focused")

    def heard(self, event):
        if event.detail1 == 1:
            self.sources.append(event.source)

    def take(self, role):
        """The last object of that role heard taking the focus, or None."""
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass
        for source in reversed(self.sources):
            try:
                if source.get_role_name() == role:
                    return source
            except GLib.GError:
                continue
        return None

    def close(self):
        self.listener.deregister("object:state-changed:focused")


def focus_grid(program, name):
    """The window and then the grid given the keyboard focus."""
    # No window manager gives the window the keyboard; the X server does.
    subprocess.run(["xdotool", "search", "--pid", str(program.process.pid), "--name",
                    f"^{CAPTION}$", "windowfocus"], check=True)
    wait_for(program, "the window active",
             lambda: has_state(main_window(program), pyatspi.STATE_ACTIVE))
    if not table_of(program, name).queryComponent().grabFocus():
        raise Failure(f"the grid '{name}' refused the focus")
    wait_for(program, f"the grid '{name}' focused",
             lambda: has_state(table_of(program, name), pyatspi.STATE_FOCUSED))


def open_find_box(program, name):
    """Ctrl+F on the focused grid: its find box and the box's field, once the
    field has the focus."""
    box_name = FIND_BOXES[name]
    focus_grid(program, name)
    key("ctrl+f")
    box = wait_for(program, f"the find box '{box_name}'",
                   lambda: showing(main_window(program), box_name))

    def focused_field():
        field = showing(box, "Найти", "text")
        return field if field is not None and has_state(field, pyatspi.STATE_FOCUSED) else None

    return box, wait_for(program, f"the field 'Найти' of '{box_name}' focused", focused_field)


def close_find_box(program, name, box):
    key("Escape")
    wait_for(program, f"'{FIND_BOXES[name]}' closed and '{name}' focused",
             lambda: not has_state(box, pyatspi.STATE_SHOWING) and
             has_state(table_of(program, name), pyatspi.STATE_FOCUSED))


def check_find_box_from_keyboard(program, name):
    """Ctrl+F on the focused grid opens its own find box, named, with the
    focus in its field; Escape closes it and gives the grid the focus back."""
    box_name = FIND_BOXES[name]
    other = next(b for g, b in FIND_BOXES.items() if g != name)
    box, field = open_find_box(program, name)
    close = showing(box, "Закрыть поиск", "push button")
    if close is None:
        raise Failure(f"the find box '{box_name}' shows no button 'Закрыть поиск'")
    if showing(main_window(program), other) is not None:
        raise Failure(f"Ctrl+F on '{name}' opened '{other}' too")
    print(f"  Ctrl+F on '{name}': '{box_name}' with '{field.name}' focused and "
          f"'{close.name}'")
    close_find_box(program, name, box)


def check_menu_from_keyboard(program, name, keys):
    """The keys (the Menu key, or Shift+F10) on the focused grid open its
    context menu, whose copy and print items are named, enabled and can be
    pressed. Nothing is pressed: Escape closes the menu."""
    focus_grid(program, name)
    windows = visible_windows(program)
    events = FocusEvents()
    try:
        key(keys)
        wait_for(program, f"the context menu of '{name}' on the screen",
                 lambda: visible_windows(program) > windows)
        # Down makes an item current, so that it reports the focus; pressed
        # again now and then in case the menu took the keyboard after it.
        pressed = [0.0]

        def focused_item():
            item = events.take("menu item")
            if item is None and time.monotonic() - pressed[0] > 5:
                key("Down")
                pressed[0] = time.monotonic()
            return item

        item = wait_for(program, f"an item of the context menu of '{name}' focused",
                        focused_item)
    finally:
        events.close()
    menu = item.get_parent()
    if menu is None or menu.get_role_name() != "popup menu":
        raise Failure(f"the focused item '{item.name}' is in no popup menu")
    items = {child.name: child for child in children(menu)
             if child.get_role_name() == "menu item"}
    offered = []
    for item_name in MENU_ITEMS:
        if item_name not in items:
            raise Failure(f"the context menu of '{name}' holds {list(items)}, not '{item_name}'")
        item = items[item_name]
        for state, said in ((pyatspi.STATE_ENABLED, "enabled"),
                            (pyatspi.STATE_SENSITIVE, "sensitive")):
            if not has_state(item, state):
                raise Failure(f"the item '{item_name}' of '{name}' is not {said}")
        action = item.queryAction()
        actions = [action.getName(i) for i in range(action.nActions)]
        if "Press" not in actions:
            raise Failure(f"the item '{item_name}' of '{name}' offers no Press action, "
                          f"only {actions}")
        offered.append(f"{item_name} {actions}")
    print(f"  {keys} on '{name}': {', '.join(offered)}, enabled")
    key("Escape")
    wait_for(program, f"the context menu of '{name}' closed",
             lambda: visible_windows(program) == windows)


def extents(node):
    """Where the node lies on the screen: (x, y, width, height)."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def lies_inside(inner, outer):
    x, y, width, height = inner
    left, top, outer_width, outer_height = outer
    return (width > 0 and height > 0 and left <= x and top <= y and
            x + width <= left + outer_width and y + height <= top + outer_height)


def overlap(one, other):
    x, y, width, height = one
    left, top, other_width, other_height = other
    return x < left + other_width and left < x + width and y < top + other_height and \
        top < y + height


def clipped(place, to):
    """The part of place within to, (x, y, 0, 0) when none is."""
    x, y = max(place[0], to[0]), max(place[1], to[1])
    right = min(place[0] + place[2], to[0] + to[2])
    bottom = min(place[1] + place[3], to[1] + to[3])
    return x, y, max(0, right - x), max(0, bottom - y)


def row_place(table, row):
    """Where the row's cells lie together on the screen."""
    cells = [extents(table.getAccessibleAt(row, col)) for col in range(table.nColumns)]
    left, top = min(c[0] for c in cells), min(c[1] for c in cells)
    right, bottom = max(c[0] + c[2] for c in cells), max(c[1] + c[3] for c in cells)
    return left, top, right - left, bottom - top


def check_found_row_clear_of_find_box(program, name, count, text):
    """Typed into the find box of a grid of count rows, more than it shows, a
    text only its last row holds makes that row current; the box then lies
    inside the grid, and so does the row, all its height, clear of the box
    and its field wherever the row shows, not only in the column found."""
    node = table_of(program, name)
    in_view = node.childCount // len(HEADINGS[name]) - 1
    if in_view >= count:
        raise Failure(f"'{name}' shows all its {count} rows: none lies under its find box")
    box, field = open_find_box(program, name)
    subprocess.run(["xdotool", "type", "--clearmodifiers", text], check=True)
    last = count - 1
    wait_for(program, f"row {count} of '{name}' found by \"{text}\"",
             lambda: list(table_of(program, name).queryTable().getSelectedRows()) == [last])

    def places():
        grid = table_of(program, name)
        place = extents(grid)
        whole = row_place(grid.queryTable(), last)
        # Columns scrolled out of view lie outside the grid: the part in it counts.
        shown = clipped(whole, place)
        return place, shown if shown[3] == whole[3] else whole, extents(box), extents(field)

    def clear():
        grid, row, box_place, field_place = places()
        return (lies_inside(row, grid) and lies_inside(box_place, grid) and
                not overlap(row, field_place) and not overlap(row, box_place))

    try:
        wait_for(program, f"row {count} of '{name}' clear of its find box", clear)
    except Failure:
        grid, row, box_place, field_place = places()
        raise Failure(f"the found row {count} of '{name}' shows at {row} and its find box "
                      f"lies at {box_place} (its field at {field_place}) in the grid at "
                      f"{grid}: both must lie in the grid, all of the row's height clear "
                      f"of the box")
    grid, row, box_place, field_place = places()
    print(f"  \"{text}\" typed into '{FIND_BOXES[name]}': row {count} found at {row}, "
          f"inside the grid at {grid} with the box at {box_place}, above it")
    close_find_box(program, name, box)


def screen_pixels(place):
    """The colours ("#RRGGBB") of the screen's pixels within place, keyed by
    (x, y) from its corner."""
    x, y, width, height = place
    with tempfile.TemporaryDirectory() as folder:
        shot = os.path.join(folder, "screen.png")
        subprocess.run(["import", "-window", "root", shot], check=True)
        text = subprocess.run(["convert", shot, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                               "txt:-"], check=True, capture_output=True, text=True).stdout
    pixels = {}
    for line in text.splitlines():
        where, _, colour = line.partition(": ")
        if line.startswith("#") or not colour:
            continue
        column, row = (int(number) for number in where.split(","))
        pixels[(column, row)] = next(word for word in colour.split()
                                     if word.startswith("#"))[:7].upper()
    if len(pixels) != width * height:
        raise Failure(f"the screenshot gave {len(pixels)} pixels of {place}")
    return pixels


def frame_and_inside(place):
    """The pixels of a row's first cell at place: its outer edge where the
    row's frame runs (top, bottom and left), and the ring just inside it,
    clear of the text."""
    _, _, width, height = place
    edge = [(x, y) for x in range(width) for y in range(height)
            if x == 0 or y in (0, height - 1)]
    ring = [(x, y) for x in range(1, width) for y in range(1, height - 1)
            if x == 1 or y in (1, height - 2)]
    pixels = screen_pixels(place)
    return [pixels[p] for p in edge], {pixels[p] for p in ring}


def check_focus_mark(program, row):
    """The request grid with the focus marks its current row with a frame
    round it, seen on the screen: the edge of the row's first cell differs
    from its inside in many pixels, and once the focus has gone to the car
    grid in many pixels from what it was, while the inside keeps the
    highlight's colour."""
    cell = table_of(program, REQUESTS).queryTable().getAccessibleAt(row, 0)
    place = extents(cell)
    other = table_of(program, REQUESTS).queryTable().getAccessibleAt(row + 1, 0)
    _, unlit = frame_and_inside(extents(other))
    marked = [None]
    # A dotted frame of one pixel lights every third pixel of the edge; the
    # edge alone changes, by a sixth of its pixels at least.
    least = (2 * place[2] + place[3]) // 6

    def framed():
        edge, inside = frame_and_inside(place)
        if len(inside) != 1 or inside == unlit:
            return None
        marked[0] = (edge, inside)
        return sum(pixel not in inside for pixel in edge) >= least

    try:
        wait_for(program, f"a frame round request row {row + 1}", framed)
    except Failure:
        edge, inside = marked[0] or frame_and_inside(place)
        raise Failure(f"request row {row + 1} at {place}, focused, shows no frame: its edge "
                      f"{sorted(set(edge))}, its inside {sorted(inside)} (an unlit row's "
                      f"{sorted(unlit)})")
    focused_edge, highlight = marked[0]
    changed = [0]

    def unmarked():
        edge, inside = frame_and_inside(place)
        changed[0] = sum(now != before for now, before in zip(edge, focused_edge))
        return inside == highlight and changed[0] >= least

    focus_grid(program, CARS)
    try:
        wait_for(program, f"the frame gone from request row {row + 1}", unmarked)
    except Failure:
        raise Failure(f"with the focus in '{CARS}' request row {row + 1} changed "
                      f"{changed[0]} of {len(focused_edge)} edge pixels; its inside is "
                      f"{sorted(frame_and_inside(place)[1])}, focused {sorted(highlight)}")
    print(f"  focus mark: {changed[0]} of "
          f"{len(focused_edge)} edge pixels of request row {row + 1} change when the focus "
          f"leaves; its inside stays {next(iter(highlight))}")
    focus_grid(program, REQUESTS)


def check_keyboard_commands(program):
    # One key each: a second menu over the same grid reaches the bus as an
    # object the registry has already dropped, and reports no focus.
    for name, keys in ((CARS, "Menu"), (REQUESTS, "shift+F10")):
        check_find_box_from_keyboard(program, name)
        check_menu_from_keyboard(program, name, keys)


BUYERS = "Таблица покупателей"
BUYERS_HEADINGS = ["№ запроса", "Телефон", "Марка", "Тех. состояние", "Возможности"]


def dialog_named(program, caption):
    for window in children(program.app):
        if window.name == caption:
            return window
    return None


def wait_active(program, caption):
    """Waits until the dialog of that caption is the active window."""
    focused = [time.monotonic()]

    def dialog_active():
        window = dialog_named(program, caption)
        if window is not None and has_state(window, pyatspi.STATE_ACTIVE):
            return True
        # Qt activates the dialog itself once it is mapped; now and then the
        # X server is asked to, in case it was not.
        if time.monotonic() - focused[0] > 5:
            subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                            str(program.process.pid), "--name", f"^{caption}$", "windowfocus"],
                           capture_output=True)
            focused[0] = time.monotonic()
        return False

    wait_for(program, f"the dialog \"{caption}\" active", dialog_active)


def check_buyers(program):
    """Ctrl+B on a car opens its buyers: a dialog named after the car, whose
    table reads exactly the request grid's rows that the car would be matched
    to (brand, condition or budget); its Table calls outside it answer
    nothing; Escape closes it and leaves the request grid's selection."""
    # Both sides as the window shows them, so that no file is parsed here.
    cars = [row_texts(program, CARS, row) for row in range(rows(program, CARS))]
    requests = [row_texts(program, REQUESTS, row) for row in range(rows(program, REQUESTS))]

    def buyers_of(car):
        _, brand, _, condition, price = car
        return [request for request in requests
                if request[2] == brand or request[3] == condition or request[4] == price]

    if len(cars) < 2:
        raise Failure(f"the car grid shows {len(cars)} cars, too few to choose one")
    # A car other than the first, so that the dialog must follow the current
    # row; the one with the most buyers, for the most rows to read.
    row = max(range(1, len(cars)), key=lambda r: (len(buyers_of(cars[r])), r))
    expected = buyers_of(cars[row])
    if len(expected) < 2:
        raise Failure(f"no car shown has two buyers: {cars}")
    caption = "Покупатели для: " + ", ".join(cars[row][1:])
    selected_requests = list(table_of(program, REQUESTS).queryTable().getSelectedRows())

    if not table_of(program, CARS).queryTable().addRowSelection(row):
        raise Failure(f"the car grid refused to select row {row + 1}")
    focus_grid(program, CARS)
    wait_for(program, f"car row {row + 1} selected",
             lambda: table_of(program, CARS).queryTable().isRowSelected(row))
    key("ctrl+b")
    dialog = wait_for(program, f"the dialog \"{caption}\"",
                      lambda: dialog_named(program, caption))
    if dialog.getRoleName() != "dialog":
        raise Failure(f"\"{caption}\" is a {dialog.getRoleName()}, not a dialog")
    node = wait_for(program, f"the table '{BUYERS}' in the dialog",
                    lambda: find(dialog_named(program, caption), "table", BUYERS))
    table = node.queryTable()
    headings = [table.getColumnHeader(col).name for col in range(table.nColumns)]
    descriptions = [table.getColumnDescription(col) for col in range(table.nColumns)]
    if headings != BUYERS_HEADINGS or descriptions != BUYERS_HEADINGS:
        raise Failure(f"'{BUYERS}' heads its columns {headings} / {descriptions}, "
                      f"not {BUYERS_HEADINGS}")
    shown = [[table.getAccessibleAt(r, col).name for col in range(table.nColumns)]
             for r in range(table.nRows)]
    if shown != expected:
        raise Failure(f"the buyers of car row {row + 1} ({cars[row]}) read {shown}, "
                      f"the request grid's rows that fit are {expected}")
    count = check_outside(program, BUYERS,
                          lambda: find(dialog_named(program, caption), "table", BUYERS),
                          "the buyers dialog")
    print(f"  Ctrl+B on car row {row + 1}: \"{caption}\" lists requests "
          f"{[request[0] for request in expected]}; {count} calls outside it answered nothing")

    # Escape reaches the window with the X server's focus: the dialog's own.
    wait_active(program, caption)
    key("Escape")
    wait_for(program, f"the dialog \"{caption}\" gone from the tree",
             lambda: dialog_named(program, caption) is None)
    after = list(table_of(program, REQUESTS).queryTable().getSelectedRows())
    if after != selected_requests:
        raise Failure(f"Escape in the buyers dialog changed the request grid's selection "
                      f"from {selected_requests} to {after}")
    print(f"  Escape closed it; the request grid still selects {after}")


PRINT_DIALOG = "Печать"
# Qt's own buttons of the print dialog, which its Russian translations name.
PRINT_BUTTONS = ("Печать", "Отмена")
UNSAFE_IN_FILE_NAMES = set(':;/\\*?"<>|')


def check_print_dialog(program, name, file_name):
    """Ctrl+P on the focused grid opens the print dialog: its buttons have
    Russian names, and the PDF file it offers is named `file_name`, with no
    character a disk may refuse and at most 100 characters. Escape closes it
    and prints nothing."""
    focus_grid(program, name)
    key("ctrl+p")
    dialog = wait_for(program, f"the dialog \"{PRINT_DIALOG}\"",
                      lambda: dialog_named(program, PRINT_DIALOG))
    if dialog.getRoleName() != "dialog":
        raise Failure(f"\"{PRINT_DIALOG}\" is a {dialog.getRoleName()}, not a dialog")

    def buttons():
        found = [node.name for node, _ in walk(dialog_named(program, PRINT_DIALOG))
                 if node.getRoleName() == "push button"]
        return found if all(button in found for button in PRINT_BUTTONS) else None

    try:
        shown = wait_for(program, f"the buttons {list(PRINT_BUTTONS)} in the print dialog",
                         buttons)
    except Failure:
        found = [node.name for node, _ in walk(dialog_named(program, PRINT_DIALOG))
                 if node.getRoleName() == "push button"]
        raise Failure(f"the print dialog's buttons are {found}, without {list(PRINT_BUTTONS)}")

    def offered_file():
        for node, _ in walk(dialog_named(program, PRINT_DIALOG)):
            if node.getRoleName() == "text":
                text = node.queryText().getText(0, -1)
                if text.endswith(".pdf"):
                    return text
        return None

    offered = wait_for(program, "the file name the print dialog offers", offered_file)
    base = os.path.basename(offered)
    if base != file_name or UNSAFE_IN_FILE_NAMES & set(base) or len(base) > 100:
        raise Failure(f"the print dialog offers the file \"{offered}\", not \"{file_name}\"")
    print(f"  Ctrl+P on '{name}': \"{PRINT_DIALOG}\" with the buttons {shown}, "
          f"offering \"{base}\"")
    wait_active(program, PRINT_DIALOG)
    key("Escape")
    wait_for(program, f"the dialog \"{PRINT_DIALOG}\" gone from the tree",
             lambda: dialog_named(program, PRINT_DIALOG) is None)
    print("  Escape closed it")


def slot(text, size):
    """A text slot of a record file: a length byte, then Windows-1251 bytes."""
    data = text.encode("cp1251")
    return bytes([len(data)]) + data.ljust(size - 1, b"\0")


def write_records(path, count, record):
    """A record file of count records, record(i) making the bytes of record i."""
    with open(path, "wb") as out:
        chunk = bytearray()
        for i in range(count):
            chunk += record(i)
            if len(chunk) > 1 << 22:
                out.write(chunk)
                chunk = bytearray()
        out.write(chunk)


# The large lists: car i and request i, as the file holds them and as the grid
# shows them (the row number first). The car layout: brand and condition
# slots of 24 bytes, year and price little-endian 32-bit integers; the
# request layout: phone and brand slots of 21 bytes, condition 22, budget.
BRANDS = [slot(f"Марка{i}", 24) for i in range(1000)]
CONDITIONS = [slot(f"Состояние{i}", 24) for i in range(7)]


def large_car_record(i):
    return (BRANDS[i % 1000] + struct.pack("<i", 1950 + i % 70) + CONDITIONS[i % 7] +
            struct.pack("<i", i + 1))


def large_car(i):
    return [str(i + 1), f"Марка{i % 1000}", str(1950 + i % 70), f"Состояние{i % 7}", str(i + 1)]


def large_request_record(i):
    return (slot(f"+7 {i:010d}", 21) + slot(f"Марка{i % 1000}", 21) + slot("Хорошее", 22) +
            struct.pack("<i", 1000 + i))


def large_request(i):
    return [str(i + 1), f"+7 {i:010d}", f"Марка{i % 1000}", "Хорошее", str(1000 + i)]


class LargeRows:
    """The texts a large grid shows, made when asked for."""

    def __init__(self, count, row):
        self.count = count
        self.row = row

    def __len__(self):
        return self.count

    def __getitem__(self, index):
        if not 0 <= index < self.count:
            raise IndexError(index)
        return self.row(index)


def timed(what, call, timings):
    started = time.monotonic()
    answer = call()
    took = time.monotonic() - started
    timings.append((what, took))
    if took > LARGE_CALL_DEADLINE:
        raise Failure(f"{what} took {took:.1f} s")
    return answer


def a11y_bus():
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                              None, GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1, None)
    return Gio.DBusConnection.new_for_address_sync(
        reply.unpack()[0],
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
        Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)


def raw_children(bus, node):
    """Accessible.GetChildren as one raw D-Bus call, as any client may send it."""
    reply = bus.call_sync(node.app.bus_name, node.path, "org.a11y.atspi.Accessible",
                          "GetChildren", None, GLib.VariantType("(a(so))"),
                          Gio.DBusCallFlags.NONE, LARGE_CALL_DEADLINE * 1000 * 3, None)
    return reply.unpack()[0]


def large_table_calls(program, name, shown, bus):
    """(what, call, expected answer) for each Table and tree call on a grid of
    shown rows, the first one current; None expects no particular answer."""
    count = len(shown)
    last, near = count - 1, count - 2
    columns = len(HEADINGS[name])
    node = table_of(program, name)
    table = node.queryTable()
    calls = [
        ("GetChildCount", lambda: node.childCount, None),
        ("GetChildren", lambda: len(raw_children(bus, node)), None),
        ("NRows", lambda: table.nRows, count),
        ("NColumns", lambda: table.nColumns, columns),
    ]
    calls += [(f"GetAccessibleAt({last}, {col})",
               lambda c=col: table.getAccessibleAt(last, c).name, shown[last][col])
              for col in range(columns)]
    calls += [
        (f"GetRowHeader({near})", lambda: table.getRowHeader(near).name, str(near + 1)),
        (f"GetRowDescription({near})", lambda: table.getRowDescription(near), str(near + 1)),
        ("GetColumnHeader(4)", lambda: table.getColumnHeader(4).name, HEADINGS[name][4]),
        ("GetColumnDescription(4)", lambda: table.getColumnDescription(4), HEADINGS[name][4]),
        (f"GetIndexAt({near}, 1)", lambda: table.getIndexAt(near, 1), -1),
        ("GetRowAtIndex(5)", lambda: table.getRowAtIndex(5), 0),
        ("GetColumnAtIndex(6)", lambda: table.getColumnAtIndex(6), 1),
        (f"GetRowExtentAt({near}, 1)", lambda: table.getRowExtentAt(near, 1), 1),
        (f"GetColumnExtentAt({near}, 1)", lambda: table.getColumnExtentAt(near, 1), 1),
        (f"GetRowColumnExtentsAtIndex({near * columns + 2})",
         lambda: tuple(table.getRowColumnExtentsAtIndex(near * columns + 2))[:5],
         (True, near, 2, 1, 1)),
        (f"IsSelected({near}, 0)", lambda: table.isSelected(near, 0), False),
        (f"IsRowSelected({near})", lambda: table.isRowSelected(near), False),
        ("IsColumnSelected(1)", lambda: table.isColumnSelected(1), False),
        ("NSelectedColumns", lambda: table.nSelectedColumns, 0),
        ("GetSelectedColumns", lambda: list(table.getSelectedColumns()), []),
        (f"AddRowSelection({near})", lambda: table.addRowSelection(near), True),
        ("NSelectedRows", lambda: table.nSelectedRows, 1),
        ("GetSelectedRows", lambda: list(table.getSelectedRows()), [near]),
        (f"RemoveRowSelection({near})", lambda: table.removeRowSelection(near), False),
        ("GetChildren after the selection", lambda: len(raw_children(bus, node)), None),
    ]
    if name == CARS:
        # A whole column of the car grid: every row highlighted at once.
        calls += [
            ("AddColumnSelection(3)", lambda: table.addColumnSelection(3), True),
            ("IsColumnSelected(3)", lambda: table.isColumnSelected(3), True),
            ("GetSelectedColumns", lambda: list(table.getSelectedColumns()), [3]),
            (f"IsSelected({near}, 3)", lambda: table.isSelected(near, 3), True),
            ("NSelectedRows", lambda: table.nSelectedRows, 0),
            ("GetChildren after the column", lambda: len(raw_children(bus, node)), None),
        ]
    return calls


def check_large(program, folder, count):
    """Both grids of count rows answer every Table call, their children, their
    child count and a cell near their end at once, and the tree answers
    afterwards."""
    bus = a11y_bus()
    timings = []
    for name, size_box, create, message, file_box, button, record, row in (
            (CARS, "Размер массива машин", "Создать массив машин", "Был создан объект: Kolvaren",
             "Имя файла машин", "Загрузить машины из файла", large_car_record, large_car),
            (REQUESTS, "Размер массива запросов", "Создать массив запросов",
             "Был создан объект: Запросы", "Имя файла запросов", "Загрузить запросы из файла",
             large_request_record, large_request)):
        path = os.path.join(folder, "Many.txt")
        write_records(path, count, record)
        type_text(control(program, "text", size_box), "1")
        press(control(program, "push button", create))
        answer_message(program, message)
        load(program, file_box, button, path)
        wait_for(program, f"{count} rows in '{name}'",
                 lambda: rows(program, name) == count, START_TIMEOUT)
        os.remove(path)
        shown = LargeRows(count, row)
        for what, call, expected in large_table_calls(program, name, shown, bus):
            answer = timed(f"'{name}' {what}", call, timings)
            if expected is not None and answer != expected:
                raise Failure(f"at {count} rows '{name}' {what} answered {answer!r}, "
                              f"not {expected!r}")
        check_reads(program, name, shown, f"{count} rows")
    if main_window(program).name != CAPTION or rows(program, CARS) != count:
        raise Failure("the tree stopped answering after the large grids' calls")
    check_found_row_clear_of_find_box(program, REQUESTS, count, large_request(count - 1)[1])
    for what, took in timings:
        print(f"  {count} rows: {what}: {took * 1000:.1f} ms")
    slowest = max(timings, key=lambda timing: timing[1])
    print(f"  {count} rows: the slowest call: {slowest[0]}, {slowest[1] * 1000:.1f} ms")


def start(program_path, folder):
    program = Program(program_path, folder)
    program.app = wait_for(program, "the program in the AT-SPI registry",
                           lambda: find_app(program), START_TIMEOUT)
    # Read the live tree, never a cached copy of an earlier state.
    program.app.setCacheMask(Atspi.Cache.NONE)
    window = wait_for(program, f"the window \"{CAPTION}\"", lambda: main_window(program),
                      START_TIMEOUT)
    print(f"window: role {window.getRoleName()}, name \"{window.name}\"")
    wait_for(program, "the window's controls",
             lambda: find(main_window(program), "table", REQUESTS))
    return program


def check_grid_states(program, folder, cars, requests):
    """The grids through an empty list and back to rows with no current row,
    then a request selected through AT-SPI, matched, and the focus."""
    type_text(control(program, "text", "Размер массива запросов"), "2")
    press(control(program, "push button", "Создать массив запросов"))
    answer_message(program, "Был создан объект: Запросы")

    empty = os.path.join(folder, "Empty.txt")
    open(empty, "wb").close()
    load(program, "Имя файла машин", "Загрузить машины из файла", empty)
    load(program, "Имя файла запросов", "Загрузить запросы из файла", empty)
    wait_for(program, "both grids down to their heading rows",
             lambda: rows(program, CARS) == 0 and rows(program, REQUESTS) == 0)
    check_headings_stay(program, "an empty list")
    check_out_of_range(program, "an empty list")

    load(program, "Имя файла машин", "Загрузить машины из файла",
         os.path.join(folder, "Cars.txt"))
    load(program, "Имя файла запросов", "Загрузить запросы из файла",
         os.path.join(folder, "Zapros.txt"))
    wait_for(program, "both lists shown again",
             lambda: rows(program, CARS) == len(cars) and rows(program, REQUESTS) == len(requests))
    state = "rows with no current row"
    check_no_current_cell(program, state)
    in_view = check_reads(program, CARS, shown_rows(cars), state)
    check_reads(program, REQUESTS, shown_rows(requests), state)
    print(f"  {state}: cells, headers, indexes and {in_view} rows in view read as shown")
    check_out_of_range(program, state)

    check_select_request(program, requests, cars, 3)
    check_focus(program, 3)
    check_focus_mark(program, 3)
    check_select_request(program, requests, cars, 6)
    if focused_cells(program) != [(REQUESTS, 6, 0)]:
        raise Failure(f"after selecting request row 7 the focused cells are "
                      f"{focused_cells(program)}")


def main():
    if len(sys.argv) not in (3, 4):
        print("usage: test_accessibility.py PROGRAM EXAMPLES_DIR [ROWS]", file=sys.stderr)
        return 2
    program_path, examples = sys.argv[1], sys.argv[2]
    large_rows = int(sys.argv[3]) if len(sys.argv) == 4 else LARGE_ROWS

    def records(name):
        with open(os.path.join(examples, name), encoding="utf-8") as source:
            return [row for row in csv.reader(source)][1:]

    expected_cars, expected_requests = records("cars.csv"), records("requests.csv")

    folder = tempfile.mkdtemp()
    # The program opens the files for reading and writing: copies of our own.
    cars_file = os.path.join(folder, "Cars.txt")
    for name in ("Cars.txt", "Zapros.txt"):
        shutil.copy(os.path.join(examples, name), os.path.join(folder, name))
        os.chmod(os.path.join(folder, name), 0o644)
    program = None
    try:
        program = start(program_path, folder)
        check_controls(program)
        check_headings(program)
        check_disabled(program)
        check_out_of_range(program, "no list, disabled grids")
        check_create(program)
        check_bad_size(program)
        check_load(program, cars_file, expected_cars)
        check_add(program, len(expected_cars))
        check_grid_states(program, folder, expected_cars, expected_requests)
        check_keyboard_commands(program)
        check_buyers(program)
        check_print_dialog(program, REQUESTS, "Запросы покупателей.pdf")
        program.stop()

        program = start(program_path, folder)
        check_large(program, folder, large_rows)
    except Failure as failure:
        print(f"FAIL: {failure}")
        return 1
    finally:
        if program is not None:
            program.stop()
        shutil.rmtree(folder, ignore_errors=True)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
