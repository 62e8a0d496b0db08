#!/usr/bin/env python3
"""Start-up benchmark of the desktop app beside a bare WebKitGTK program showing the same page.

Each round runs, one after the other (interleaved, so drift hits all alike):
  - the app signed in (tokens in the keyring), timed to its "ui-ready" stage;
  - the app signed out, timed to its "ui-ready" stage (the sign-in screen);
  - the minimal WebKitGTK program serving the same index.html from the same asset table, timed to the
    page's DOMContentLoaded.
For the app every start-up stage is timed as its line appears in the log (the log's own seconds are too
coarse, so this script keeps the clock). Prints the medians of each stage and the ratios:
launch -> DOMContentLoaded against the bare program, and ui-ready against the same launch's
DOMContentLoaded.

Runs beside other work: the script enters a network of its own (only loopback, so nothing leaves the
machine and no port is shared), a private D-Bus session with an unlocked keyring and a throw-away home
(tests/support/with-secret-service), and its own X server and window manager.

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

HERE = os.path.dirname(os.path.abspath(__file__))
WITH_SECRET_SERVICE = os.path.join(HERE, '..', 'tests', 'support', 'with-secret-service')
ISOLATED_MARK = 'QUARN_BENCH_ISOLATED'
SECRET_SERVICE = 'ai.quarn.app'

# The stages shown, in start-up order.
STAGES = ['window-build-started', 'window-built', 'page-load-finished', 'dom-ready', 'root-committed', 'ui-ready']


def isolate():
    """Re-runs this script in a network of its own under a private Secret Service; returns inside it."""
    if os.environ.get(ISOLATED_MARK) == '1':
        subprocess.run(['ip', 'link', 'set', 'lo', 'up'], check=True)
        if 'QUARN_TEST_SECRET_SERVICE_BUS' not in os.environ:
            sys.exit('webview_startup.py: no private Secret Service')
        return
    unshare = ['unshare', '--net'] + ([] if os.geteuid() == 0 else ['--map-root-user'])
    argv = unshare + ['--', WITH_SECRET_SERVICE, sys.executable, os.path.abspath(__file__)] + sys.argv[1:]
    os.execvpe(argv[0], argv, dict(os.environ, **{ISOLATED_MARK: '1'}))


def wait_for(condition, what, limit=60):
    deadline = time.monotonic() + limit
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError(what)
        time.sleep(0.05)


def start_display(scratch):
    """Xvfb on a free display it reports, and openbox on it with a throw-away home; returns the processes."""
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write_fd), '-screen', '0', '1280x800x24', '-nolisten', 'tcp',
                             '-noreset'], pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = os.read(read_fd, 16).decode().strip()
    os.close(read_fd)
    if not number.isdigit():
        raise RuntimeError('Xvfb reported no display number')
    display = ':' + number
    wm_home = os.path.join(scratch, 'openbox-home')
    os.makedirs(os.path.join(wm_home, '.config'))
    wm = subprocess.Popen(['openbox', '--sm-disable'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          env=dict(os.environ, DISPLAY=display, HOME=wm_home,
                                   XDG_CONFIG_HOME=os.path.join(wm_home, '.config'),
                                   XDG_CACHE_HOME=os.path.join(wm_home, '.cache')))

    def managed():
        out = subprocess.run(['xprop', '-root', '_NET_SUPPORTING_WM_CHECK'], env=dict(os.environ, DISPLAY=display),
                             capture_output=True, text=True).stdout
        return 'window id #' in out

    wait_for(managed, 'openbox did not manage ' + display)
    return display, [wm, xvfb]


def store_tokens():
    for account, value in (('access_token', 'bench-access'), ('refresh_token', 'bench-refresh')):
        subprocess.run(['secret-tool', 'store', '--label', SECRET_SERVICE + ': ' + account, 'service', SECRET_SERVICE,
                        'account', account], input=value, text=True, check=True)


def clear_tokens():
    for account in ('access_token', 'refresh_token'):
        subprocess.run(['secret-tool', 'clear', 'service', SECRET_SERVICE, 'account', account], check=True)


def fresh_home(env):
    root = tempfile.mkdtemp(prefix='quarn-startup-')
    home = os.path.join(root, 'home')
    os.makedirs(os.path.join(home, '.codex'))
    run = os.path.join(root, 'run')
    os.makedirs(run, mode=0o700)
    env = dict(env, HOME=home, CODEX_HOME=os.path.join(home, '.codex'), XDG_RUNTIME_DIR=run,
               XDG_CONFIG_HOME=os.path.join(home, '.config'), XDG_DATA_HOME=os.path.join(home, '.local/share'),
               XDG_CACHE_HOME=os.path.join(home, '.cache'), XDG_DATA_DIRS=os.path.join(root, 'no-apps'))
    # A fresh start opens the browser sign-in: with no applications in reach no real browser starts. The
    # settings schemas stay in reach: WebKit's network process ends at once without them.
    os.makedirs(os.path.join(env['XDG_DATA_DIRS'], 'glib-2.0'))
    os.symlink('/usr/share/glib-2.0/schemas', os.path.join(env['XDG_DATA_DIRS'], 'glib-2.0', 'schemas'))
    # Never let the benchmark turn on a login item: the first-run decision is taken already.
    os.makedirs(os.path.join(home, '.quarn'))
    with open(os.path.join(home, '.quarn', 'first_run_done'), 'w') as f:
        f.write('1')
    return root, env


def time_app(app, env):
    """Seconds from the launch to each stage's first line in the log, up to ui-ready."""
    root, env = fresh_home(env)
    log = os.path.join(env['CODEX_HOME'], 'quarn-webview-startup.jsonl')
    seen = {}
    start = time.monotonic()
    proc = subprocess.Popen([app], env=env, stdout=subprocess.DEVNULL,
                            stderr=None if 'QUARN_BENCH_VERBOSE' in os.environ else subprocess.DEVNULL)
    try:
        while time.monotonic() - start < 60:
            try:
                with open(log) as f:
                    lines = f.readlines()
            except FileNotFoundError:
                lines = []
            now = time.monotonic() - start
            for line in lines:
                try:
                    stage = json.loads(line).get('stage')
                except json.JSONDecodeError:
                    continue  # a line still being written
                seen.setdefault(stage, now)
            if 'ui-ready' in seen:
                return seen
            if proc.poll() is not None:
                raise RuntimeError(f'the app ended ({proc.returncode}) before ui-ready: {sorted(seen)}')
            time.sleep(0.0005)
        raise RuntimeError(f'the app never reported ui-ready: {sorted(seen)}')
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


