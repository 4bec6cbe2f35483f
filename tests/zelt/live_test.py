#!/usr/bin/env python3
"""The Linux program live, under an X server of its own.

  live_test.py --zelt PROGRAM --wav MUSIC.wav CASE

Starts an Xvfb of its own, runs zelt there with SDL's disk audio driver
(the WAV file is the capture device's input) and folders of its own, presses
keys with xdotool, reads the window's pixels back with ImageMagick's import,
and talks to the remote over HTTP and telnet on a free port. Every process it
starts is stopped by its pid. The cases:

  music           the window draws the pack (not black, changing), the remote
                  answers, F4 changes a locked scene, the sound page's bars
                  stand up with the music
  escape          the menu's Exit ends the program cleanly, preferences written
  sigterm         SIGTERM ends it cleanly, preferences written
  missing_device  no capture device: a warning line, silence (flat bars), the
                  program goes on drawing
  audio_file      --audio plays the file (the disk driver's output grows) and
                  the bars stand up with it
"""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 512, 384

# Preferences of the run: a fresh installation's key bindings and scene
# folder, the remote on, the window in the corner of the screen.
PREFS = {
    "sys/scene/count": "1",
    "sys/scene/0": "",
    "sys/log": "1",
    "key/VK_F1+": "togglefullscreen()",
    "key/VK_F3+": "setlock([1])",
    "key/VK_F4+": "setlock([0]);changescene(randomscene(),randomfade())",
    "key/ZELT_START+": "addoverlay(find([name],[Sound Check]))",
    "window/left": "0",
    "window/top": "0",
    "window/width": str(WIDTH),
    "window/height": str(HEIGHT),
    "osd/fps": "1",
    "network/enabled": "1",
    "sound/sounda_min": "0",
    "sound/sounda_max": "160",
    "sound/sounda_mul": "1.000000",
    "sound/soundb_min": "160",
    "sound/soundb_max": "320",
    "sound/soundb_mul": "1.000000",
    "sound/soundc_min": "320",
    "sound/soundc_max": "512",
    "sound/soundc_mul": "1.000000",
}


class Failure(Exception):
    pass


def check(condition, text):
    if not condition:
        raise Failure(text)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Display:
    """An Xvfb on a display number it chooses itself (-displayfd), so tests
    running side by side never race for one."""

    def __init__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write,))
        os.close(write)
        number = b""
        end = time.time() + 20
        while not number.endswith(b"\n") and time.time() < end:
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip().isdigit():
            self.stop()
            raise Failure("could not start Xvfb")
        self.name = ":" + number.strip().decode()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)


