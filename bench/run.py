#!/usr/bin/env python3
"""Velotune benchmarks against the sandbox service.

Each figure is measured against a reference run alternately in the same run
(A B A B ...), because the machines are shared and noisy; the table shows the
median of the figure, the median of its reference, the median of the pair
ratios and their range. Writes bench/results/latest.json and latest.md.

    python3 bench/run.py [--pairs N] [--only download,convert,search,startup,log]

Builds what is missing first (into $VELOTUNE_BUILD_DIR or build/).
Standard library only.
"""

import argparse
import datetime
import http.client
import json
import os
import platform
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIGURES = ("download", "convert", "search", "startup", "log")
TARGETS = ["velotune", "velotune-webview", "kestrel-p", "velotune-sandbox",
           "bench-download", "bench-search", "bench-replay", "bench-minimal-window", "bench-log"]
BIG_ENTRY = "bigBench001"
DROP_ENTRY = "bigDrop0001"  # the same media, its connection cut once at drop_after
SEARCH_WORDS = "Tape Loop Collective"
SEARCH_LATENCIES = (0, 20)
SEARCH_SWEEP = (1, 2, 4, 6, 8)  # entries of a feed page resolved at once
POST_INIT_EXIT = re.compile(r'^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}) .*<-- "WindowMain::postInitialization"')


class BenchError(Exception):
    pass


def say(text):
    print(text, file=sys.stderr, flush=True)


def run(cmd, timeout, **kw):
    """Runs a command to its end; its output or BenchError."""
    try:
        p = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout, **kw)
    except subprocess.TimeoutExpired:
        raise BenchError("%s: no end within %d s" % (os.path.basename(cmd[0]), timeout))
    if p.returncode != 0:
        raise BenchError("%s exited with %d: %s" % (os.path.basename(cmd[0]), p.returncode,
                                                   (p.stderr or p.stdout).strip()[-400:]))
    return p.stdout


def last_json(text):
    for line in reversed(text.strip().splitlines()):
        if line.startswith("{"):
            return json.loads(line)
    raise BenchError("no JSON line in: %r" % text[-300:])


def stop_process(proc, grace=5):
    if proc.poll() is not None:
        return
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(5)


# ---------------------------------------------------------------- build

def build(build_dir):
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        say("configuring and building %s" % build_dir)
        env = dict(os.environ, VELOTUNE_BUILD_DIR=build_dir)
        subprocess.run(["bash", os.path.join(ROOT, "scripts", "build.sh")], env=env, check=True)
    say("building the benchmark targets")
    subprocess.run(["cmake", "--build", build_dir, "-j2", "--target"] + TARGETS, check=True,
                   stdout=subprocess.DEVNULL)


# ---------------------------------------------------------------- sandbox

def byte_range(request):
    """(first, last) of a logged GET's Range header; the whole stream without one."""
    value = next((v for k, v in request["headers"].items() if k.lower() == "range"), "")
    m = re.match(r"bytes=(\d+)-(\d*)", value)
    if not m:
        return 0, float("inf")
    return int(m.group(1)), int(m.group(2)) if m.group(2) else float("inf")


class Sandbox:
    def __init__(self, binary):
        # --no-pregenerate: media are made when first asked for (during the
        # warm-up runs), not in the background while something is timed.
        self.proc = subprocess.Popen([binary, "--no-pregenerate"], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        deadline = time.monotonic() + 15
        line = ""
        while time.monotonic() < deadline and self.proc.poll() is None:
            line = self.proc.stdout.readline()
            if line.startswith("listening on "):
                break
        m = re.match(r"listening on (http://[^\s]+)", line)
        if not m:
            stop_process(self.proc)
            raise BenchError("the sandbox did not start: %r" % line)
        self.base = m.group(1)
        # The control requests must not go through a proxy of the caller's.
        self.opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))

    def control(self, path, **params):
        url = self.base + "/_sandbox/" + path
        if params:
            url += "?" + urllib.parse.urlencode(params)
        with self.opener.open(url, timeout=600) as r:
            return r.read().decode("utf-8")

    def settings(self, **values):
        self.control("reset")
        if values:
            self.control("settings", **values)

    def requests(self):
        return json.loads(self.control("log"))["requests"]

    def stream(self, video_id):
        return self.control("stream", v=video_id, itag=43).strip()

    def catalogue(self):
        return json.loads(self.control("catalogue"))["tracks"]

    def stop(self):
        stop_process(self.proc)


# ---------------------------------------------------------------- statistics

def summary(values):
    values = [v for v in values if v is not None]
    if not values:
        return {"median": None, "min": None, "max": None}
    return {"median": statistics.median(values), "min": min(values), "max": max(values)}


