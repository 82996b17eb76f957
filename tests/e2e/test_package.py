"""The product package under Wine: msiexec installs the programs per machine, the installed kiosk
starts (the simulator is registered separately, as on a test terminal), a higher version replaces
the files in place, a lower one is refused, and removal takes the files and leaves the kiosk's
settings key alone; the Event Log source is registered while the product is installed. Each
msiexec step is bounded and its duration printed."""

import hashlib
import re
import subprocess
import sys
import time
from pathlib import Path

from harness import REPO, HarnessError, KioskTestCase, windows_path
from kiosk_e2e import ACCOUNT, IDLE

UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
UPGRADE_CODE = "{EEE7A184-4136-463A-90B7-649DF40A7233}"
EVENT_SOURCE_KEY = r"HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Veltrane Kiosk"
PRODUCT_FILES = ["VeltraneKiosk.exe", "KioskSettingsTool.exe", "KioskReport.exe"]
MSIEXEC_SECONDS = 240  # one msiexec run; they take 2 to 10 s here, more on a loaded machine


def version_file():
    return (REPO / "VERSION").read_text(encoding="utf-8").strip()


def msi_property(msi, name):
    out = subprocess.run(["msiinfo", "export", str(msi), "Property"], check=True, capture_output=True,
                         timeout=60).stdout.decode("utf-8", "replace")
    for line in out.splitlines():
        key, _, value = line.partition("\t")
        if key == name:
            return value
    raise HarnessError(f"{msi} has no property {name}")