class Zelt:
    def __init__(self, args, display, extra_args=(), capture=None):
        self.home = tempfile.mkdtemp(prefix="zelt-live-")
        self.config = os.path.join(self.home, "config", "zelt")
        self.data = os.path.join(self.home, "data", "zelt")
        os.makedirs(self.config)
        self.port = free_port()
        prefs = dict(PREFS, **{"network/port": str(self.port)})
        with open(os.path.join(self.config, "prefs.txt"), "w") as f:
            for k in sorted(prefs):
                f.write("%s\t%s\t\n" % (k, prefs[k]))
        self.env = dict(os.environ)
        self.env.update({
            "DISPLAY": display.name,
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "SDL_AUDIODRIVER": "disk",
            "SDL_DISKAUDIOFILEIN": capture if capture is not None else args.wav,
            "SDL_DISKAUDIOFILE": os.path.join(self.home, "played.raw"),
        })
        self.stderr_path = os.path.join(self.home, "stderr.txt")
        self.proc = subprocess.Popen([args.zelt] + list(extra_args), env=self.env, stdout=subprocess.DEVNULL,
                                     stderr=open(self.stderr_path, "w"))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(10)
        shutil.rmtree(self.home, ignore_errors=True)

    def stderr(self):
        with open(self.stderr_path) as f:
            return f.read()

    def prefs(self):
        out = {}
        with open(os.path.join(self.config, "prefs.txt")) as f:
            for line in f:
                parts = line.rstrip("\n").split("\t")
                if len(parts) >= 2:
                    out[parts[0]] = parts[1]
        return out

    def log(self):
        with open(os.path.join(self.data, "log.txt"), errors="replace") as f:
            return f.read()

    def http_get(self, path="/"):
        with socket.create_connection(("127.0.0.1", self.port), timeout=5) as s:
            s.sendall(("GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n" % path).encode())
            data = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
        return data

    def wait_started(self, seconds=40):
        """Until the remote answers: the engine has started and draws."""
        end = time.time() + seconds
        while time.time() < end:
            check(self.proc.poll() is None, "zelt ended early:\n" + self.stderr())
            try:
                return self.http_get("/")
            except OSError:
                time.sleep(0.2)
        raise Failure("the remote never answered")

    def keys(self, *names):
        env = dict(DISPLAY=self.env["DISPLAY"], PATH=os.environ.get("PATH", "/usr/bin:/bin"))
        subprocess.run(["xdotool", "mousemove", str(WIDTH // 2), str(HEIGHT // 2)], env=env, check=True)
        for name in names:
            subprocess.run(["xdotool", "key", name], env=env, check=True)
            time.sleep(0.15)

    def pixels(self):
        """The window's pixels (RGB rows, top first), read back from the X server."""
        raw = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+0+0" % (WIDTH, HEIGHT), "-depth",
                              "8", "rgb:-"], env={"DISPLAY": self.env["DISPLAY"],
                                                  "PATH": os.environ.get("PATH", "/usr/bin:/bin")},
                             stdout=subprocess.PIPE, check=True).stdout
        check(len(raw) == WIDTH * HEIGHT * 3, "import gave %d bytes" % len(raw))
        return raw

    def wait_exit(self, seconds):
        try:
            return self.proc.wait(seconds)
        except subprocess.TimeoutExpired:
            raise Failure("zelt did not end within %d s" % seconds)


class Telnet:
    """The remote's console: a script line in, its value out (log lines skipped)."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.buffer = b""
        self.sock.sendall(b"Zelt\r\n")
        self._line(lambda l: l.startswith("Welcome"))

    def _line(self, wanted):
        end = time.time() + 10
        while time.time() < end:
            while b"\r\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\r\n", 1)
                text = line.decode(errors="replace")
                if wanted(text):
                    return text
            self.buffer += self.sock.recv(65536)
        raise Failure("the telnet console did not answer")

    def run(self, script):
        self.sock.sendall(script.encode() + b"\r\n")
        return self._line(lambda l: l and l[0] not in "]?!" and not l.startswith("Welcome"))

    def close(self):
        self.sock.close()


def mean(raw):
    return sum(raw) / len(raw)


def changed_share(a, b):
    step = 3 * 7  # every seventh pixel is plenty
    changed = sum(1 for i in range(0, len(a), step) if abs(a[i] - b[i]) + abs(a[i + 1] - b[i + 1]) > 24)
    return changed / (len(a) // step)


def bar_share(raw):
    """Of the sound page's spectrum area (above its base line), the share of
    light grey pixels: the bars are white at half strength over the page's
    dark frame. Silence gives 0; the demo music about 0.03."""
    lit = total = 0
    for y in range(int(HEIGHT * 0.12), int(HEIGHT * 0.43), 2):
        for x in range(int(WIDTH * 0.18), int(WIDTH * 0.82), 2):
            i = 3 * (y * WIDTH + x)
            r, g, b = raw[i], raw[i + 1], raw[i + 2]
            total += 1
            if min(r, g, b) > 100 and max(r, g, b) - min(r, g, b) < 60:
                lit += 1
    return lit / total


def open_sound_page(z):
    z.keys("Escape", "Down", "Down", "Down", "Down", "Return")
    time.sleep(1.5)  # the page fades in, the bars follow the music
    return max(bar_share(z.pixels()) for _ in range(3))


def prefs_written(z, before):
    prefs = z.prefs()
    check(int(prefs.get("sys/totalframes", "0")) > 0, "no frames counted in the preferences written")
    check("sys/totaltime" in prefs, "sys/totaltime not written")
    check(prefs.get("window/width") == str(WIDTH), "window/width not saved: %r" % prefs.get("window/width"))
    check(len(prefs) > len(before), "the preferences were not written back")
    check("Zelt PROPERLY TERMINATED" in z.log(), "the log has no proper end")


def case_music(args, display):
    z = Zelt(args, display)
    try:
        page = z.wait_started()
        check(page.startswith(b"HTTP/1.0 200"), "the remote's answer: %r" % page[:60])
        check(b"<" in page, "the remote served no page")
        time.sleep(1.0)
        a = z.pixels()
        time.sleep(0.5)
        b = z.pixels()
        check(mean(a) > 8 and mean(b) > 8, "the window is black (means %.1f, %.1f)" % (mean(a), mean(b)))
        share = changed_share(a, b)
        check(share > 0.02, "the picture does not change (%.3f of the pixels)" % share)

        t = Telnet(z.port)
        t.run("setlock([1])")
        first = t.run("getinf(getcurrentscene(),[file])")
        time.sleep(1.0)
        check(t.run("getinf(getcurrentscene(),[file])") == first, "a locked scene changed by itself")
        changed = False
        for _ in range(3):  # a random draw may land on the same scene
            z.keys("F4")
            end = time.time() + 4
            while time.time() < end and not changed:
                changed = t.run("getinf(getcurrentscene(),[file])") != first
                time.sleep(0.2)
            if changed:
                break
        t.close()
        check(changed, "F4 did not change the scene (%s)" % first)

        bars = open_sound_page(z)
        check(bars > 0.01, "the sound page's bars lie flat with music (%.3f lit)" % bars)
    finally:
        z.stop()


def case_escape(args, display):
    z = Zelt(args, display)
    try:
        z.wait_started()
        before = z.prefs()
        time.sleep(0.5)
        z.keys("Escape", *(["Down"] * 9), "Return")  # the main menu's last row: Exit
        check(z.wait_exit(15) == 0, "zelt failed on Exit:\n" + z.stderr())
        prefs_written(z, before)
    finally:
        z.stop()


def case_sigterm(args, display):
    z = Zelt(args, display)
    try:
        z.wait_started()
        before = z.prefs()
        time.sleep(0.5)
        z.proc.send_signal(signal.SIGTERM)
        check(z.wait_exit(15) == 0, "zelt failed on SIGTERM:\n" + z.stderr())
        prefs_written(z, before)
    finally:
        z.stop()


def case_missing_device(args, display):
    z = Zelt(args, display, capture="/nonexistent/capture.wav")
    try:
        z.wait_started()
        bars = open_sound_page(z)
        check(bars < 0.01, "bars stand up without a capture device (%.3f lit)" % bars)
        err = z.stderr()
        check("zelt: No sound input" in err and "silence" in err, "no warning line:\n" + err)
        check("No sound input" in z.log(), "no warning in the log")
        a = z.pixels()
        time.sleep(0.5)
        check(changed_share(a, z.pixels()) > 0.002, "the picture stopped without sound")
    finally:
        z.stop()


def case_audio_file(args, display):
    z = Zelt(args, display, extra_args=["--audio", args.wav, "--seconds", "12"])
    try:
        z.wait_started()
        bars = open_sound_page(z)
        check(bars > 0.01, "the sound page's bars lie flat while the file plays (%.3f lit)" % bars)
        played = os.path.getsize(z.env["SDL_DISKAUDIOFILE"])
        check(played > 44100 * 4, "the file was not played (%d bytes out)" % played)
        check(z.wait_exit(30) == 0, "zelt failed at the end of --seconds:\n" + z.stderr())
    finally:
        z.stop()


CASES = {
    "music": case_music,
    "escape": case_escape,
    "sigterm": case_sigterm,
    "missing_device": case_missing_device,
    "audio_file": case_audio_file,
}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--zelt", required=True)
    p.add_argument("--wav", required=True)
    p.add_argument("case", choices=sorted(CASES))
    args = p.parse_args()
    display = Display()
    try:
        CASES[args.case](args, display)
    except Failure as e:
        print("FAILED %s: %s" % (args.case, e))
        return 1
    finally:
        display.stop()
    print("passed %s" % args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
