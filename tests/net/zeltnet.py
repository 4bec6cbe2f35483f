"""Running the real engine with its server on: an installation of its own
(copied from the build's installation tree), a free port, the registry entry
that names it, vis-host under Wine, and small HTTP and telnet clients.

Used by remote_check.py (the CTest test) and scripts/net-hostile."""

import os
import shutil
import socket
import subprocess
import time

UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zelt"


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def free_port():
    """A port nobody listens on now, from the system's ephemeral range (so two
    runs side by side, or another engineer's, get different ones)."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def make_installation(install_tree, work, prefs, extra_pages=None):
    """work/inst: vis_Zelt.dll, dll\\ and data\\ of the installation tree (no
    music, preferences, log or screenshots), with the given preferences."""
    inst = os.path.join(work, "inst")
    if os.path.exists(inst):
        shutil.rmtree(inst)
    os.makedirs(inst)
    shutil.copy2(os.path.join(install_tree, "vis_Zelt.dll"), inst)
    shutil.copytree(os.path.join(install_tree, "dll"), os.path.join(inst, "dll"))

    def skip(directory, names):
        return [n for n in names if n in ("music", "prefs.txt", "log.txt") or n.startswith("screen")]

    shutil.copytree(os.path.join(install_tree, "data"), os.path.join(inst, "data"), ignore=skip)
    os.makedirs(os.path.join(inst, "data", "webroot", "scene"), exist_ok=True)
    with open(os.path.join(inst, "data", "prefs.txt"), "w", newline="\r\n") as f:
        for key, value in prefs.items():
            f.write("%s\t%s\t\n" % (key, value))
    for name, text in (extra_pages or {}).items():
        with open(os.path.join(inst, "data", "webroot", name), "w") as f:
            f.write(text)
    return inst


class Wine:
    """Windows programs through the harness (a list: program and its arguments)."""

    def __init__(self, emulator):
        # The player runs in its installation's folder: paths become absolute.
        self.emulator = [os.path.abspath(a) if os.path.exists(a) else a for a in emulator]

    def run(self, args, **kw):
        return subprocess.run(self.emulator + args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              stdin=subprocess.DEVNULL, text=True, errors="replace", **kw)

    def start(self, args, log, cwd):
        return subprocess.Popen(self.emulator + args, stdout=log, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, cwd=cwd)

    def uninstall_entry(self):
        out = self.run(["reg", "query", UNINSTALL_KEY, "/v", "UninstallString"]).stdout
        for line in out.splitlines():
            if "UninstallString" in line and "REG_SZ" in line:
                return line.split("REG_SZ", 1)[1].strip()
        return None

    def set_uninstall_entry(self, value):
        if value is None:
            self.run(["reg", "delete", UNINSTALL_KEY, "/v", "UninstallString", "/f"])
        else:
            self.run(["reg", "add", UNINSTALL_KEY, "/v", "UninstallString", "/t", "REG_SZ", "/d", value, "/f"])


class Engine:
    """vis-host playing to the plug-in of an installation, with the entry
    pointing at it while it runs (put back by stop())."""

    def __init__(self, wine, vis_host, inst, port, seconds, extra_args=()):
        self.wine, self.inst, self.port = wine, inst, port
        self.saved = wine.uninstall_entry()
        wine.set_uninstall_entry('"%s"' % wine_path(os.path.join(inst, "uninstall.exe")))
        self.output_path = os.path.join(inst, "vis-host.out")
        self.output = open(self.output_path, "w")
        try:
            self.process = wine.start([os.path.abspath(vis_host), "--plugin",
                                       wine_path(os.path.join(inst, "vis_Zelt.dll")), "--seconds", str(seconds)]
                                      + list(extra_args), self.output, inst)
        except BaseException:
            # The entry is put back whatever stops the start.
            self.output.close()
            wine.set_uninstall_entry(self.saved)
            raise

    def wait_listening(self, timeout=60):
        end = time.time() + timeout
        while time.time() < end:
            if self.process.poll() is not None:
                raise RuntimeError("vis-host ended early:\n" + self.host_output())
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.2)
        raise RuntimeError("the engine never listened on port %d:\n%s" % (self.port, self.host_output()))

    def host_output(self):
        if not self.output.closed:
            self.output.flush()
        with open(self.output_path, errors="replace") as f:
            return f.read()

    def log(self):
        with open(os.path.join(self.inst, "data", "log.txt"), errors="replace") as f:
            return f.read()

    def pid(self):
        """The Linux process that runs vis-host.exe of this installation (for
        its memory), found by its command line."""
        mine = wine_path(os.path.join(self.inst, "vis_Zelt.dll")).lower()
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    cmd = f.read().replace(b"\0", b" ").decode("utf-8", "replace").lower()
            except OSError:
                continue
            if "vis-host.exe" in cmd and mine in cmd and "wine-run" not in cmd:
                return int(entry)
        return None

    def quit(self, port):
        """Tells the player to quit (Winamp's WM_COMMAND 40001) from a telnet
        console, so the run ends normally."""
        try:
            t = Telnet(port, timeout=10)
            t.send("Zelt\r\nwinamp_cmd([40001])\r\n")
            time.sleep(0.5)
            t.close()
        except OSError:
            pass

    def stop(self, timeout=90):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return self.process.wait()
        finally:
            self.output.close()
            self.wine.set_uninstall_entry(self.saved)


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except (OSError, TypeError):
        pass
    return None


def http(port, request, timeout=20):
    """Sends the raw request and reads until the server closes."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(request.encode("latin-1") if isinstance(request, str) else request)
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return data
            data += chunk


def get(port, path, timeout=20):
    """(status line, headers, body) of GET path."""
    answer = http(port, "GET %s HTTP/1.0\r\n\r\n" % path, timeout)
    head, _, body = answer.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return lines[0], headers, body


class Telnet:
    def __init__(self, port, timeout=20):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.buffer = b""

    def send(self, text):
        self.sock.sendall(text.encode("latin-1"))

    def read_until(self, marker, timeout=20):
        marker = marker.encode("latin-1")
        end = time.time() + timeout
        while marker not in self.buffer:
            left = end - time.time()
            if left <= 0:
                raise AssertionError("telnet: %r never came; got %r" % (marker, self.buffer[-2000:]))
            self.sock.settimeout(left)
            chunk = self.sock.recv(65536)
            if not chunk:
                raise AssertionError("telnet: closed before %r; got %r" % (marker, self.buffer[-2000:]))
            self.buffer += chunk
        at = self.buffer.index(marker) + len(marker)
        got, self.buffer = self.buffer[:at], self.buffer[at:]
        return got.decode("latin-1")

    def run(self, line, timeout=20):
        """Sends a script line and returns (log lines before the value, value)."""
        self.send(line + "\r\n")
        lines = []
        while True:
            text = self.read_until("\r\n", timeout)[:-2]
            # Log lines start with "]", "?" or "!" and a unit with a line number.
            if text[:1] in ("]", "?", "!") and ">" in text and ":" in text.split(">")[0]:
                lines.append(text)
            else:
                return lines, text

    def close(self):
        self.sock.close()
