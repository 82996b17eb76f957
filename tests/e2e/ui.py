"""Driving the kiosk's dialogs through their windows: control identifiers (as in
win32/configurator/configurator_ids.h and win32/configurator/hardware_dialog.h), finding controls with the probe,
clicking and typing with xdotool."""

import json
import time

from harness import HarnessError, wait_until, wine_pids
from kiosk_e2e import probe, top_windows

CONFIGURATOR = "TfrmConfigurator"
HARDWARE = "TfrmHardware"

IDOK, IDCANCEL = 1, 2
TABS, HARDWARE_BUTTON = 1000, 1001
# Text fields: 1100 + their order in the model.
TEXT = {name: 1100 + i for i, name in enumerate([
    "Server", "User", "Password", "ConfirmPassword", "Logo", "Call", "Calling", "Reject", "Connecting",
    "Background", "Video", "CallUserID", "CallUserIDList", "Manager", "ChatDuration"])}
CHECK = {name: 1200 + i for i, name in enumerate(["WriteLog", "ForcedPortrait", "NotifyManager", "ShowChatMessages"])}
CALL_TO = [1300, 1301, 1302]
LAYOUT = [1310, 1311, 1312]
SHOW_LOG = 1500
PAGES = ["Server and Authorization", "View", "Call", "Layout", "Chat"]
HW_COMBOS = {"Camera": 2011, "Speaker": 2012, "Microphone": 2013}


def dialog(kiosk, cls=CONFIGURATOR):
    return next((w for w in top_windows(kiosk) if w["class"] == cls), None)


def wait_for_dialog(kiosk, cls=CONFIGURATOR, timeout=60):
    return wait_until(lambda: dialog(kiosk, cls), timeout, f"a {cls} window")


def controls(kiosk, cls=CONFIGURATOR):
    out = probe(kiosk, "children", cls).stdout.decode("utf-8", "replace")
    return [json.loads(line) for line in out.splitlines() if line.startswith("{")]


def control(kiosk, control_id, cls=CONFIGURATOR):
    found = [c for c in controls(kiosk, cls) if c["id"] == control_id]
    if not found:
        raise HarnessError(f"no control {control_id} in {cls}")
    return found[0]


def current_page(kiosk):
    pages = [c for c in controls(kiosk) if c["class"] == "#32770" and c["visible"]]
    return PAGES.index(pages[0]["title"]) if len(pages) == 1 else None


def focused(kiosk, cls=CONFIGURATOR):
    result = probe(kiosk, "focus", cls)
    text = result.stdout.decode("utf-8", "replace").strip()
    return json.loads(text) if text.startswith("{") else None


def click_control(kiosk, control_id, cls=CONFIGURATOR, dx=None, dy=None):
    c = control(kiosk, control_id, cls)
    left, top, right, bottom = c["rect"]
    x = left + (dx if dx is not None else (right - left) // 2)
    y = top + (dy if dy is not None else (bottom - top) // 2)
    kiosk.click(x, y)


def keys(kiosk, *names):
    for name in names:
        kiosk._xdotool("key", "--clearmodifiers", name)


def type_text(kiosk, text):
    if text:
        kiosk._xdotool("type", "--delay", "20", "--clearmodifiers", text)


def show_page(kiosk, index, attempts=12):
    """Makes a page current as a person does with the keyboard: puts the focus on the tab control
    (a click on its first tab) and steps left or right to the page, checking each step."""
    for _ in range(attempts):
        page = current_page(kiosk)
        if page == index:
            return
        if (focused(kiosk) or {}).get("id") != TABS:
            click_control(kiosk, TABS, dx=24, dy=10)
            wait_until(lambda: (focused(kiosk) or {}).get("id") == TABS, 10, "the focus on the tabs")
            continue
        keys(kiosk, "Right" if page is None or page < index else "Left")
        try:
            wait_until(lambda: current_page(kiosk) != page, 10, "another page")
        except HarnessError:
            pass
    if current_page(kiosk) != index:
        raise HarnessError(f"could not make page {index} current")


def fill(kiosk, control_id, text):
    """Replaces the text of an edit by typing into it."""
    click_control(kiosk, control_id)
    wait_until(lambda: (focused(kiosk) or {}).get("id") == control_id, 15, f"focus in {control_id}")
    keys(kiosk, "End", "shift+Home", "Delete")
    type_text(kiosk, text)
    wait_until(lambda: control(kiosk, control_id)["title"] == text, 15, f"{text!r} in {control_id}")


def set_check(kiosk, control_id, checked):
    if control(kiosk, control_id)["checked"] != checked:
        click_control(kiosk, control_id, dx=8)
        wait_until(lambda: control(kiosk, control_id)["checked"] == checked, 15, f"{control_id} checked={checked}")


def choose_radio(kiosk, control_id):
    click_control(kiosk, control_id, dx=8)
    wait_until(lambda: control(kiosk, control_id)["checked"], 15, f"radio {control_id}")


def press_button(kiosk, control_id, cls=CONFIGURATOR):
    click_control(kiosk, control_id, cls)


def combo(kiosk, control_id, cls=HARDWARE):
    """{"selected": index, "items": [texts]} of a drop-down list."""
    out = probe(kiosk, "items", cls, control_id).stdout.decode("utf-8", "replace").strip()
    if not out.startswith("{"):
        raise HarnessError(f"no drop-down list {control_id} in {cls}")
    return json.loads(out)


def choose_in_combo(kiosk, control_id, index, cls=HARDWARE):
    """Opens the list with a click and moves to the entry with the keyboard, as a person would."""
    start = combo(kiosk, control_id, cls)["selected"]
    click_control(kiosk, control_id, cls)
    wait_until(lambda: (focused(kiosk, cls) or {}).get("id") == control_id, 15, f"focus in {control_id}")
    step = "Down" if index > start else "Up"
    for _ in range(abs(index - start)):
        keys(kiosk, step)
    keys(kiosk, "Return")
    wait_until(lambda: combo(kiosk, control_id, cls)["selected"] == index, 15, f"entry {index} in {control_id}")


def main_pid(kiosk):
    window = next((w for w in top_windows(kiosk) if w["class"] == "TfrmKioskMain"), None)
    return window["pid"] if window else None


def kiosk_processes(kiosk):
    """Unix ids of the kiosk processes running in this harness's Wine prefix (a window can be gone
    while its process is still ending and holds the single-instance lock)."""
    return wine_pids(kiosk.prefix, kiosk.exe.name)


def shortcut_configurator(kiosk):
    """Ctrl+Shift+F12 on the kiosk's main window."""
    window = kiosk.wait_for_window(title="^Veltrane Kiosk$")
    kiosk._xdotool("windowfocus", "--sync", window, check=False)
    keys(kiosk, "ctrl+shift+F12")
