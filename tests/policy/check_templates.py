#!/usr/bin/env python3
"""Checks the administrative templates package/policy/VeltraneKiosk.admx and en-US/VeltraneKiosk.adml.

The public ADMX schema is not available on these machines, so this checks what the schema and the
Group Policy editor rely on: both files are well-formed and in the PolicyDefinitions namespace,
elements appear where the schema puts them, every $(string.X) and $(presentation.X) is defined in
the ADML, every category, supportedOn and presentation refId refers to something defined, names
are unique, every policy writes below SOFTWARE\\Policies\\Veltrane\\Kiosk, and none sets the
password. Exit code 0 when all holds; each fault is printed.

    check_templates.py [ADMX [ADML]]
"""

import re
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

NS = "http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"
KEY = r"SOFTWARE\Policies\Veltrane\Kiosk"
REPO = Path(__file__).resolve().parents[2]
# The children of <policy>, in the order the schema requires them.
POLICY_CHILDREN = ["parentCategory", "seeAlso", "keywords", "supportedOn", "enabledValue", "disabledValue",
                   "enabledList", "disabledList", "elements"]
ELEMENT_KINDS = {"boolean", "decimal", "longDecimal", "text", "multiText", "enum", "list"}
PRESENTATION_KINDS = {"text": {"textBox", "comboBox"}, "decimal": {"decimalTextBox"},
                      "longDecimal": {"longDecimalTextBox"}, "boolean": {"checkBox"}, "enum": {"dropdownList"},
                      "list": {"listBox"}, "multiText": {"multiTextBox"}}


def tag(element):
    return element.tag.split("}", 1)[1] if element.tag.startswith("{") else element.tag


def q(name):
    return f"{{{NS}}}{name}"


