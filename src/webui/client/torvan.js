/*
 * TORVAN browser client, entry point: Torvan.boot, the global ajaxRequest of the server's
 * snippets, screen-size reports and the helpers tests and debugging use. It loads last, after
 * the other client files (the boot page lists them in order); jQuery comes before them all for
 * the snippets the server sends.
 */
(function (T) {
  'use strict';

  var global = globalThis;
  var S = T.state, num = T.format.num;

  function reportScreen(force) {
    var root = global.document.documentElement;
    var W = root.clientWidth, H = root.clientHeight;
    var key = W + 'x' + H;
    if (!force && key === S.lastScreen) return;
    S.lastScreen = key;
    T.transport.sendEvent('w0', null, '_screen', ['width=' + W, 'height=' + H], null);
  }

  function onResize() {
    if (S.ended) return;
    S.layoutDirty = true;
    T.placement.schedule();
    clearTimeout(S.resizeTimer);
    S.resizeTimer = setTimeout(function () { reportScreen(false); }, 200);
  }

  function boot(cfg) {
    cfg = cfg || {};
    S.s = cfg.s;
    S.startUrl = global.location.href;
    S.requestTimeout = num(cfg.requestTimeout, 0);
    T.texts.use(cfg.texts);
    T.ops.setTheme(cfg.theme || T.ops.DEFAULT_THEME);
    global.document.body.classList.add('tv-body-root');
    T.ops.apply(cfg.ops || []);
    global.addEventListener('resize', onResize);
    T.nav.start();
    reportScreen(true);
  }

  // The request function that the server's snippets call.
  function ajaxRequest(win, event, params /* , flag: kept in the browser */) {
    var id = win && typeof win === 'object' ? (win.id || (win.window && win.window.id)) : win;
    if (!id) id = 'w0';
    var p = Array.isArray(params) ? params.map(function (x) { return String(x); }) : [];
    T.transport.sendEvent(String(id), null, String(event), p, null);
  }

  global.ajaxRequest = ajaxRequest;
  T.boot = boot;
  T.ajaxRequest = ajaxRequest;
  // For tests and debugging: true when no request is queued or in flight.
  T.idle = function () { return !S.inFlight && S.queue.length === 0; };
  T.answered = function () { return S.sent; };
  T.ctl = function (id) { return S.ctls[id] || null; };
  T.byName = function (name) {
    for (var id in S.ctls) if (S.ctls[id].p.name === name) return S.ctls[id];
    return null;
  };
  T.layout = function () { S.layoutDirty = true; T.placement.flush(); };
  // Applies ops as if the server had answered them (debugging from the console).
  T.apply = T.ops.apply;
  T.theme = function () { return S.theme; };
  T.session = function () { return S.s; };
  T.ended = function () { return S.ended; };
})(globalThis.Torvan = globalThis.Torvan || {});