def ms(seconds):
    return f'{seconds * 1000:7.1f}'


def print_stages(label, runs):
    print(f'{label}:')
    for stage in STAGES:
        values = [r[stage] for r in runs if stage in r]
        if values:
            print(f'  {stage:22} median {ms(statistics.median(values))} ms  (min {ms(min(values))}, '
                  f'max {ms(max(values))}, {len(values)} runs)')


def main():
    isolate()
    build = sys.argv[1] if len(sys.argv) > 1 else 'build'
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    app = os.path.join(build, 'src', 'quarn')
    minimal = os.path.join(build, 'benchmarks', 'webview_minimal_start')
    scratch = tempfile.mkdtemp(prefix='quarn-startup-display-')
    display, children = start_display(scratch)
    env = dict(os.environ, DISPLAY=display, WEBKIT_DISABLE_COMPOSITING_MODE='1')
    env.pop('WAYLAND_DISPLAY', None)
    signed_in, signed_out, minimal_times = [], [], []
    try:
        store_tokens()  # warms the file cache for all three
        time_app(app, env)
        time_minimal(minimal, env)
        for _ in range(runs):
            store_tokens()
            signed_in.append(time_app(app, env))
            clear_tokens()
            signed_out.append(time_app(app, env))
            minimal_times.append(time_minimal(minimal, env))
    finally:
        for child in children:
            child.terminate()
            child.wait()
        shutil.rmtree(scratch, ignore_errors=True)

    print(f'runs: {runs}, load average at the end: {" ".join(f"{x:.1f}" for x in os.getloadavg())}')
    print_stages('quarn signed in', signed_in)
    print_stages('quarn signed out', signed_out)
    m = statistics.median(minimal_times)
    print(f'minimal WebKitGTK: dom-ready median {ms(m)} ms  (min {ms(min(minimal_times))}, max {ms(max(minimal_times))})')
    for label, group in (('signed in', signed_in), ('signed out', signed_out)):
        dom = statistics.median(r['dom-ready'] for r in group)
        # Per launch, so a slow launch is compared with itself.
        ui = statistics.median(r['ui-ready'] / r['dom-ready'] for r in group)
        print(f'ratio {label}: dom-ready / minimal {dom / m:.2f}; ui-ready / the same launch\'s dom-ready {ui:.2f}')


if __name__ == '__main__':
    main()