def digest(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


class Package(KioskTestCase):
    def setUp(self):
        super().setUp()
        k = self.kiosk
        self.install_dir = k.prefix / "drive_c" / "Program Files" / "Veltrane" / "Kiosk"
        self.products = PRODUCT_FILES + (["VeltraneKioskGuard.exe"] if (k.dist / "VeltraneKioskGuard.exe").is_file() else [])
        self._remove_installed_products()  # a run that stopped half-way leaves nothing behind
        self.addCleanup(self._remove_installed_products)

        base = version_file()
        major, minor, build = map(int, base.split("."))
        self.versions = (base, f"{major}.{minor}.{build + 1}")
        self.msis = []
        for v in self.versions:
            msi = k.workdir / f"VeltraneKiosk-{v}.msi"
            result = subprocess.run([str(REPO / "scripts" / "package"), "--no-build", "--source", str(k.dist),
                                     "--version", v, "--output", str(msi)],
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
            if result.returncode != 0 or not msi.is_file():
                raise HarnessError(f"scripts/package failed: {result.stderr.decode('utf-8', 'replace')}")
            self.msis.append(msi)

    # ---- helpers

    def msiexec(self, *args):
        started = time.monotonic()
        result = self.kiosk._wine("msiexec", *args, "/qn", timeout=MSIEXEC_SECONDS)
        seconds = time.monotonic() - started
        print(f"\n  msiexec {' '.join(args[:1])} {Path(args[-1]).name if len(args) > 1 else ''}: "
              f"exit {result.returncode}, {seconds:.1f} s", file=sys.stderr, end="")
        return result.returncode

    def our_products(self):
        """{product code: DisplayVersion} of the installed products named "Veltrane Kiosk"."""
        lines = self.kiosk._reg_lines(UNINSTALL_KEY, "/s") or []
        products, current = {}, None
        for line in lines:
            line = line.rstrip("\r")
            m = re.match(r"^HKEY_LOCAL_MACHINE\\.*\\(\{[0-9A-Fa-f-]+\})$", line)
            if m:
                current = {"code": m.group(1).upper()}
                continue
            m = re.match(r"^ {4}(DisplayName|DisplayVersion) {4}REG_SZ {4}(.*)$", line)
            if m and current is not None:
                current[m.group(1)] = m.group(2)
                if current.get("DisplayName") == "Veltrane Kiosk" and "DisplayVersion" in current:
                    products[current["code"]] = current["DisplayVersion"]
        return products

    def _remove_installed_products(self):
        for code in self.our_products():
            self.kiosk._wine("msiexec", "/x", code, "/qn", timeout=MSIEXEC_SECONDS)

    def settings_snapshot(self):
        return self.kiosk._reg_lines(r"HKCU\Software\Veltrane\Kiosk")

    def assert_installed(self, version, msi):
        for name in self.products:
            self.assertEqual(digest(self.install_dir / name), digest(self.kiosk.dist / name), name)
        present = sorted(p.name for p in self.install_dir.iterdir())
        self.assertEqual(present, sorted(self.products), "exactly the product's programs, no simulator")
        self.assertEqual(self.our_products(), {msi_property(msi, "ProductCode").upper(): version})
        # The Event Log source, its texts in the installed kiosk.
        self.assertEqual(self.kiosk.reg_query("EventMessageFile", EVENT_SOURCE_KEY),
                         ("REG_SZ", r"C:\Program Files\Veltrane\Kiosk\VeltraneKiosk.exe"))
        self.assertEqual(self.kiosk.reg_query("TypesSupported", EVENT_SOURCE_KEY), ("REG_DWORD", 7))

    # ---- the test

    def test_install_start_upgrade_and_remove(self):
        k = self.kiosk
        old, new = self.msis
        self.assertEqual(msi_property(old, "UpgradeCode"), UPGRADE_CODE)
        self.assertEqual(msi_property(new, "UpgradeCode"), UPGRADE_CODE)
        self.assertEqual(msi_property(old, "ALLUSERS"), "1")

        k.reset_settings()
        k.set_settings(ACCOUNT)
        settings = self.settings_snapshot()
        self.assertIsNotNone(settings)

        self.assertEqual(self.msiexec("/i", windows_path(old)), 0)
        self.assert_installed(self.versions[0], old)
        self.assertEqual(self.settings_snapshot(), settings, "installing touched the settings key")

        k.exe = self.install_dir / "VeltraneKiosk.exe"
        k.start()
        k.wait_for_log(IDLE, timeout=90)
        self.assertEqual(k.terminate(), 0)

        # An installed file that differs from the package is replaced by the upgrade.
        (self.install_dir / "VeltraneKiosk.exe").write_bytes(b"stale")
        self.assertEqual(self.msiexec("/i", windows_path(new)), 0)
        self.assert_installed(self.versions[1], new)

        # The older package is refused over the newer (Windows Installer's 1603, of which a Unix
        # exit code keeps the low byte) and changes nothing.
        self.assertNotEqual(self.msiexec("/i", windows_path(old)), 0)
        self.assert_installed(self.versions[1], new)

        self.assertEqual(self.msiexec("/x", windows_path(new)), 0)
        self.assertFalse(self.install_dir.exists(), "the program folder stays after removal")
        self.assertEqual(self.our_products(), {})
        self.assertIsNone(self.kiosk._reg_lines(EVENT_SOURCE_KEY), "the event source stays after removal")
        self.assertEqual(self.settings_snapshot(), settings, "removal touched the settings key")


def fixed_file_version(exe):
    """The four numbers of a program's VS_FIXEDFILEINFO (file version)."""
    import struct
    data = Path(exe).read_bytes()
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        raise HarnessError(f"{exe} has no version information")
    ms, ls = struct.unpack_from("<II", data, at + 8)
    return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


class OneVersion(KioskTestCase):
    def test_version_file_reaches_programs_package_and_readme(self):
        version = version_file()
        self.assertRegex(version, r"^\d+\.\d+\.\d+$")
        expected = tuple(map(int, version.split("."))) + (0,)
        for name in ["VeltraneKiosk.exe", "KioskSettingsTool.exe", "VeltraneKioskGuard.exe"]:
            exe = self.kiosk.dist / name
            if name == "VeltraneKioskGuard.exe" and not exe.is_file():
                continue
            with self.subTest(name):
                self.assertEqual(fixed_file_version(exe), expected)
        self.assertIn(f"dist/VeltraneKiosk-{version}.msi", (REPO / "README.md").read_text(encoding="utf-8"))
        msi = self.kiosk.workdir / "default.msi"
        subprocess.run([str(REPO / "scripts" / "package"), "--no-build", "--source", str(self.kiosk.dist),
                        "--output", str(msi)], stdin=subprocess.DEVNULL, capture_output=True, timeout=300, check=True)
        self.assertEqual(msi_property(msi, "ProductVersion"), version)
