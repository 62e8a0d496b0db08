// Boot watchdog: runs at the start of every page load of the main window, before the page's own scripts.
// Reloads a page that never declares itself ready once, then shows a failure panel. Reporting must never
// become a new way for start-up to fail, so every report swallows whatever goes wrong.
(function () {
  if (window.__QUARN_BOOT__) return;

  var BOOT_TIMEOUT_MS = 12000;
  var RETRY_KEY = 'quarn.webview.boot-retried';
  // The same marker in the window's name, which also survives a reload: without it a page whose
  // session storage fails would reload for ever and never show the panel.
  var NAME_MARK = RETRY_KEY + '=1';
  var timer = null;

  function report(stage, detail) {
    try {
      var ipc = window.__QUARN_IPC__;
      if (!ipc || typeof ipc.invoke !== 'function') return;
      var kept = detail === undefined || detail === null || detail === '' ? null : detail;
      var pending = ipc.invoke('webview_boot_event', { stage: stage, detail: kept });
      if (pending && typeof pending.catch === 'function') pending.catch(function () {});
    } catch (e) {
      // nothing to do
    }
  }

  function storage() {
    try {
      return window.sessionStorage;
    } catch (e) {
      return null;
    }
  }

  function name_parts() {
    try {
      var name = String(window.name || '');
      return name === '' ? [] : name.split(' ');
    } catch (e) {
      return [];
    }
  }

  function set_name_parts(parts) {
    try {
      window.name = parts.join(' ');
    } catch (e) {
      // nothing to do
    }
  }

  function is_marked() {
    var marked = false;
    try {
      var s = storage();
      marked = !!s && s.getItem(RETRY_KEY) === '1';
    } catch (e) {
      marked = false;
    }
    return marked || name_parts().indexOf(NAME_MARK) >= 0;
  }

  function set_marker() {
    try {
      var s = storage();
      if (s) s.setItem(RETRY_KEY, '1');
    } catch (e) {
      // the window's name still holds it
    }
    var parts = name_parts();
    if (parts.indexOf(NAME_MARK) < 0) set_name_parts(parts.concat([NAME_MARK]));
  }

  function remove_marker() {
    try {
      var s = storage();
      if (s) s.removeItem(RETRY_KEY);
    } catch (e) {
      // nothing to do
    }
    var parts = name_parts();
    var kept = [];
    for (var i = 0; i < parts.length; i++) if (parts[i] !== NAME_MARK) kept.push(parts[i]);
    if (kept.length !== parts.length) set_name_parts(kept);
  }

  function is_ready() {
    return document.documentElement.dataset.quarnReady === '1';
  }

  function ready(kind) {
    if (kind !== 'login' && kind !== 'workspace') return;
    document.documentElement.dataset.quarnReady = '1';
    remove_marker();
    if (timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
    report('ui-ready', kind);
  }

  window.__QUARN_BOOT__ = { ready: ready, report: report };

  window.addEventListener('error', function (event) {
    var error = event && event.error;
    report('script-error', error && error.name ? error.name : 'Error');
  });
  window.addEventListener('unhandledrejection', function (event) {
    var reason = event ? event.reason : undefined;
    report('unhandled-rejection', reason && reason.name ? reason.name : typeof reason);
  });

  function show_panel() {
    if (is_ready()) return;
    var root = document.getElementById('root');
    if (!root) return;
    var zh = String(navigator.language || '').toLowerCase().indexOf('zh') === 0;
    var panel = document.createElement('main');
    panel.id = 'quarn-boot-status';
    panel.setAttribute('role', 'alert');
    panel.setAttribute('aria-live', 'assertive');
    panel.style.cssText =
      'position:fixed;inset:0;display:grid;place-items:center;padding:24px;color:CanvasText;' +
      'background:Canvas;color-scheme:light dark;font-family:system-ui,sans-serif';
    var box = document.createElement('div');
    box.style.cssText = 'display:grid;gap:12px;justify-items:center;text-align:center';
    var brand = document.createElement('div');
    brand.textContent = 'Quarn';
    brand.style.cssText = 'font-weight:700;font-size:22px';
    var message = document.createElement('div');
    message.textContent = zh ? 'Quarn 未能完成启动。' : 'Quarn could not finish starting.';
    message.style.cssText = 'color:GrayText';
    var button = document.createElement('button');
    button.type = 'button';
    button.textContent = zh ? '重新加载' : 'Reload';
    button.style.cssText =
      'min-height:36px;padding:8px 16px;border:1px solid ButtonBorder;border-radius:6px;' +
      'color:ButtonText;background:ButtonFace;cursor:pointer';
    button.addEventListener('click', function () {
      report('user-reload');
      remove_marker();
      window.location.reload();
    });
    box.appendChild(brand);
    box.appendChild(message);
    box.appendChild(button);
    panel.appendChild(box);
    root.replaceChildren(panel);
  }

  function on_timeout() {
    timer = null;
    if (is_ready()) return;
    if (!is_marked()) {
      set_marker();
      report('boot-reload');
      window.location.reload();
      return;
    }
    report('boot-timeout');
    show_panel();
  }

  function on_content_loaded() {
    report('dom-ready');
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(on_timeout, BOOT_TIMEOUT_MS);
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', on_content_loaded);
  } else {
    on_content_loaded();
  }

  report('script-injected');
})();
