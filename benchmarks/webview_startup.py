#!/usr/bin/env python3
"""Start-up benchmark of the desktop app: time from process start to the page's DOMContentLoaded.

Runs the built app and a minimal WebKitGTK program serving the same index.html from the same asset
table, each N times under its own headless X server and D-Bus session, and prints both medians and
their ratio. The app's moment is its "dom-ready" start-up stage appearing in the log (the log's own
seconds are too coarse, so this script keeps the clock); the minimal program prints "dom-ready".

usage: webview_startup.py BUILD_DIR [RUNS]
"""
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time


def start_display():
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write_fd), '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
                            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = os.read(read_fd, 16).decode().strip()
    os.close(read_fd)
    bus = subprocess.run(['dbus-launch', '--sh-syntax'], capture_output=True, text=True, check=True).stdout
    env = dict(os.environ, DISPLAY=':' + number, WEBKIT_DISABLE_COMPOSITING_MODE='1')
    for part in bus.split(';'):
        part = part.strip()
        if part.startswith('DBUS_SESSION_BUS_ADDRESS='):
            env['DBUS_SESSION_BUS_ADDRESS'] = part.split('=', 1)[1].strip("'")
        if part.startswith('DBUS_SESSION_BUS_PID='):
            env['QUARN_BENCH_DBUS_PID'] = part.split('=', 1)[1]
    return xvfb, env


def fresh_home(env):
    root = tempfile.mkdtemp(prefix='quarn-startup-')
    home = os.path.join(root, 'home')
    os.makedirs(os.path.join(home, '.codex'))
    run = os.path.join(root, 'run')
    os.makedirs(run, mode=0o700)
    env = dict(env, HOME=home, CODEX_HOME=os.path.join(home, '.codex'), XDG_RUNTIME_DIR=run,
               XDG_CONFIG_HOME=os.path.join(home, '.config'), XDG_DATA_HOME=os.path.join(home, '.local/share'),
               XDG_CACHE_HOME=os.path.join(home, '.cache'), XDG_DATA_DIRS=os.path.join(root, 'no-apps'))
    # A fresh start opens the browser sign-in: with no applications in reach no real browser starts.
    os.makedirs(env['XDG_DATA_DIRS'])
    # Never let the benchmark turn on a login item: the first-run decision is taken already.
    os.makedirs(os.path.join(home, '.quarn'))
    with open(os.path.join(home, '.quarn', 'first_run_done'), 'w') as f:
        f.write('1')
    return root, env


def time_app(app, env):
    root, env = fresh_home(env)
    log = os.path.join(env['CODEX_HOME'], 'quarn-webview-startup.jsonl')
    start = time.monotonic()
    proc = subprocess.Popen([app], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL if "QUARN_BENCH_VERBOSE" not in os.environ else None)
    try:
        while time.monotonic() - start < 60:
            try:
                with open(log) as f:
                    if any(json.loads(line).get('stage') == 'dom-ready' for line in f if line.strip()):
                        return time.monotonic() - start
            except (FileNotFoundError, json.JSONDecodeError):
                pass
            time.sleep(0.0005)
        raise RuntimeError('the app never reported dom-ready')
    finally:
        proc.send_signal(signal.SIGTERM)
        proc.wait()
        shutil.rmtree(root, ignore_errors=True)


def time_minimal(program, env):
    root, env = fresh_home(env)
    start = time.monotonic()
    proc = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        line = proc.stdout.readline()
        elapsed = time.monotonic() - start
        if line.strip() != 'dom-ready':
            raise RuntimeError('the minimal program never reported dom-ready')
        return elapsed
    finally:
        proc.kill()
        proc.wait()
        shutil.rmtree(root, ignore_errors=True)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else 'build'
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    app = os.path.join(build, 'src', 'quarn')
    minimal = os.path.join(build, 'benchmarks', 'webview_minimal_start')
    xvfb, env = start_display()
    try:
        time_app(app, env)  # warm the file cache for both
        time_minimal(minimal, env)
        app_times, minimal_times = [], []
        for _ in range(runs):  # interleaved, so drift hits both alike
            app_times.append(time_app(app, env))
            minimal_times.append(time_minimal(minimal, env))
    finally:
        if 'QUARN_BENCH_DBUS_PID' in env:
            os.kill(int(env['QUARN_BENCH_DBUS_PID']), signal.SIGTERM)
        xvfb.terminate()
        xvfb.wait()
    a, m = statistics.median(app_times), statistics.median(minimal_times)
    print(f'runs: {runs}')
    print(f'quarn:   median {a * 1000:.1f} ms (min {min(app_times) * 1000:.1f}, max {max(app_times) * 1000:.1f})')
    print(f'minimal: median {m * 1000:.1f} ms (min {min(minimal_times) * 1000:.1f}, max {max(minimal_times) * 1000:.1f})')
    print(f'ratio:   {a / m:.2f}')


if __name__ == '__main__':
    main()
