#!/usr/bin/env python3
"""Walks Velotune with only its yt-dlp source checked, from outside.

The real build/bin/velotune runs against velotune-sandbox on a display of its
own, as in walkthrough.py, with the stand-in for yt-dlp's search listing
(tests/support/ytdlp-standin) as its yt-dlp program; the stand-in hands page
resolutions to the real, installed yt-dlp, which reads the sandbox's watch
pages. Driven through the X server with xdotool:

  search by typing a phrase (rows listed from the stand-in); double-click a
  row, which is resolved and plays; a sandbox page address pasted in a new
  tab's video-address mode, which the yt-dlp plug-in resolves, downloads as
  mp4; "Download as..." mp3 for another row of the first tab gives a valid
  file; File > Exit, after which no yt-dlp process of the program is left.

    ytdlp_road.py --bin-dir BUILD/bin [--keep]
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walkthrough as w  # noqa: E402

# The start page of a fresh tab (window positions as in walkthrough.py).
URL_MODE = (684, 436)
FORMAT_BOX = (430, 519)
ADDRESS_BOX = (570, 290)
FIRST_TAB = (60, 99)

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
STAND_IN = os.path.join(SOURCE_DIR, "tests", "support", "ytdlp-standin")


def processes_in(folder):
    """Processes whose working folder is the program's: what it started."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            if os.readlink("/proc/%s/cwd" % pid) != folder:
                continue
            with open("/proc/%s/stat" % pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    continue
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                found.append((int(pid), f.read().replace(b"\0", b" ").decode("utf-8", "replace")))
        except OSError:
            continue
    return found


def road(args, folder):
    bin_dir = os.path.abspath(args.bin_dir)
    home = os.path.join(folder, "home")
    work = os.path.join(folder, "work")
    runtime = os.path.join(home, "run")
    for d in (home, work, os.path.join(folder, "tmp")):
        os.makedirs(d, exist_ok=True)
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    downloads = os.path.join(work, "Downloads")

    procs = w.Processes()
    try:
        w.step("display, tray host and sandbox")
        display = w.Display(procs, folder)
        sandbox = w.Sandbox(procs, bin_dir, folder)
        env = dict(display.env)
        for name in ("DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM", "all_proxy", "ALL_PROXY"):
            env.pop(name, None)
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_RUNTIME_DIR=runtime, TMPDIR=os.path.join(folder, "tmp"),
                   http_proxy=sandbox.url, HTTP_PROXY=sandbox.url, https_proxy=sandbox.url,
                   HTTPS_PROXY=sandbox.url, no_proxy="127.0.0.1,localhost", NO_PROXY="127.0.0.1,localhost",
                   # main.dat, yt-dlp.dat and Downloads in the working folder
                   VELOTUNE_PORTABLE="1")

        store = os.path.join(home, ".config", "Brisklane Company")
        os.makedirs(store, exist_ok=True)
        with open(os.path.join(store, "Velotune.conf"), "w", encoding="utf-8") as conf:
            conf.write("[SearchSources]\nkestrel=false\nyt-dlp=true\n\n"
                       "[yt-dlp]\nProgram=%s\nMinimumVersion=2000.01.01\n" % STAND_IN)

        w.step("start with only the yt-dlp source checked")
        app = w.Velotune(procs, display, bin_dir, work, env, "ytdlp")
        app.wait_for_window()

        w.step("search by typing")
        mark = app.search(w.ARTIST.lower())
        w.wait_until("the search to complete", lambda: "Search completed. Found 3 tracks" in app.log_since(mark), 60)
        w.check(not sandbox.requests("/feeds/api/videos", "GET") or all(
            "yt-dlp" not in r["headers"].get("User-Agent", "") for r in sandbox.requests("/feeds/api/videos")),
            "unexpected feed requests")
        w.check(os.path.exists(os.path.join(work, "yt-dlp.dat")), "the yt-dlp plug-in's log is missing")

        w.step("double-click the first row: resolved, then played")
        mark = app.mark()
        first = "Amber Lanterns - Harbour Lights"
        app.click(w.FIRST_ROW, repeat=2)
        w.wait_until("playback to start", lambda: "Start playing" in app.log_since(mark), 60)
        playing = app.log_since(mark)
        w.check(first in playing, "another track started: " + playing[playing.find("Start playing"):][:200])
        w.wait_until("the sandbox page to be read by yt-dlp",
                     lambda: [r for r in sandbox.requests("/watch", "GET") if "amberLan001" in r["query"]], 30)
        w.wait_until("the media back-end to fetch the stream",
                     lambda: [r for r in sandbox.requests("/videoplayback", "GET")
                              if "LibVLC" in r["headers"].get("User-Agent", "")
                              and w.stream_id("amberLan001") in r["query"]], 30)
        mark = app.mark()
        app.click(w.PLAYER_STOP)
        w.wait_until("the player to stop", lambda: '<-- "WindowMain::on_buttonStop_clicked"' in app.log_since(mark), 10)

        w.step("a pasted sandbox page address downloads as mp4")
        app.click(w.SEARCH_FIELD)
        app.keys("ctrl+t")
        w.wait_until("a new Untitled tab", lambda: display.xdotool("getwindowname", app.window).strip()
                     == "Velotune - Untitled", 10)
        app.click(URL_MODE)
        app.click(FORMAT_BOX)
        display.xdotool("type", "--delay", 60, "mp4")
        app.keys("Return")
        mark = app.mark()
        app.click(ADDRESS_BOX)
        display.xdotool("type", "--delay", 20, sandbox.url + "/watch?v=" + w.VIDEO_ID)
        app.keys("Return")
        w.wait_until("the page to be resolved and the folder asked for",
                     lambda: '"DialogFolderChanger::setPath"' in app.log_since(mark), 60)
        w.check("Handed to a plug-in:" in app.log_since(mark), "the address did not go to the yt-dlp plug-in")
        time.sleep(1)
        app.keys("Return")  # the folder chooser's OK: it opens at the download folder

        def mp4s():
            names = os.listdir(downloads) if os.path.isdir(downloads) else []
            done = [n for n in names if n.endswith(".mp4")]
            return done if done and not [n for n in names if n.endswith(".tmp")] else None

        found = w.wait_until("the mp4 file", mp4s, 120)
        w.check(found[0].startswith(w.VIDEO_TITLE), "the file is named %r" % found[0])
        w.check_media(os.path.join(downloads, found[0]), w.VIDEO_SECONDS, video_size=(1280, 720))

        w.step("Download as... mp3 for the second row")
        app.click(FIRST_TAB)
        app.click(w.FIRST_ROW)
        app.keys("Down")
        app.download_selected_as("mp3")
        second = "Amber Lanterns - Salt and Cedar"
        path = os.path.join(downloads, second + ".mp3")

        def converted():
            left = [n for n in os.listdir(downloads) if n.endswith(".tmp")] if os.path.isdir(downloads) else []
            return os.path.exists(path) and not left

        w.wait_until("the mp3 file", converted, 120)
        w.check_media(path, w.TRACKS[second][1])
        # The download sends the headers yt-dlp named for the stream.
        fetched = [r for r in sandbox.requests("/videoplayback", "GET")
                   if w.stream_id(w.TRACKS[second][0]) in r["query"] and "LibVLC" not in r["headers"].get("User-Agent", "")]
        w.check(fetched and all(r["headers"].get("Referer", "").endswith("/watch?v=" + w.TRACKS[second][0])
                                for r in fetched),
                "the download did not send yt-dlp's headers: %s" % [r["headers"] for r in fetched])

        w.step("File > Exit leaves no yt-dlp process")
        rc = app.exit_from_menu()
        w.check(rc == 0, "Exit ended the program with %s" % rc)
        left = [p for p in processes_in(work) if "yt-dlp" in p[1] or "ytdlp" in p[1]]
        w.check(not left, "processes left after Exit: %s" % left)
        w.step("done")
    finally:
        procs.stop_all()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin-dir", default=os.environ.get("VELOTUNE_BIN_DIR", "build/bin"))
    parser.add_argument("--keep", action="store_true", help="keep the run's folder")
    args = parser.parse_args()

    for tool in ("Xvfb", "trayer", "xdotool", "ffprobe", "ffmpeg", "yt-dlp"):
        if not shutil.which(tool):
            print("missing tool: " + tool, file=sys.stderr)
            return 1
    folder = tempfile.mkdtemp(prefix="velotune-ytdlp-")

    def terminated(signum, frame):
        raise w.Failure("stopped by signal %d" % signum)

    signal.signal(signal.SIGTERM, terminated)
    signal.signal(signal.SIGINT, terminated)
    try:
        road(args, folder)
    except (w.Failure, subprocess.TimeoutExpired) as error:
        print("FAILED: %s" % error, file=sys.stderr)
        for name in ("main.dat", "yt-dlp.dat"):
            log = os.path.join(folder, "work", name)
            if os.path.exists(log):
                with open(log, "rb") as f:
                    tail = f.read().decode("utf-8", "replace").splitlines()[-30:]
                print("--- last lines of %s\n%s" % (name, "\n".join(tail)), file=sys.stderr)
        print("run folder kept: " + folder, file=sys.stderr)
        return 1
    if args.keep:
        print("run folder: " + folder)
    else:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