def check(admx_path, adml_path):
    faults = []
    fault = faults.append
    try:
        admx = ET.parse(admx_path).getroot()
        adml = ET.parse(adml_path).getroot()
    except ET.ParseError as e:
        return [f"not well-formed: {e}"]
    if admx.tag != q("policyDefinitions"):
        fault(f"{admx_path.name}: root is {admx.tag}, not policyDefinitions in {NS}")
    if adml.tag != q("policyDefinitionResources"):
        fault(f"{adml_path.name}: root is {adml.tag}, not policyDefinitionResources in {NS}")
    for root, name in ((admx, admx_path.name), (adml, adml_path.name)):
        for attr in ("revision", "schemaVersion"):
            if not re.fullmatch(r"\d+\.\d+", root.get(attr, "")):
                fault(f"{name}: {attr} missing or not of the form N.N")

    strings = {}
    for s in adml.iter(q("string")):
        if s.get("id") in strings:
            fault(f"string {s.get('id')} defined twice")
        strings[s.get("id")] = (s.text or "").strip()
    presentations = {p.get("id"): p for p in adml.iter(q("presentation"))}
    if len(presentations) != len(list(adml.iter(q("presentation")))):
        fault("a presentation id is defined twice")
    used_strings, used_presentations = set(), set()

    def string_ref(value, where):
        m = re.fullmatch(r"\$\(string\.([A-Za-z0-9_.]+)\)", value or "")
        if not m:
            fault(f"{where}: {value!r} is not a $(string.X) reference")
            return
        used_strings.add(m.group(1))
        if not strings.get(m.group(1)):
            fault(f"{where}: string {m.group(1)} is not defined (or empty) in the ADML")

    target = admx.find(f"{q('policyNamespaces')}/{q('target')}")
    if target is None or not target.get("prefix") or not target.get("namespace"):
        fault("policyNamespaces/target with prefix and namespace is missing")
    if admx.find(q("resources")) is None:
        fault("resources element is missing")

    supported = set()
    for d in admx.iter(q("definition")):
        supported.add(d.get("name"))
        string_ref(d.get("displayName"), f"supportedOn definition {d.get('name')}")
    categories = {}
    for c in admx.iter(q("category")):
        if c.get("name") in categories:
            fault(f"category {c.get('name')} defined twice")
        categories[c.get("name")] = c
        string_ref(c.get("displayName"), f"category {c.get('name')}")
    for name, c in categories.items():
        parent = c.find(q("parentCategory"))
        if parent is not None and parent.get("ref") not in categories:
            fault(f"category {name}: parent {parent.get('ref')} is not defined")

    policies = list(admx.iter(q("policy")))
    if not policies:
        fault("no policies")
    seen_names, value_names = set(), {}
    for p in policies:
        name = p.get("name")
        where = f"policy {name}"
        if name in seen_names:
            fault(f"{where}: defined twice")
        seen_names.add(name)
        if p.get("class") not in ("Machine", "User", "Both"):
            fault(f"{where}: class {p.get('class')!r}")
        if p.get("key") != KEY:
            fault(f"{where}: key {p.get('key')!r}, not {KEY}")
        string_ref(p.get("displayName"), where)
        string_ref(p.get("explainText"), where + " explainText")
        order = [POLICY_CHILDREN.index(tag(c)) if tag(c) in POLICY_CHILDREN else -1 for c in p]
        if -1 in order or order != sorted(order):
            fault(f"{where}: children {[tag(c) for c in p]} are not in the schema's order")
        parent = p.find(q("parentCategory"))
        if parent is None or parent.get("ref") not in categories:
            fault(f"{where}: parent category missing or not defined")
        sup = p.find(q("supportedOn"))
        if sup is None or sup.get("ref") not in supported:
            fault(f"{where}: supportedOn missing or not defined")
        if p.get("valueName"):
            value_names.setdefault(p.get("valueName"), []).append(where)
            if p.find(q("enabledValue")) is None or p.find(q("disabledValue")) is None:
                fault(f"{where}: a policy value needs enabledValue and disabledValue")
        elements = p.find(q("elements"))
        ids = {}
        if elements is not None:
            for e in elements:
                kind = tag(e)
                if kind not in ELEMENT_KINDS:
                    fault(f"{where}: unknown element kind {kind}")
                    continue
                if not e.get("id") or e.get("id") in ids:
                    fault(f"{where}: element without id or with a repeated id ({e.get('id')})")
                ids[e.get("id")] = kind
                if e.get("valueName"):
                    value_names.setdefault(e.get("valueName"), []).append(f"{where}/{e.get('id')}")
                elif kind != "list":
                    fault(f"{where}/{e.get('id')}: no valueName")
                if kind == "enum":
                    items = e.findall(q("item"))
                    if not items:
                        fault(f"{where}/{e.get('id')}: enum without items")
                    for item in items:
                        string_ref(item.get("displayName"), f"{where}/{e.get('id')} item")
                        if item.find(f"{q('value')}/{q('decimal')}") is None and item.find(f"{q('value')}/{q('string')}") is None:
                            fault(f"{where}/{e.get('id')}: item without a value")
                if kind == "decimal" and e.get("minValue") and e.get("maxValue") and int(e.get("minValue")) > int(e.get("maxValue")):
                    fault(f"{where}/{e.get('id')}: minValue above maxValue")
        ref = p.get("presentation")
        if ids and not ref:
            fault(f"{where}: has elements but no presentation")
        if ref:
            m = re.fullmatch(r"\$\(presentation\.([A-Za-z0-9_.]+)\)", ref)
            if not m or m.group(1) not in presentations:
                fault(f"{where}: presentation {ref} is not defined in the ADML")
                continue
            used_presentations.add(m.group(1))
            refs = set()
            for control in presentations[m.group(1)]:
                refId = control.get("refId")
                if refId is None:
                    continue
                refs.add(refId)
                if refId not in ids:
                    fault(f"{where}: presentation control {tag(control)} refers to {refId}, not an element of the policy")
                elif tag(control) not in PRESENTATION_KINDS[ids[refId]]:
                    fault(f"{where}: {tag(control)} cannot show the {ids[refId]} element {refId}")
            for missing in set(ids) - refs:
                fault(f"{where}: element {missing} has no control in the presentation")

    for value, owners in value_names.items():
        if len(owners) > 1:
            fault(f"value {value!r} is set by more than one policy: {owners}")
        if value.lower() == "password":
            fault(f"the password must never be a policy ({owners})")
    for unused in set(strings) - used_strings:
        fault(f"string {unused} is defined but not used")
    for unused in set(presentations) - used_presentations:
        fault(f"presentation {unused} is defined but not used")
    return faults


def main(argv):
    admx = Path(argv[1]) if len(argv) > 1 else REPO / "package" / "policy" / "VeltraneKiosk.admx"
    adml = Path(argv[2]) if len(argv) > 2 else admx.parent / "en-US" / admx.with_suffix(".adml").name
    faults = check(admx, adml)
    for f in faults:
        print(f"FAULT: {f}")
    if not faults:
        print(f"{admx.name} and {adml.name}: well-formed and consistent")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
