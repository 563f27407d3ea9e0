#!/usr/bin/env python3
"""Walks Velotune the way a user does and watches it from outside.

The real build/bin/velotune runs against velotune-sandbox on a display of its
own (Xvfb with trayer as the tray host), with HOME, the XDG folders and TMPDIR
in a temporary folder. It is driven only through the X server with xdotool:

  search by typing a phrase and Enter; double-click a row to play it; select
  two rows and "Download as..." mp3 from the row menu; a video as mp4 in a new
  tab; File > Exit; start again and find the queries and downloads back; hide
  the window and start a second copy, which exits 0 and brings it back.

What the program does is read from the outside: main.dat, the sandbox's
request log, the files on disk (checked with ffprobe) and the settings store.
Every wait has a limit, so a fault fails the run instead of hanging it.

    walkthrough.py --bin-dir BUILD/bin [--shots DIR] [--keep]
"""

import argparse
import configparser
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

# Positions inside the window at its initial size of 1144 x 721 (the program
# is frameless and a window without a window manager opens at 0,0). They are
# relative to the window's origin, so they hold wherever the window sits.
WINDOW_SIZE = (1144, 721)
FILE_MENU = (28, 14)
DOWNLOADS_MENU = (153, 14)
SEARCH_FIELD = (909, 52)
FIRST_ROW = (200, 143)
TITLE_CLOSE = (1124, 14)
PLAYER_STOP = (110, 52)

# Items of the search-row menu: Play, Watch video, Download as... > formats.
AUDIO_FORMATS = ["mp3", "ac3", "aac", "ogg", "wav", "wma"]
VIDEO_FORMATS = ["avi", "flv", "mp4", "mpeg", "mov", "wmv"]

ARTIST = "Amber Lanterns"
TRACKS = {  # feed title -> (id, seconds), as the sandbox's catalogue has them
    "Amber Lanterns - Harbour Lights": ("amberLan001", 23),
    "Amber Lanterns - Salt and Cedar": ("amberLan002", 31),
    "Amber Lanterns - Northbound Ferry": ("amberLan003", 42),
}
VIDEO_QUERY = "glowworm parade"
VIDEO_TITLE = "Glowworm Parade - Lantern Parade (Video)"
VIDEO_ID, VIDEO_SECONDS = "vidGlow0001", 30


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(what, predicate, timeout, interval=0.2):
    """Polls predicate until it returns something true; fails after timeout,
    or sooner when the whole run's budget is spent (so the run ends by itself,
    and ends what it started, before the test command's own limit)."""
    end = min(time.monotonic() + timeout, START + BUDGET)
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out after %gs waiting for %s" % (timeout, what))
        time.sleep(interval)


def step(text):
    print("[%7.1fs] %s" % (time.monotonic() - START, text), flush=True)


def stream_id(video_id):
    """The id item of a stream address carries the video id in hex."""
    return "o-" + video_id.encode().hex()


START = time.monotonic()
BUDGET = float(os.environ.get("VELOTUNE_E2E_BUDGET", "360"))


class Processes:
    """Everything this run starts, ended by pid in reverse order."""

    def __init__(self):
        self.items = []

    def start(self, name, args, **kwargs):
        proc = subprocess.Popen(args, start_new_session=True, **kwargs)
        self.items.append((name, proc))
        return proc

    def stop(self, proc, timeout=10):
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(timeout)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(5)

    def stop_all(self):
        for _, proc in reversed(self.items):
            self.stop(proc)


