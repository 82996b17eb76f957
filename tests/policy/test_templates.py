"""The administrative templates pass the checks, and the checker sees the faults it is there for."""

import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import check_templates  # noqa: E402

ADMX = check_templates.REPO / "package" / "policy" / "VeltraneKiosk.admx"
ADML = ADMX.parent / "en-US" / "VeltraneKiosk.adml"


class Templates(unittest.TestCase):
    def test_the_shipped_templates_are_sound(self):
        self.assertEqual(check_templates.check(ADMX, ADML), [])

    def test_each_kind_of_fault_is_found(self):
        admx, adml = ADMX.read_text(encoding="utf-8"), ADML.read_text(encoding="utf-8")
        cases = [
            ("a string the ADMX uses is missing", admx, adml.replace('<string id="Server">Conferencing server</string>', ""), "string Server is not defined"),
            ("a category refers to an undefined parent", admx.replace('<parentCategory ref="Veltrane" />', '<parentCategory ref="Nowhere" />'), adml, "parent Nowhere is not defined"),
            ("a policy under an undefined category", admx.replace('<parentCategory ref="Connection" />', '<parentCategory ref="Lost" />', 1), adml, "parent category missing or not defined"),
            ("a presentation that is not defined", admx.replace('$(presentation.Server)', '$(presentation.Nothing)'), adml, "presentation $(presentation.Nothing) is not defined"),
            ("a control for a missing element", admx.replace('<text id="Server" valueName="Server"', '<text id="Host" valueName="Server"'), adml, "refers to Server, not an element"),
            ("the password as a policy", admx.replace('valueName="User"', 'valueName="Password"'), adml, "password must never be a policy"),
            ("another key", admx.replace(r'key="SOFTWARE\Policies\Veltrane\Kiosk"', r'key="SOFTWARE\Veltrane\Kiosk"', 1), adml, "not SOFTWARE\\Policies"),
            ("not well-formed", admx.replace("</policies>", ""), adml, "not well-formed"),
            ("children out of the schema's order", admx.replace('      <parentCategory ref="Connection" />\n      <supportedOn ref="SUPPORTED_Kiosk_1_0" />',
                                                                 '      <supportedOn ref="SUPPORTED_Kiosk_1_0" />\n      <parentCategory ref="Connection" />', 1), adml, "not in the schema's order"),
        ]
        for what, admx_text, adml_text, expected in cases:
            with self.subTest(what):
                with tempfile.TemporaryDirectory() as d:
                    a, l = Path(d) / "t.admx", Path(d) / "t.adml"
                    a.write_text(admx_text, encoding="utf-8")
                    l.write_text(adml_text, encoding="utf-8")
                    self.assertNotEqual(admx_text + adml_text, admx + adml, "the case changed nothing")
                    faults = check_templates.check(a, l)
                    self.assertTrue(any(expected in f for f in faults), faults)


if __name__ == "__main__":
    unittest.main()