def figure(name, unit, a_values, b_values, ratios, target, passed, note="", reference_name="", **extra):
    return dict(figure=name, unit=unit, value=summary(a_values), reference=summary(b_values),
                reference_name=reference_name, ratio=summary(ratios), target=target,
                result=("pass" if passed else "miss") if passed is not None else "report",
                note=note, samples={"a": a_values, "b": b_values, "ratios": ratios}, **extra)


def pairs_of(n, a, b):
    """A B A B ...: n pairs of (a(), b())."""
    out = []
    for i in range(n):
        ra = a()
        rb = b()
        out.append((ra, rb))
        say("  pair %d/%d: %s | %s" % (i + 1, n, short(ra), short(rb)))
    return out


def short(v):
    if isinstance(v, dict):
        return ", ".join("%s=%s" % (k, fmt(x)) for k, x in v.items() if not isinstance(x, (dict, list)))
    return fmt(v)


def fmt(x, digits=3):
    if isinstance(x, float):
        return ("%%.%dg" % digits) % x
    return str(x)


# ---------------------------------------------------------------- figures

class Bench:
    def __init__(self, build_dir, work, pairs, slow_pairs, download_pairs, convert_pairs):
        self.bin = os.path.join(build_dir, "bin")
        self.bench_bin = os.path.join(build_dir, "bench")
        self.work = work
        self.pairs = pairs
        self.slow_pairs = slow_pairs
        self.download_pairs = download_pairs
        self.convert_pairs = convert_pairs
        self.sandbox = None

    def harness(self, name):
        return os.path.join(self.bench_bin, name)

    def fresh_dir(self, name):
        path = os.path.join(self.work, name)
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        return path

    def proxy_env(self, **extra):
        env = dict(os.environ)
        for k in ("http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"):
            env.pop(k, None)
        env["http_proxy"] = env["HTTP_PROXY"] = self.sandbox.base
        # Portable runs: the program's and the plug-in's logs go to the run's
        # working folder, not the user's state folder.
        env["VELOTUNE_PORTABLE"] = "1"
        env.update(extra)
        return env

    # 1. Download throughput and memory.
    def download(self):
        self.sandbox.settings()
        url = self.sandbox.stream(BIG_ENTRY)
        d = self.fresh_dir("download")
        target = os.path.join(d, "big.wav")
        env = self.proxy_env(QT_QPA_PLATFORM="offscreen")

        # Each side starts with no dirty pages of the previous file waiting
        # for write-back, so neither pays for the other's disk writes.
        def task():
            os.sync()
            out = last_json(run([self.harness("bench-download"), url, target], 600, cwd=d, env=env))
            os.remove(target)
            out["mb_per_s"] = out["bytes"] / out["seconds"] / 1e6
            out["above_idle_mb"] = (out["peak_rss_kb"] - out["idle_rss_kb"]) / 1024
            return out

        def curl():
            os.sync()
            text = run(["curl", "-sS", "--noproxy", "*", "-o", target, "-w",
                        "%{http_code} %{size_download} %{time_total}", url], 600)
            code, size, seconds = text.split()
            os.remove(target)
            if code != "200":
                raise BenchError("curl got %s" % code)
            return {"bytes": int(size), "seconds": float(seconds), "mb_per_s": int(size) / float(seconds) / 1e6}

        say("download: warming up (the sandbox makes the %s media on first use)" % BIG_ENTRY)
        curl()
        task()
        res = pairs_of(self.download_pairs, task, curl)
        for a, b in res:
            if a["bytes"] != b["bytes"]:
                raise BenchError("the task wrote %d bytes, curl %d" % (a["bytes"], b["bytes"]))
        ratios = [a["mb_per_s"] / b["mb_per_s"] for a, b in res]
        thr = figure("download throughput (Task / curl -o)", "MB/s",
                     [a["mb_per_s"] for a, _ in res], [b["mb_per_s"] for _, b in res], ratios,
                     ">= 0.9", statistics.median(ratios) >= 0.9, reference_name="curl -o",
                     note="%s, %.0f MiB" % (BIG_ENTRY, res[0][0]["bytes"] / 2**20))
        above = [a["above_idle_mb"] for a, _ in res]
        worst = max(res, key=lambda r: r[0]["above_idle_mb"])[0]
        mem = figure("download peak RSS above idle", "MB", above, [a["idle_rss_kb"] / 1024 for a, _ in res], [],
                     "< 32 MB", statistics.median(above) < 32, reference_name="idle RSS",
                     note="per-run peak (VmHWM after a reset at the start); worst run %.1f MB at %.1f MB/s" % (
                         worst["above_idle_mb"], worst["mb_per_s"]),
                     peak_reset=all(a["peak_reset"] for a, _ in res))
        return [thr, mem] + self.interrupted_download(env, d, res[0][0]["bytes"])

    # 1b. A download whose connection is cut at half, against the same
    # download left alone: the job goes on from the last byte it wrote.
    def interrupted_download(self, env, d, size):
        target = os.path.join(d, "big.wav")
        cut = size // 2

        def job(entry, **settings):
            self.sandbox.settings(**settings)
            url = self.sandbox.stream(entry)
            os.sync()
            out = last_json(run([self.harness("bench-download"), url, target], 600, cwd=d, env=env))
            if out["state"] != 0 or out["bytes"] != size:
                raise BenchError("%s: %s" % (entry, out))
            os.remove(target)
            gets = [r for r in self.sandbox.requests() if r["method"] == "GET" and r["path"] == "/videoplayback"]
            out["gets"] = len(gets)
            out["again"] = 0
            # The request after the one cut at `cut` starts where the job's
            # file ended: what the server sent past that came twice.
            for before, after in zip(gets, gets[1:]):
                first, last = byte_range(before)
                if first <= cut <= last:
                    out["again"] = cut - byte_range(after)[0]
                    break
            return out

        def cut_once():
            out = job(DROP_ENTRY, drop_after=cut, drop_count=1)
            if out["gets"] < 2:
                raise BenchError("the connection was not cut: %s" % out)
            return out

        def whole():
            return job(BIG_ENTRY)

        say("download: cut at half against uncut")
        res = pairs_of(self.download_pairs, cut_once, whole)
        ratios = [a["seconds"] / b["seconds"] for a, b in res]
        again = [100.0 * a["again"] / size for a, _ in res]
        time_fig = figure("download cut at half: time, against uncut", "s", [a["seconds"] for a, _ in res],
                          [b["seconds"] for _, b in res], ratios, "<= 1.1", statistics.median(ratios) <= 1.1,
                          reference_name="the same download, not cut",
                          note="%s, %.0f MiB, cut once at byte %d; %d GETs with the cut, %d without (10 MiB "
                               "pieces)" % (DROP_ENTRY, size / 2**20, cut, res[0][0]["gets"], res[0][1]["gets"]))
        again_fig = figure("download cut at half: bytes sent twice", "%", again, [], [], "<= 5 %",
                           max(again) <= 5, note="worst run %.3f %% (%d bytes)" % (
                               max(again), max(a["again"] for a, _ in res)))
        return [time_fig, again_fig]

    # 2. Conversion overhead.
    def convert(self):
        self.sandbox.settings()
        audio = [t for t in self.sandbox.catalogue() if t["media"] == "audio" and not t["faults"]]
        long_enough = [t for t in audio if t["seconds"] >= 600]
        track = min(long_enough, key=lambda t: t["seconds"]) if long_enough else max(audio, key=lambda t: t["seconds"])
        url = self.sandbox.stream(track["id"])
        d = self.fresh_dir("convert")
        source = os.path.join(d, "source.webm")
        run(["curl", "-sS", "--noproxy", "*", "-f", "-o", source, url], 600)
        env = self.proxy_env(QT_QPA_PLATFORM="offscreen")
        task_out = os.path.join(d, "task.mp3")
        direct_out = os.path.join(d, "direct.mp3")
        cmd = last_json(run([self.harness("bench-download"), "--command", source, direct_out, "audio"], 60,
                            cwd=d, env=env))
        command = [cmd["program"]] + cmd["arguments"]

        def task():
            out = last_json(run([self.harness("bench-download"), url, task_out, "mp3", "audio"], 900,
                                cwd=d, env=env))
            if "convert_s" not in out or out["state"] != 0:
                raise BenchError("the task did not convert: %s" % out)
            os.remove(task_out)
            return out["convert_s"]

        def direct():
            t0 = time.perf_counter()
            p = subprocess.run(command, cwd=d, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=900)
            seconds = time.perf_counter() - t0
            if p.returncode != 0:
                raise BenchError("ffmpeg exited with %d" % p.returncode)
            os.remove(direct_out)
            return seconds

        say("convert: %s (%d s); warming up" % (track["id"], track["seconds"]))
        task()
        direct()
        res = pairs_of(self.convert_pairs, task, direct)
        ratios = [a / b for a, b in res]
        note = "%s, %d s of audio to mp3" % (track["id"], track["seconds"])
        if track["seconds"] < 600:
            note += " (the sandbox has no 10-minute audio entry; its longest)"
        return [figure("conversion: end of download to Completed", "s", [a for a, _ in res], [b for _, b in res],
                       ratios, "<= 1.05", statistics.median(ratios) <= 1.05,
                       reference_name="same ffmpeg command run directly", note=note)]

    # 3. Search cost.
    def search(self):
        d = self.fresh_dir("search")
        env = self.proxy_env()
        plugins = os.path.join(self.bin, "plugins")

        def once(latency, concurrency=None):
            self.sandbox.settings(latency_ms=latency)
            cmd = [self.harness("bench-search")]
            if concurrency is not None:
                cmd += ["--concurrency", str(concurrency)]
            out = last_json(run(cmd + [plugins] + SEARCH_WORDS.split(), 300, cwd=d, env=env))
            reqs = self.sandbox.requests()
            first_ok = next((i for i, r in enumerate(reqs) if r["method"] == "HEAD" and r["status"] == 200), None)
            out.update(latency_ms=latency, requests=len(reqs),
                       feed=sum(1 for r in reqs if r["path"] == "/feeds/api/videos"),
                       info=sum(1 for r in reqs if r["path"] == "/get_video_info"),
                       head=sum(1 for r in reqs if r["method"] == "HEAD"),
                       before_first=None if first_ok is None else first_ok + 1,
                       request_set=sorted((r["method"], r["target"]) for r in reqs), log=reqs)
            if out["records"] != 150:
                raise BenchError("the search found %d records, not 150" % out["records"])
            return out

        def replay(reqs):
            # The same requests, one after another over one kept-alive
            # connection: what the sandbox itself allows at this latency.
            conn = http.client.HTTPConnection(urllib.parse.urlsplit(self.sandbox.base).hostname,
                                              urllib.parse.urlsplit(self.sandbox.base).port, timeout=60)
            t0 = time.perf_counter()
            for r in reqs:
                conn.request(r["method"], r["target"], headers={"Host": r["host"]})
                conn.getresponse().read()
            seconds = time.perf_counter() - t0
            conn.close()
            return seconds

        def qt_replay(search, latency):
            # The same requests through a bare Qt network client, proxied the
            # way the plug-in's are: the floor of Qt's network stack.
            path = os.path.join(d, "requests.json")
            with open(path, "w") as f:
                json.dump(search["log"], f)
            self.sandbox.settings(latency_ms=latency)
            return last_json(run([self.harness("bench-replay"), path, str(search["before_first"])], 300,
                                 cwd=d, env=env))

        say("search: warming up (the sandbox makes the media on first use)")
        once(0)
        slow_latency = SEARCH_LATENCIES[1]
        lat = slow_latency / 1000.0
        # Concurrency 1 is the one-entry-after-another search, the reference
        # for the built-in default (None: the plug-in's own value).
        zero1, zero, slow1, slow, replays, qt_replays = [], [], [], [], [], []
        sweep = {c: [] for c in SEARCH_SWEEP}
        for i in range(self.slow_pairs):
            zero1.append(once(SEARCH_LATENCIES[0], 1))
            zero.append(once(SEARCH_LATENCIES[0]))
            slow1.append(once(slow_latency, 1))
            slow.append(once(slow_latency))
            if slow[-1]["request_set"] != slow1[-1]["request_set"]:
                raise BenchError("the search at concurrency %d made other requests than at 1" % slow[-1]["concurrency"])
            qt_replays.append(qt_replay(slow1[-1], slow_latency))
            replays.append(replay(slow1[-1]["log"]))
            sweep[1].append(slow1[-1]["total_s"])
            for c in SEARCH_SWEEP:
                if c == slow[-1]["concurrency"]:
                    sweep[c].append(slow[-1]["total_s"])
                elif c != 1:
                    sweep[c].append(once(slow_latency, c)["total_s"])
            for runs in (zero1, zero, slow1, slow):
                runs[-1].pop("log")
                runs[-1].pop("request_set")
            say("  round %d/%d: 0 ms %.3f | %.3f s, %d ms %.3f | %.3f s (concurrency 1 | %d), replay %.3f s, "
                "Qt replay %.3f s" % (i + 1, self.slow_pairs, zero1[-1]["total_s"], zero[-1]["total_s"],
                                      slow_latency, slow1[-1]["total_s"], slow[-1]["total_s"],
                                      slow[-1]["concurrency"], replays[-1], qt_replays[-1]["total_s"]))
        # The first record comes after three requests, so single samples are
        # at the mercy of the machine's load; many short runs, stopped at the
        # first record, give a steadier median.
        def first_once(latency, concurrency):
            self.sandbox.settings(latency_ms=latency)
            out = last_json(run([self.harness("bench-search"), "--concurrency", str(concurrency), "--first",
                                 plugins] + SEARCH_WORDS.split(), 60, cwd=d, env=env))
            if out["first_s"] < 0:
                raise BenchError("the search stopped at its first record found none")
            return out["first_s"]

        default = slow[0]["concurrency"]
        first_pairs = self.pairs * 3
        say("search: %d pairs to the first record" % first_pairs)
        firsts = {lat_ms: pairs_of(first_pairs, lambda l=lat_ms: first_once(l, default),
                                   lambda l=lat_ms: first_once(l, 1)) for lat_ms in SEARCH_LATENCIES}
        bound_total = [b["requests"] * lat for b in slow]
        bound_first = [b["before_first"] * lat for b in slow1]
        r_total = [b["total_s"] / bound for b, bound in zip(slow, bound_total)]
        r_total1 = [b["total_s"] / bound for b, bound in zip(slow1, bound_total)]
        r_first1 = [b["first_s"] / bound for b, bound in zip(slow1, bound_first)]
        r_first = [b / a for b, a in firsts[slow_latency]]
        r_rss = [b["peak_rss_kb"] / a["peak_rss_kb"] for b, a in zip(slow, slow1)]
        per_record = statistics.median(b["requests"] / b["records"] for b in slow)
        counts = "%d requests (%d feed, %d info, %d HEAD) for %d records: %.2f per record, the same set at " \
                 "every concurrency" % (slow[0]["requests"], slow[0]["feed"], slow[0]["info"], slow[0]["head"],
                                       slow[0]["records"], per_record)
        ms_per_request = [a["total_s"] * 1000 / a["requests"] for a in zero1]
        name = "search 150 records, 20 ms latency"
        c1 = "concurrency 1"
        cd = "concurrency %d" % default
        figures = [
            figure("%s: completion, %s" % (name, cd), "s", [b["total_s"] for b in slow], bound_total,
                   r_total, "<= 0.25", statistics.median(r_total) <= 0.25,
                   reference_name="requests x latency", note=counts),
            figure("%s: completion, %s vs 1" % (name, cd), "s", [b["total_s"] for b in slow],
                   [a["total_s"] for a in slow1], [b["total_s"] / a["total_s"] for b, a in zip(slow, slow1)],
                   "report", None, reference_name=c1),
            figure("%s: first record, %s vs 1" % (name, cd), "s", [b for b, _ in firsts[slow_latency]],
                   [a for _, a in firsts[slow_latency]], r_first, "<= 1.05", statistics.median(r_first) <= 1.05,
                   reference_name=c1, note="no later than one entry at a time (5 %% for noise); %d pairs of "
                   "searches stopped at their first record" % first_pairs),
            figure("%s: peak RSS, %s vs 1" % (name, cd), "MB", [b["peak_rss_kb"] / 1024 for b in slow],
                   [a["peak_rss_kb"] / 1024 for a in slow1], r_rss, "<= 1.05", statistics.median(r_rss) <= 1.05,
                   reference_name=c1, note="the harness process's peak resident size (VmHWM), start-up included"),
            figure("%s: completion, %s" % (name, c1), "s", [a["total_s"] for a in slow1], bound_total,
                   r_total1, "<= 1.05", statistics.median(r_total1) <= 1.05,
                   reference_name="requests x latency"),
            figure("%s: completion, %s vs replay" % (name, c1), "s", [a["total_s"] for a in slow1],
                   replays, [a["total_s"] / r for a, r in zip(slow1, replays)], "report", None,
                   reference_name="same requests replayed sequentially",
                   note="a plain client (Python's http.client, one connection): the sandbox's floor"),
            figure("%s: completion, %s vs Qt replay" % (name, c1), "s", [a["total_s"] for a in slow1],
                   [q["total_s"] for q in qt_replays],
                   [a["total_s"] / q["total_s"] for a, q in zip(slow1, qt_replays)], "report", None,
                   reference_name="same requests replayed by a bare QNetworkAccessManager",
                   note="the Qt replay itself is %.3f of requests x latency" % statistics.median(
                       q["total_s"] / bound for q, bound in zip(qt_replays, bound_total))),
            figure("%s: first record, %s" % (name, c1), "s", [a["first_s"] for a in slow1],
                   bound_first, r_first1, "<= 1.05", statistics.median(r_first1) <= 1.05,
                   reference_name="requests before it x latency",
                   note="%d requests before the first record" % slow1[0]["before_first"]),
            figure("%s: first record, %s vs Qt replay" % (name, c1), "s",
                   [a["first_s"] for a in slow1], [q["first_s"] for q in qt_replays],
                   [a["first_s"] / q["first_s"] for a, q in zip(slow1, qt_replays)], "report", None,
                   reference_name="the same requests by a bare QNetworkAccessManager",
                   note="the Qt replay itself is %.3f of requests x latency" % statistics.median(
                       q["first_s"] / bound for q, bound in zip(qt_replays, bound_first))),
        ]
        for c in SEARCH_SWEEP:
            if c in (1, default):
                continue
            figures.append(figure("%s: completion, concurrency %d" % (name, c), "s", sweep[c], bound_total,
                                  [t / bound for t, bound in zip(sweep[c], bound_total)], "report", None,
                                  reference_name="requests x latency"))
        name0 = "search 150 records, 0 ms latency"
        figures += [
            figure("%s: completion, %s vs 1" % (name0, cd), "s", [a["total_s"] for a in zero],
                   [a["total_s"] for a in zero1], [b["total_s"] / a["total_s"] for b, a in zip(zero, zero1)],
                   "report", None, reference_name=c1,
                   note="%.2f ms per request at concurrency 1" % statistics.median(ms_per_request)),
            figure("%s: first record, %s vs 1" % (name0, cd), "s", [b for b, _ in firsts[0]],
                   [a for _, a in firsts[0]], [b / a for b, a in firsts[0]], "report", None, reference_name=c1,
                   note="%d pairs of searches stopped at their first record" % first_pairs),
        ]
        return figures

    # 4. Start-up.
    def startup(self):
        self.sandbox.settings()
        home = self.fresh_dir("startup-home")
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700)
        d = self.fresh_dir("startup-run")
        x = XSession(home)
        try:
            env = self.proxy_env(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                                 XDG_DATA_HOME=os.path.join(home, "data"),
                                 XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_RUNTIME_DIR=runtime,
                                 TMPDIR=home, DISPLAY=x.display)
            env.pop("QT_QPA_PLATFORM", None)
            if x.bus:
                env["DBUS_SESSION_BUS_ADDRESS"] = x.bus
            main_dat = os.path.join(d, "main.dat")

            def velotune():
                if os.path.exists(main_dat):
                    os.remove(main_dat)
                t0 = time.time()
                proc = subprocess.Popen([os.path.join(self.bin, "velotune")], cwd=d, env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    deadline = time.monotonic() + 60
                    done = None
                    while done is None and time.monotonic() < deadline:
                        if proc.poll() is not None:
                            raise BenchError("velotune ended with %d before it was started" % proc.returncode)
                        time.sleep(0.005)
                        done = post_init_time(main_dat)
                    if done is None:
                        raise BenchError("velotune: no post-initialization within 60 s")
                    rss = rss_kb(proc.pid)
                finally:
                    stop_process(proc)
                return {"seconds": done - t0, "rss_mb": rss / 1024}

            def minimal(*extra, **env_extra):
                def go():
                    t0 = time.time()
                    out = last_json(run([self.harness("bench-minimal-window")] + list(extra), 60, cwd=d,
                                        env=dict(env, **env_extra)))
                    return {"seconds": out["shown_ms"] / 1000.0 - t0, "rss_mb": out["rss_kb"] / 1024}
                return go

            say("startup: warming up on %s" % x.display)
            velotune()
            minimal()()
            res = pairs_of(self.pairs, velotune, minimal())
            # The same against a bare QWidget, which never lays out text.
            bare = pairs_of(self.pairs, velotune, minimal("--empty"))
            # velotune does not load an OpenGL driver; the same for the reference.
            no_gl = pairs_of(self.pairs, velotune, minimal(QT_XCB_GL_INTEGRATION="none"))
        finally:
            x.stop()
        ratios = [a["seconds"] / b["seconds"] for a, b in res]
        bare_ratios = [a["seconds"] / b["seconds"] for a, b in bare]
        no_gl_ratios = [a["seconds"] / b["seconds"] for a, b in no_gl]
        return [
            figure("start-up to post-initialization", "s", [a["seconds"] for a, _ in res],
                   [b["seconds"] for _, b in res], ratios, "<= 2.0", statistics.median(ratios) <= 2.0,
                   reference_name="minimal Qt Widgets window: one label",
                   note="Xvfb%s, sandbox as http_proxy" % (" + trayer" if x.tray else "")),
            figure("start-up to post-initialization, bare reference", "s", [a["seconds"] for a, _ in bare],
                   [b["seconds"] for _, b in bare], bare_ratios, "report", None,
                   reference_name="an empty QWidget window"),
            figure("start-up to post-initialization, reference without OpenGL", "s",
                   [a["seconds"] for a, _ in no_gl], [b["seconds"] for _, b in no_gl], no_gl_ratios, "report", None,
                   reference_name="minimal window with QT_XCB_GL_INTEGRATION=none",
                   note="velotune does not load an OpenGL driver at start; the reference does unless told"),
            figure("RSS once started", "MB", [a["rss_mb"] for a, _ in res], [b["rss_mb"] for _, b in res],
                   [a["rss_mb"] / b["rss_mb"] for a, b in res], "report", None,
                   reference_name="minimal Qt Widgets window"),
        ]

    # 5. Logging cost.
    def log(self):
        d = self.fresh_dir("log")

        def mode(name):
            return lambda: last_json(run([self.harness("bench-log"), name, "0.5"], 60, cwd=d))

        res = pairs_of(self.pairs, mode("scope"), mode("raw"))
        lines = [a["lines_per_s"] for a, _ in res]
        raw = [b["lines_per_s"] for _, b in res]
        res2 = pairs_of(self.pairs, mode("unregistered"), mode("lookup"))
        scope_ns = [a["ns_per_op"] for a, _ in res2]
        lookup_ns = [b["ns_per_op"] for _, b in res2]
        return [
            figure("log: scope lines per second, flushed", "lines/s", lines, raw,
                   [a / b for a, b in zip(lines, raw)], "report", None,
                   reference_name="same bytes written + flushed by a bare QFile"),
            figure("log: scope of an unregistered logger", "ns", scope_ns, lookup_ns,
                   [a / b for a, b in zip(scope_ns, lookup_ns)], "report", None,
                   reference_name="one registry lookup",
                   note="a scope looks up its logger twice (entry and exit)"),
        ]


def post_init_time(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = POST_INIT_EXIT.match(line)
                if m:
                    return datetime.datetime.strptime(m.group(1), "%Y-%m-%dT%H:%M:%S.%f").timestamp()
    except FileNotFoundError:
        pass
    return None


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise BenchError("no VmRSS for %d" % pid)


class XSession:
    """A private Xvfb display with a tray host and a session bus."""

    def __init__(self, home):
        if not shutil.which("Xvfb"):
            raise BenchError("Xvfb is not installed")
        n = 140
        while os.path.exists("/tmp/.X%d-lock" % n) or os.path.exists("/tmp/.X11-unix/X%d" % n):
            n += 1
        self.display = ":%d" % n
        self.procs = []
        self.procs.append(subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        env = dict(os.environ, DISPLAY=self.display, HOME=home)
        deadline = time.monotonic() + 15
        while subprocess.run(["xdpyinfo"], env=env, capture_output=True).returncode != 0:
            if time.monotonic() > deadline or self.procs[0].poll() is not None:
                self.stop()
                raise BenchError("Xvfb did not start on %s" % self.display)
            time.sleep(0.1)
        self.tray = bool(shutil.which("trayer"))
        if self.tray:
            self.procs.append(subprocess.Popen(
                ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "200",
                 "--heighttype", "pixel", "--height", "24"], env=env,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        self.bus = None
        if shutil.which("dbus-daemon"):
            bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            self.procs.append(bus)
            self.bus = bus.stdout.readline().strip() or None
        time.sleep(0.5)

    def stop(self):
        for p in reversed(self.procs):
            stop_process(p)


# ---------------------------------------------------------------- output

def machine():
    def sh(cmd):
        try:
            return subprocess.run(cmd, capture_output=True, text=True, timeout=10).stdout.strip()
        except (OSError, subprocess.SubprocessError):
            return ""
    cpu = ""
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next((l.split(":", 1)[1].strip() for l in f if l.startswith("model name")), "")
    except OSError:
        pass
    mem = next((l for l in sh(["free", "-h"]).splitlines() if l.startswith("Mem:")), "")
    return {"nproc": sh(["nproc"]), "memory": " ".join(mem.split()[:2]).replace("Mem: ", ""), "free_h": mem,
            "cpu": cpu, "kernel": platform.release(),
            "commit": sh(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"]),
            "date": datetime.datetime.now().strftime("%Y-%m-%d %H:%M")}


def cell(s, key):
    v = s.get(key)
    return "-" if v is None else fmt(v)


def table_rows(figures):
    rows = []
    for f in figures:
        ratio = "-" if f["ratio"]["median"] is None else fmt(f["ratio"]["median"])
        spread = "-" if f["ratio"]["min"] is None else "%s-%s" % (fmt(f["ratio"]["min"]), fmt(f["ratio"]["max"]))
        if f["ratio"]["min"] is None and f["value"]["min"] is not None:
            spread = "%s-%s %s" % (fmt(f["value"]["min"]), fmt(f["value"]["max"]), f["unit"])
        ref = cell(f["reference"], "median")
        if ref != "-":
            ref += " " + f["unit"] + (" (%s)" % f["reference_name"] if f["reference_name"] else "")
        rows.append([f["figure"], cell(f["value"], "median") + " " + f["unit"], ref, ratio, spread, f["target"],
                     f["result"]])
    return rows


HEADER = ["figure", "median", "reference (median)", "ratio", "spread", "target", "result"]


def text_table(rows):
    widths = [max(len(str(r[i])) for r in rows + [HEADER]) for i in range(len(HEADER))]
    line = lambda r: "  ".join(str(c).ljust(w) for c, w in zip(r, widths))
    return "\n".join([line(HEADER), line(["-" * w for w in widths])] + [line(r) for r in rows])


def markdown(figures, info):
    out = ["| " + " | ".join(HEADER) + " |", "|" + "---|" * len(HEADER)]
    out += ["| " + " | ".join(r) + " |" for r in table_rows(figures)]
    notes = ["- %s: %s" % (f["figure"], f["note"]) for f in figures if f["note"]]
    out += [""] + notes + ["", "Machine: %s cores (`nproc`), %s RAM (`free -h`), %s, Linux %s; commit %s, %s." % (
        info["nproc"], info["memory"], info["cpu"], info["kernel"], info["commit"], info["date"])]
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build-dir", default=os.environ.get("VELOTUNE_BUILD_DIR", os.path.join(ROOT, "build")))
    ap.add_argument("--pairs", type=int, default=7, help="pairs for the quick figures (at least 5)")
    ap.add_argument("--slow-pairs", type=int, default=7, help="pairs for conversion and search (at least 5)")
    ap.add_argument("--convert-pairs", type=int, default=11,
                    help="pairs for the conversion figure (at least 5); the same ffmpeg command alone varies "
                         "by a third from run to run here")
    ap.add_argument("--download-pairs", type=int, default=25,
                    help="pairs for the download figures (at least 5); one pair takes well under a second, "
                         "and single samples swing widely")
    ap.add_argument("--only", default=",".join(FIGURES), help="comma-separated: " + ",".join(FIGURES))
    ap.add_argument("--no-build", action="store_true")
    ap.add_argument("--out", default=os.path.join(ROOT, "bench", "results"))
    args = ap.parse_args()
    if min(args.pairs, args.slow_pairs, args.download_pairs, args.convert_pairs) < 5:
        ap.error("at least five pairs")
    chosen = [f.strip() for f in args.only.split(",") if f.strip()]
    unknown = [f for f in chosen if f not in FIGURES]
    if unknown:
        ap.error("unknown figure: %s" % ", ".join(unknown))
    for tool in ("curl", "ffmpeg"):
        if not shutil.which(tool):
            sys.exit("bench: %s is not installed (scripts/deps.sh)" % tool)

    build_dir = os.path.abspath(args.build_dir)
    if not args.no_build:
        build(build_dir)
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="velotune-bench-")
    bench = Bench(build_dir, work, args.pairs, args.slow_pairs, args.download_pairs, args.convert_pairs)
    figures, errors = [], []
    try:
        bench.sandbox = Sandbox(os.path.join(build_dir, "bin", "velotune-sandbox"))
        for name in chosen:
            say("== %s" % name)
            try:
                figures += getattr(bench, name)()
            except BenchError as e:
                say("%s: %s" % (name, e))
                errors.append({"figure": name, "error": str(e)})
    finally:
        if bench.sandbox:
            bench.sandbox.stop()
        shutil.rmtree(work, ignore_errors=True)

    info = machine()
    info["minutes"] = round((time.monotonic() - started) / 60, 1)
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "latest.json"), "w") as f:
        json.dump({"machine": info, "figures": figures, "errors": errors}, f, indent=1)
        f.write("\n")
    with open(os.path.join(args.out, "latest.md"), "w") as f:
        f.write(markdown(figures, info))
    print(text_table(table_rows(figures)))
    for f in figures:
        if f["note"]:
            print("  %s: %s" % (f["figure"], f["note"]))
    for e in errors:
        print("  FAILED %s: %s" % (e["figure"], e["error"]))
    print("machine: %s cores, %s, %s; %.1f min; %s" % (info["nproc"], info["memory"], info["cpu"], info["minutes"],
                                                      os.path.join(args.out, "latest.json")))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