class Display:
    """A private Xvfb display with trayer as the tray host."""

    def __init__(self, procs, folder, width=1280, height=1024):
        # A display number of its own, far from the ones desktops and the
        # test command use; a number taken meanwhile makes Xvfb end, and the
        # next one is tried.
        number = int(os.environ.get("VELOTUNE_E2E_DISPLAY", "140"))
        for _ in range(40):
            if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
                number += 1
                continue
            self.name = ":%d" % number
            self.env = dict(os.environ, DISPLAY=self.name)
            self.xvfb = procs.start(
                "Xvfb", ["Xvfb", self.name, "-screen", "0", "%dx%dx24" % (width, height), "-nolisten", "tcp",
                       "-noreset"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if wait_until("Xvfb on " + self.name, self.ready, 15) is True:
                break
            number += 1
        else:
            raise Failure("no free display for Xvfb")
        self.tray = procs.start(
            "trayer", ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "200",
                       "--heighttype", "pixel", "--height", "24"],
            env=self.env, stdout=open(os.path.join(folder, "trayer.out"), "wb"), stderr=subprocess.STDOUT)

        def tray():
            check(self.tray.poll() is None, "trayer ended with %s on %s" % (self.tray.returncode, self.name))
            return self.search(class_name="trayer")

        wait_until("the tray host's window", tray, 15)

    def ready(self):
        """True once the server answers, "gone" if it ended."""
        if self.xvfb.poll() is not None:
            return "gone"
        return subprocess.run(["xdpyinfo"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=10).returncode == 0

    def xdotool(self, *args, check_rc=True):
        result = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, capture_output=True,
                                text=True, timeout=20)
        if check_rc and result.returncode != 0:
            raise Failure("xdotool %s failed: %s" % (" ".join(map(str, args)), result.stderr.strip()))
        return result.stdout

    def search(self, name=None, class_name=None, visible=True):
        args = ["search"] + (["--onlyvisible"] if visible else [])
        args += ["--class", class_name] if class_name else ["--name", name]
        return [w for w in self.xdotool(*args, check_rc=False).split()]

    def geometry(self, window):
        shell = dict(line.split("=", 1) for line in self.xdotool("getwindowgeometry", "--shell", window).split())
        return int(shell["X"]), int(shell["Y"]), int(shell["WIDTH"]), int(shell["HEIGHT"])

    def screenshot(self, path, box):
        x, y, w, h = box
        subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", path],
                       env=self.env, check=True, timeout=30)


class Sandbox:
    def __init__(self, procs, bin_dir, folder):
        cache = os.environ.get("VELOTUNE_SANDBOX_CACHE") or os.path.join(os.path.dirname(bin_dir), "sandbox-cache")
        out_path = os.path.join(folder, "sandbox.out")
        self.out = open(out_path, "wb")
        self.proc = procs.start("velotune-sandbox", [os.path.join(bin_dir, "velotune-sandbox"), "--data", cache],
                                stdout=self.out, stderr=subprocess.STDOUT)

        def first_line():
            check(self.proc.poll() is None, "the sandbox ended at start")
            with open(out_path, "rb") as f:
                line = f.readline().decode()
            return line.endswith("\n") and line.strip()

        line = wait_until("the sandbox's address", first_line, 20)
        check(line.startswith("listening on http://"), "unexpected first sandbox line: " + line)
        self.url = line[len("listening on "):]
        # Our own requests go straight to it, whatever proxy the caller has.
        self.opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))

    def control(self, path):
        with self.opener.open(self.url + "/_sandbox/" + path, timeout=10) as reply:
            return reply.read().decode()

    def requests(self, path=None, method=None):
        log = json.loads(self.control("log"))["requests"]
        return [r for r in log if (path is None or r["path"] == path) and (method is None or r["method"] == method)]

    def reset(self):
        self.control("reset")


