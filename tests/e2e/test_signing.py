"""Signed programs and package: scripts/package --sign with a throwaway code-signing certificate made
by openssl; osslsigncode verify accepts the programs in the package, the package itself and the
programs msiexec installed under Wine, and rejects a program with one changed byte."""

import hashlib
import shutil
import subprocess
from pathlib import Path

from harness import REPO, KioskTestCase, windows_path

PROGRAMS = ["VeltraneKiosk.exe", "KioskSettingsTool.exe", "KioskReport.exe", "VeltraneKioskGuard.exe"]
MSIEXEC_SECONDS = 240
SIGNER = "Throwaway Kiosk Test Signer"


def run(args, **kw):
    return subprocess.run([str(a) for a in args], stdin=subprocess.DEVNULL, capture_output=True, timeout=300, **kw)


def digest(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


class SignedPackage(KioskTestCase):
    def setUp(self):
        super().setUp()
        k = self.kiosk
        self.programs = [p for p in PROGRAMS if (k.dist / p).is_file()]
        self.install_dir = k.prefix / "drive_c" / "Program Files" / "Veltrane" / "Kiosk"
        self.keys = k.workdir / "signing"
        self.keys.mkdir()
        self.cert = self.keys / "cert.pem"
        # A self-signed certificate for code signing only; it is its own authority for -CAfile.
        made = run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-sha256", "-days", "2", "-nodes",
                    "-subj", f"/CN={SIGNER}/O=Kiosk Tests", "-addext", "keyUsage=critical,digitalSignature",
                    "-addext", "extendedKeyUsage=codeSigning", "-addext", "basicConstraints=critical,CA:false",
                    "-keyout", self.keys / "key.pem", "-out", self.cert])
        self.assertEqual(made.returncode, 0, made.stderr)
        self.password_file = self.keys / "password.txt"
        self.password_file.write_text("not-the-real-one\n")
        made = run(["openssl", "pkcs12", "-export", "-inkey", self.keys / "key.pem", "-in", self.cert,
                    "-out", self.keys / "signer.pfx", "-passout", f"file:{self.password_file}"])
        self.assertEqual(made.returncode, 0, made.stderr)

    def verify(self, path):
        return run(["osslsigncode", "verify", "-CAfile", self.cert, "-in", path])

    def assert_signed(self, path):
        result = self.verify(path)
        out = result.stdout.decode("utf-8", "replace")
        self.assertEqual(result.returncode, 0, f"{path.name}: {out[-1500:]}")
        self.assertIn("Signature verification: ok", out, path.name)
        self.assertIn("Text description: Veltrane Kiosk", out, path.name)
        self.assertIn("URL description: https://veltrane.example/kiosk", out, path.name)
        self.assertIn("SHA256", out.upper(), path.name)
        self.assertIn(SIGNER, out, path.name)

    def test_sign_verify_install_and_one_changed_byte(self):
        k = self.kiosk
        before = {p: digest(k.dist / p) for p in self.programs}
        msi = k.workdir / "VeltraneKiosk-signed.msi"
        packaged = run([REPO / "scripts" / "package", "--no-build", "--source", k.dist, "--output", msi,
                        "--sign", self.keys / "signer.pfx", "--password-file", self.password_file])
        self.assertEqual(packaged.returncode, 0, packaged.stderr.decode("utf-8", "replace"))
        self.assertNotIn(b"not-the-real-one", packaged.stdout + packaged.stderr)
        self.assertEqual({p: digest(k.dist / p) for p in self.programs}, before, "the build's programs were changed")
        self.assertNotEqual(self.verify(k.dist / self.programs[0]).returncode, 0, "dist/ keeps unsigned programs")

        self.assert_signed(msi)
        extracted = k.workdir / "extracted"
        extracted.mkdir()
        result = run(["msiextract", "-C", extracted, msi])
        self.assertEqual(result.returncode, 0, result.stderr)
        inside = {p.name: p for p in extracted.rglob("*.exe")}
        self.assertEqual(sorted(inside), sorted(self.programs))
        for path in inside.values():
            self.assert_signed(path)

        # Installed by msiexec under Wine: the programs on the disk carry their signatures.
        self.addCleanup(lambda: k._wine("msiexec", "/x", windows_path(msi), "/qn", timeout=MSIEXEC_SECONDS))
        installed = k._wine("msiexec", "/i", windows_path(msi), "/qn", timeout=MSIEXEC_SECONDS)
        self.assertEqual(installed.returncode, 0)
        for name in self.programs:
            self.assertEqual(digest(self.install_dir / name), digest(inside[name]), name)
            self.assert_signed(self.install_dir / name)

        # One changed byte in the middle of the code: the signature no longer fits.
        changed = k.workdir / "changed.exe"
        shutil.copyfile(self.install_dir / "VeltraneKiosk.exe", changed)
        data = bytearray(changed.read_bytes())
        data[len(data) // 2] ^= 0x01
        changed.write_bytes(bytes(data))
        result = self.verify(changed)
        self.assertNotEqual(result.returncode, 0, "a changed program still verified")
        self.assertIn("MISMATCH", result.stdout.decode("utf-8", "replace"))

    def test_a_wrong_password_makes_no_package(self):
        k = self.kiosk
        wrong = self.keys / "wrong.txt"
        wrong.write_text("wrong\n")
        msi = k.workdir / "never.msi"
        result = run([REPO / "scripts" / "package", "--no-build", "--source", k.dist, "--output", msi,
                      "--sign", self.keys / "signer.pfx", "--password-file", wrong])
        self.assertNotEqual(result.returncode, 0)
        self.assertFalse(msi.exists())
