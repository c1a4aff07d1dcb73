#!/usr/bin/env python3
"""The real program driven by WebKitWebDriver: the file named at launch is
answered by the first take_opened_file and null after; later launches reach
the page as "opened-file" events, in launch order, with relative paths read
against the later launch's own directory; later launches that name nothing
readable (no file, a FIFO, a folder) send nothing and never stall the host.

Usage: opened_file_page.py PROGRAM   (under a display, e.g. xvfb-run)
"""
import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

BIN = os.path.abspath(sys.argv[1])
failures = []


def check(what, ok, detail=""):
    print(("ok   - " if ok else "FAIL - ") + what + ("" if ok else f"\n       {detail}"))
    if not ok:
        failures.append(what)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Driver:
    def __init__(self, port):
        self.base = f"http://127.0.0.1:{port}"
        self.session = None

    def call(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return json.loads(r.read() or b"null").get("value")
        except urllib.error.HTTPError as e:
            raise RuntimeError(f"{method} {path}: {e.code} {e.read()[:500]!r}") from None

    def start(self, caps):
        self.session = self.call("POST", "/session", {"capabilities": {"alwaysMatch": caps}})["sessionId"]

    def script(self, source, *args):
        return self.call("POST", f"/session/{self.session}/execute/sync", {"script": source, "args": list(args)})

    def async_script(self, source, *args):
        return self.call("POST", f"/session/{self.session}/execute/async", {"script": source, "args": list(args)})

    def stop(self):
        if self.session:
            try:
                self.call("DELETE", f"/session/{self.session}", timeout=10)
            except Exception:
                pass


def wait_until(fn, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        try:
            v = fn()
            if v:
                return v
        except Exception:
            pass
        time.sleep(0.1)
    return None


# The reply text of one host call, exactly as the host wrote it.
INVOKE = """
const done = arguments[arguments.length - 1];
window.__TOLVAR_SHELL__.invoke(arguments[0], arguments[1]).then(done, (e) => done("rejected:" + e));
"""


def expected_json(name, path, content):
    # The host writes the keys in this order, compact, with standard escapes.
    return "{" + ",".join(f"{json.dumps(k)}:{json.dumps(v, ensure_ascii=False)}"
                          for k, v in (("name", name), ("path", path), ("content", content))) + "}"


def main():
    work = tempfile.mkdtemp(prefix="tolvar-opened-")
    launch_dir = os.path.join(work, "launch")
    other_dir = os.path.join(work, "ailleurs")
    os.makedirs(os.path.join(launch_dir, "sous"))
    os.makedirs(other_dir)
    first_text = "\ufeff# Première\r\nguillemets \" et \\ barre\u2028fin\t.\n"
    with open(os.path.join(launch_dir, "sous", "lancement.md"), "w", encoding="utf-8", newline="") as f:
        f.write(first_text)
    with open(os.path.join(other_dir, "deux.md"), "w", encoding="utf-8") as f:
        f.write("# Deux\n")
    # Same name in the running instance's directory, different content: a
    # later launch's relative path must not be read from here.
    with open(os.path.join(launch_dir, "deux.md"), "w", encoding="utf-8") as f:
        f.write("# Mauvais dossier\n")
    third = os.path.join(work, "trois.markdown")
    with open(third, "w", encoding="utf-8") as f:
        f.write("# Trois\n")
    os.mkfifo(os.path.join(other_dir, "tube.md"))
    os.makedirs(os.path.join(other_dir, "dossier.md"))

    env = dict(os.environ, SHELL_SINGLE_INSTANCE_TEST_SUFFIX=f"page-{os.getpid()}", HOME=work)
    port = free_port()
    wd_log = open(os.path.join(work, "driver.log"), "w+")
    wd = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], cwd=launch_dir, env=env,
                          stdout=wd_log, stderr=subprocess.STDOUT)
    drv = Driver(port)
    try:
        if not wait_until(lambda: drv.call("GET", "/status", timeout=2) is not None, 10):
            check("WebKitWebDriver started", False)
            return
        drv.start({"webkitgtk:browserOptions": {"binary": BIN, "args": ["--automation", "sous/lancement.md"]}})
        ready = wait_until(lambda: drv.script(
            "return document.readyState === 'complete' && !!window.__TOLVAR_SHELL__"), 30)
        check("the page loaded with the host bridge", bool(ready))
        if not ready:
            return
        # The page's own viewer takes the launch file and then subscribes to "opened-file"; the shell keeps
        # one event receiver, so ours must be installed after the page's, or the page's replaces it.
        mounted = wait_until(lambda: drv.script("return !!document.querySelector('.app')"), 60)
        check("the page mounted its frame", bool(mounted))
        time.sleep(3)

        want_first = '{"ok":true,"value":' + expected_json("lancement.md", "sous/lancement.md", first_text) + "}"
        first = drv.async_script(INVOKE, "take_opened_file", "{}")
        if first == '{"ok":true,"value":null}':
            # The page's own viewer took it at mount: it must be showing it.
            shown = wait_until(lambda: (lambda t: t if "Première" in (t or "") else None)(
                drv.script("return document.body.innerText")), 20)
            check("the launch file was taken by the page, which shows it", bool(shown), shown)
        else:
            check("the first take_opened_file answers the launch file, exact JSON", first == want_first,
                  f"{first!r}\n       wanted {want_first!r}")
        second = drv.async_script(INVOKE, "take_opened_file", "{}")
        check("the next take_opened_file answers null", second == '{"ok":true,"value":null}', second)

        listening = drv.async_script("""
const done = arguments[arguments.length - 1];
window.__opened = [];
window.__TOLVAR_SHELL__.onEvent((event, payload) => { if (event === "opened-file") window.__opened.push(payload); });
window.__TOLVAR_SHELL__.invoke("plugin:event|listen", JSON.stringify({ event: "opened-file", handler: 4242 }))
  .then(done, (e) => done("rejected:" + e));
""")
        check("the page listens to opened-file", isinstance(listening, str) and '"ok":true' in listening, listening)

        def later(args, cwd):
            t0 = time.time()
            r = subprocess.run([BIN, *args], cwd=cwd, env=env, timeout=30,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            if r.returncode != 0:
                print(f"--- later launch {args}: status {r.returncode}\n{r.stderr.decode(errors='replace')[-2000:]}")
            return r.returncode, round(time.time() - t0, 2)

        results = [
            later(["deux.md"], other_dir),                 # relative: read in its own directory
            later(["--x", "tube.md", "autre.md"], other_dir),  # FIFO: no file, no hang
            later(["dossier.md"], other_dir),              # folder named .md: no file
            later([], other_dir),                          # nothing named
            later([third], launch_dir),                    # absolute
        ]
        check("every later launch ends with status 0", all(rc == 0 for rc, _ in results), results)

        events = wait_until(lambda: (lambda v: v if v and len(v) >= 2 else None)(
            drv.script("return window.__opened")), 20) or []
        time.sleep(0.5)
        events = drv.script("return window.__opened") or events
        wanted = [
            {"name": "deux.md", "path": "deux.md", "content": "# Deux\n"},
            {"name": "trois.markdown", "path": third, "content": "# Trois\n"},
        ]
        check("two events, in launch order, relative path read in the launch's own directory",
              events == wanted, f"{events!r}")
        alive = drv.async_script(INVOKE, "take_opened_file", "{}")
        check("the host still answers after them, and later launches left nothing pending",
              alive == '{"ok":true,"value":null}', alive)
    finally:
        if failures:
            wd_log.seek(0)
            print("--- driver and first instance\n" + wd_log.read()[-4000:])
        drv.stop()
        wd.terminate()
        try:
            wd.wait(10)
        except subprocess.TimeoutExpired:
            wd.kill()
        subprocess.run(["rm", "-rf", work])


main()
sys.exit(1 if failures else 0)