class Velotune:
    """One run of the program in its working folder, and its main.dat."""

    def __init__(self, procs, display, bin_dir, work, env, tag):
        self.display, self.work = display, work
        self.log_path = os.path.join(work, "main.dat")
        self.out = open(os.path.join(os.path.dirname(work), "velotune-%s.out" % tag), "wb")
        self.proc = procs.start("velotune", [os.path.join(bin_dir, "velotune")], cwd=work, env=env,
                                stdout=self.out, stderr=subprocess.STDOUT)
        self.window = None

    def log(self):
        try:
            with open(self.log_path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return ""

    def mark(self):
        return len(self.log())

    def log_since(self, mark):
        return self.log()[mark:]

    def wait_for_window(self):
        def find():
            check(self.proc.poll() is None, "velotune ended at start (exit code %s)" % self.proc.returncode)
            for w in self.display.search(name="^Velotune - "):
                if self.display.geometry(w)[2:] == WINDOW_SIZE:
                    return w
            return None

        self.window = wait_until("the main window", find, 60)
        # The saved state is restored once the event loop runs.
        wait_until("the start to finish", lambda: '<-- "WindowMain::postInitialization"' in self.log(), 30)
        return self.window

    def box(self):
        return self.display.geometry(self.window)

    def click(self, pos, button=1, repeat=1):
        x, y, _, _ = self.box()
        self.display.xdotool("mousemove", x + pos[0], y + pos[1])
        time.sleep(0.2)
        self.display.xdotool("click", "--repeat", repeat, "--delay", 80, button)
        time.sleep(0.3)

    def keys(self, *keys):
        for k in keys:
            self.display.xdotool("key", k)
            time.sleep(0.12)

    def search(self, phrase):
        mark = self.mark()
        self.click(SEARCH_FIELD)
        self.keys("ctrl+a")
        self.display.xdotool("type", "--delay", 40, phrase)
        time.sleep(0.6)
        self.keys("Return")
        return mark

    def download_selected_as(self, fmt):
        """The row menu from the keyboard: Download as... > fmt."""
        index = (AUDIO_FORMATS + VIDEO_FORMATS).index(fmt)
        self.keys("Menu")
        time.sleep(0.4)
        self.keys("Down", "Down", "Down", "Right")
        time.sleep(0.3)
        self.keys(*["Down"] * index)
        self.keys("Return")

    def menu(self, pos, downs):
        self.click(pos)
        time.sleep(0.3)
        self.keys(*["Down"] * downs)
        self.keys("Return")

    def exit_from_menu(self):
        self.menu(FILE_MENU, 1)
        try:
            return self.proc.wait(30)
        except subprocess.TimeoutExpired:
            raise Failure("File > Exit did not end the program within 30 s\n" + stacks(self.proc.pid))


def stacks(pid):
    """Every thread's stack of a stuck process, when gdb is at hand."""
    if not shutil.which("gdb"):
        return "(no gdb for the stacks)"
    try:
        result = subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt 25"],
                                capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        return "(gdb timed out)"
    return "\n".join(line for line in result.stdout.splitlines() if line.startswith(("#", "Thread")))


def ffprobe(path):
    result = subprocess.run(["ffprobe", "-v", "error", "-show_entries",
                             "stream=codec_type,codec_name,width,height:format=duration:format_tags=title,artist",
                             "-of", "json", path],
                            capture_output=True, text=True, timeout=30)
    check(result.returncode == 0, "ffprobe cannot read %s: %s" % (path, result.stderr.strip()))
    return json.loads(result.stdout)


def check_media(path, seconds, video_size=None):
    info = ffprobe(path)
    duration = float(info["format"]["duration"])
    check(abs(duration - seconds) < 1.5, "%s lasts %.1f s, expected about %d s" % (path, duration, seconds))
    # Tagged with the row's title and the artist part before its " - ".
    title = os.path.splitext(os.path.basename(path))[0]
    tags = info["format"].get("tags", {})
    check(tags.get("title") == title and tags.get("artist") == title.split(" - ")[0],
          "%s is tagged %s" % (path, tags))
    kinds = {s["codec_type"]: s for s in info["streams"]}
    check("audio" in kinds, "%s has no audio stream" % path)
    if video_size is None:
        check("video" not in kinds, "%s still carries a video stream" % path)
        check(kinds["audio"]["codec_name"] == "mp3", "%s is %s, not mp3" % (path, kinds["audio"]["codec_name"]))
    else:
        check("video" in kinds, "%s has no video stream" % path)
        size = (kinds["video"]["width"], kinds["video"]["height"])
        check(size == video_size, "%s is %dx%d, expected %dx%d" % ((path,) + size + video_size))


def read_settings(home):
    path = os.path.join(home, ".config", "Brisklane Company", "Velotune.conf")
    check(os.path.exists(path), "no settings store at " + path)
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")

    def array(name):
        if not parser.has_section(name):
            return []
        section = parser[name]
        return [{k.split("\\", 1)[1]: v for k, v in section.items() if k.startswith("%d\\" % i)}
                for i in range(1, int(section.get("size", "0")) + 1)]

    general = dict(parser["General"]) if parser.has_section("General") else {}
    return general, array("Queries"), array("Tasks")


def walk(args, folder):
    bin_dir = os.path.abspath(args.bin_dir)
    shots = args.shots or os.path.join(folder, "shots")
    os.makedirs(shots, exist_ok=True)
    home = os.path.join(folder, "home")
    work = os.path.join(folder, "work")
    runtime = os.path.join(home, "run")
    for d in (home, work, os.path.join(folder, "tmp")):
        os.makedirs(d, exist_ok=True)
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    downloads = os.path.join(work, "Downloads")

    procs = Processes()
    try:
        step("display, tray host and sandbox")
        display = Display(procs, folder)
        sandbox = Sandbox(procs, bin_dir, folder)
        env = dict(display.env)
        for name in ("DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM", "all_proxy", "ALL_PROXY"):
            env.pop(name, None)
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_RUNTIME_DIR=runtime, TMPDIR=os.path.join(folder, "tmp"),
                   http_proxy=sandbox.url, HTTP_PROXY=sandbox.url, https_proxy=sandbox.url,
                   HTTPS_PROXY=sandbox.url, no_proxy="127.0.0.1,localhost",
                   NO_PROXY="127.0.0.1,localhost",
                   # main.dat, yt.dat and Downloads in the working folder
                   VELOTUNE_PORTABLE="1")

        # This road is the built-in source's: the yt-dlp one is stored as
        # unchecked, as the demo does.
        store = os.path.join(home, ".config", "Brisklane Company")
        os.makedirs(store, exist_ok=True)
        with open(os.path.join(store, "Velotune.conf"), "w", encoding="utf-8") as conf:
            conf.write("[SearchSources]\nkestrel=true\nyt-dlp=false\n")

        step("first start")
        app = Velotune(procs, display, bin_dir, work, env, "first")
        app.wait_for_window()
        check(os.path.isdir(downloads), "the default Downloads folder was not made in the working folder")
        check(os.path.exists(os.path.join(work, "yt.dat")), "the plug-in's yt.dat is missing")
        check(sandbox.requests("/update/update.php"), "no update check reached the sandbox")

        step("search by typing")
        phrase = ARTIST.lower()
        mark = app.search(phrase)
        wait_until("the search to complete", lambda: "Search completed. Found 3 tracks" in app.log_since(mark), 60)
        feeds = sandbox.requests("/feeds/api/videos")
        check(any(urllib.parse.parse_qs(r["query"]).get("q") == [phrase] for r in feeds),
              "the feed was not asked for %r: %s" % (phrase, [r["query"] for r in feeds]))
        check(any(r["host"] == "gdata.youtube.com" for r in feeds), "the feed did not go through the proxy")
        time.sleep(0.5)
        display.screenshot(os.path.join(shots, "screenshot-search.png"), app.box())

        step("double-click the first row")
        mark = app.mark()
        first = "Amber Lanterns - Harbour Lights"
        app.click(FIRST_ROW, repeat=2)
        wait_until("playback to start", lambda: "Start playing" in app.log_since(mark), 15)
        playing = app.log_since(mark)
        check(first in playing, "another track started: " + playing[playing.find("Start playing"):][:200])

        def streamed():
            return [r for r in sandbox.requests("/videoplayback", "GET")
                    if "LibVLC" in r["headers"].get("User-Agent", "")
                    and stream_id(TRACKS[first][0]) in r["query"]]

        wait_until("the media back-end to fetch the stream", streamed, 20)
        wait_until("the play ping", lambda: [r for r in sandbox.requests("/pings/play.php")
                                              if r["query"].startswith("ping=1")], 20)
        time.sleep(2.5)  # lets the time label and seek slider move
        display.screenshot(os.path.join(shots, "screenshot-playing.png"), app.box())
        # Stopped with the player's Stop button; the menus below are used
        # with nothing playing.
        mark = app.mark()
        app.click(PLAYER_STOP)
        wait_until("the player to stop", lambda: '<-- "WindowMain::on_buttonStop_clicked"' in app.log_since(mark), 10)

        step("select two rows and Download as... mp3")
        mark = app.mark()
        app.click(FIRST_ROW)
        app.keys("Down", "shift+Down")
        app.download_selected_as("mp3")
        mp3s = [name for name in TRACKS if name != first]
        files = [os.path.join(downloads, name + ".mp3") for name in mp3s]

        def converted(paths):
            left = [n for n in os.listdir(downloads) if n.endswith(".tmp")]
            return all(os.path.exists(p) for p in paths) and not left

        wait_until("both mp3 files", lambda: converted(files), 90)
        for name, path in zip(mp3s, files):
            check_media(path, TRACKS[name][1])
            fetched = [r for r in sandbox.requests("/videoplayback", "GET")
                       if stream_id(TRACKS[name][0]) in r["query"] and "LibVLC" not in r["headers"].get("User-Agent", "")]
            check(fetched, "no download request for " + name)
        check(app.log_since(mark).count("finish converting task") >= 2, "the conversions were not reported")

        step("a video as mp4 in a new tab")
        app.click(SEARCH_FIELD)
        app.keys("ctrl+t")
        wait_until("a new Untitled tab", lambda: display.xdotool("getwindowname", app.window).strip()
                   == "Velotune - Untitled", 10)
        mark = app.search(VIDEO_QUERY)
        wait_until("the video search", lambda: "Search completed. Found 2 tracks" in app.log_since(mark), 60)
        app.click(FIRST_ROW)
        app.download_selected_as("mp4")
        mp4 = os.path.join(downloads, VIDEO_TITLE + ".mp4")
        wait_until("the mp4 file", lambda: converted([mp4]), 120)
        check_media(mp4, VIDEO_SECONDS, video_size=(1280, 720))
        check(sorted(os.listdir(downloads)) == sorted(os.path.basename(p) for p in files + [mp4]),
              "unexpected files in Downloads: %s" % os.listdir(downloads))
        time.sleep(0.5)
        display.screenshot(os.path.join(shots, "screenshot-downloads.png"), app.box())

        step("a search the service answers with an error")
        app.click(SEARCH_FIELD)
        app.keys("ctrl+t")
        wait_until("a new Untitled tab", lambda: display.xdotool("getwindowname", app.window).strip()
                   == "Velotune - Untitled", 10)
        mark = app.search("fault:500")
        wait_until("the failed search", lambda: "Search completed. Found 0 tracks" in app.log_since(mark), 60)
        failed = app.log_since(mark)
        check("The service answered 500 Internal Server Error" in failed, "the failure was not reported: "
              + failed[failed.find("Search"):][:300])
        time.sleep(0.5)
        display.screenshot(os.path.join(folder, "failed-search.png"), app.box())

        step("File > Exit")
        rc = app.exit_from_menu()
        check(rc == 0, "Exit ended the program with %s" % rc)
        check(app.log().rstrip().endswith("<< End Logging >>"), "main.dat does not end with the end line")
        general, queries, tasks = read_settings(home)
        check([q.get("Query") for q in queries] == [phrase, VIDEO_QUERY, "fault:500"],
              "stored queries: %s" % queries)
        check(all(q.get("ID") == "false" for q in queries), "stored queries marked as ids: %s" % queries)
        stored = {t.get("Destination"): t for t in tasks}
        check(sorted(stored) == sorted(files + [mp4]), "stored tasks: %s" % sorted(stored))
        check(all(t.get("State") == "0" for t in tasks), "stored task states: %s" % [t.get("State") for t in tasks])
        check(stored[mp4].get("Format") == "mp4" and stored[mp4].get("Quality") == "hd720",
              "stored video task: %s" % stored[mp4])
        check(general.get("Directory") == downloads, "stored folder: %s" % general.get("Directory"))
        check(general.get("Default%20format") == "mp3", "stored default format: %s" % general)
        check(float(general.get("Volume", "0")) > 0, "stored volume: %s" % general.get("Volume"))
        stamps = {p: os.stat(p).st_mtime_ns for p in files + [mp4]}

        step("second run: queries and downloads come back")
        sandbox.reset()
        app = Velotune(procs, display, bin_dir, work, env, "second")
        app.wait_for_window()
        wait_until("both stored searches", lambda: app.log().count("Search completed. Found") >= 2, 60)
        asked = [urllib.parse.parse_qs(r["query"]).get("q", [""])[0] for r in sandbox.requests("/feeds/api/videos")]
        check(phrase in asked and VIDEO_QUERY in asked, "restored searches asked for %s" % asked)
        log = app.log()
        check(log.count("New state:  0") >= 3 and log.count('--> "TabDownloads::addTask"') == 3,
              "the downloads list did not come back complete")
        wait_until("the download pings of the restored tasks",
                   lambda: len([r for r in sandbox.requests("/pings/play.php") if r["query"].startswith("ping=2")]) == 3,
                   20)
        check(not sandbox.requests("/videoplayback", "GET"), "a completed download was fetched again")
        check(all(os.stat(p).st_mtime_ns == stamps[p] for p in stamps), "a downloaded file was rewritten")
        app.menu(DOWNLOADS_MENU, 1)  # Show Downloads
        time.sleep(1)
        display.screenshot(os.path.join(folder, "restored-downloads.png"), app.box())

        step("hide to the tray, then a second copy brings the window back")
        app.click(TITLE_CLOSE)
        wait_until("the window to hide", lambda: app.window not in display.search(name="^Velotune - "), 10)
        mark = app.mark()
        second = subprocess.run([os.path.join(bin_dir, "velotune")], cwd=work, env=env, capture_output=True,
                                timeout=30)
        check(second.returncode == 0, "the second copy ended with %d" % second.returncode)
        wait_until("the first window to come back", lambda: app.window in display.search(name="^Velotune - "), 10)
        check(app.proc.poll() is None, "the first copy ended")
        check('"WindowMain::onNeedActivateWindow"' in app.log_since(mark), "the first copy was not asked to show")
        check(app.log().count("<< Start Logging >>") == 1, "the second copy wrote into main.dat")

        rc = app.exit_from_menu()
        check(rc == 0, "the second Exit ended the program with %s" % rc)
        step("done")
    finally:
        procs.stop_all()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin-dir", default=os.environ.get("VELOTUNE_BIN_DIR", "build/bin"))
    parser.add_argument("--shots", help="folder for the screenshots (default: inside the run's folder)")
    parser.add_argument("--keep", action="store_true", help="keep the run's folder")
    args = parser.parse_args()

    for tool in ("Xvfb", "trayer", "xdotool", "import", "ffprobe", "ffmpeg"):
        if not shutil.which(tool):
            print("missing tool: " + tool, file=sys.stderr)
            return 1
    folder = tempfile.mkdtemp(prefix="velotune-walk-")

    def terminated(signum, frame):
        raise Failure("stopped by signal %d" % signum)

    signal.signal(signal.SIGTERM, terminated)
    signal.signal(signal.SIGINT, terminated)
    try:
        walk(args, folder)
    except (Failure, subprocess.TimeoutExpired) as error:
        print("FAILED: %s" % error, file=sys.stderr)
        main_dat = os.path.join(folder, "work", "main.dat")
        if os.path.exists(main_dat):
            with open(main_dat, "rb") as f:
                tail = f.read().decode("utf-8", "replace").splitlines()[-40:]
            print("--- last lines of main.dat\n" + "\n".join(tail), file=sys.stderr)
        print("run folder kept: " + folder, file=sys.stderr)
        return 1
    if args.shots:
        print("screenshots: " + os.path.abspath(args.shots))
    if args.keep:
        print("run folder: " + folder)
    else:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
