/*
 * The client's session state and the small DOM helpers every other part uses. Nothing here
 * touches the page while loading, so node can load it for the tests of the parts built on it.
 */
(function (T) {
  'use strict';

  var global = globalThis;

  // Session-wide state of the client.
  var S = {
    s: null,            // session id
    startUrl: '',       // the address the session started from ("重新进入" on the end page)
    requestTimeout: 0,  // ms after which an unanswered request is given up; 0: never
    wins: {},           // window id -> Win
    winOrder: [],       // window ids in creation order
    ctls: {},           // client id -> Ctl
    dirty: {},          // client id -> {prop: value} changed by the user since the last request
    queue: [],          // requests waiting to be sent
    inFlight: null,     // the request being sent
    held: false,        // a request that timed out waits at the queue's head for the user's retry
    ended: false,
    layoutDirty: false,
    afterRender: [],    // afterrender client handlers to run after the next layout
    alerts: [],         // alert boxes waiting to be shown
    alertBox: null,     // the alert box shown
    alertShown: null,   // its text
    pageMask: null,     // the mask op's mask over the whole page
    theme: '',
    z: 100,             // z-index of the topmost modal window
    resizeTimer: 0,
    lastScreen: '',
    sent: 0             // number of requests answered (for tests)
  };

  function el(tag, cls, parent) {
    var e = global.document.createElement(tag);
    if (cls) e.className = cls;
    if (parent) parent.appendChild(e);
    return e;
  }

  function has(list, name) {
    return Array.isArray(list) && list.indexOf(name) >= 0;
  }

  function setText(e, text) {
    var t = text === null || text === undefined ? '' : String(text);
    if (e.textContent !== t) e.textContent = t;
  }

  function setInputValue(inp, v) {
    var t = v === null || v === undefined ? '' : String(v);
    if (inp.value !== t) inp.value = t;
  }

  // A background chosen by the application keeps default text readable whatever the theme.
  function contrastText(e, bg) {
    var tc = T.format.textColors(bg);
    if (!tc) {
      e.style.removeProperty('--tv-fg');
      e.style.removeProperty('--tv-fg-muted');
      return;
    }
    e.style.setProperty('--tv-fg', tc.fg);
    e.style.setProperty('--tv-fg-muted', tc.muted);
  }

  // A colour variable of the theme in effect ("#rrggbb" as the theme files write them).
  var themeColors = { theme: null, values: {} };
  function themeColor(name) {
    if (themeColors.theme !== S.theme) themeColors = { theme: S.theme, values: {} };
    if (!(name in themeColors.values)) {
      var v = global.getComputedStyle(global.document.documentElement).getPropertyValue(name);
      themeColors.values[name] = String(v || '').trim().toLowerCase();
    }
    return themeColors.values[name];
  }

  // A theme's stylesheet has loaded: its variables are read again.
  function forgetThemeColors() {
    themeColors = { theme: null, values: {} };
  }

  // A value the user changed: reported with the next request.
  function markDirty(c, prop, value) {
    var d = S.dirty[c.id] || (S.dirty[c.id] = {});
    d[prop] = value;
    c.p[prop] = value;
  }

  function takeDirty() {
    var d = S.dirty;
    S.dirty = {};
    return d;
  }

  // Puts back the values a request carried that did not arrive; what the user changed since wins.
  function restoreDirty(sent) {
    if (!sent) return;
    Object.keys(sent).forEach(function (id) {
      var d = S.dirty[id] || (S.dirty[id] = {});
      Object.keys(sent[id]).forEach(function (prop) {
        if (!Object.prototype.hasOwnProperty.call(d, prop)) d[prop] = sent[id][prop];
      });
    });
  }

  // Compiles a browser-side handler text ("function(sender){…}") once.
  function compileHandler(text) {
    if (typeof text !== 'string' || !text.trim()) return null;
    try {
      var f = (0, eval)('(' + text + ')'); // eslint-disable-line no-eval
      return typeof f === 'function' ? f : null;
    } catch (err) {
      console.error('torvan: client event does not compile:', err, text);
      return null;
    }
  }

  function runJs(code) {
    try {
      (new Function(code))(); // eslint-disable-line no-new-func
    } catch (err) {
      console.error('torvan: js op failed:', err, code);
    }
  }

  function makeMask(host, text, fixed) {
    var m = el('div', 'tv-mask' + (fixed ? ' tv-mask-fixed' : ''), host);
    if (text) {
      var box = el('div', 'tv-mask-box', m);
      el('span', 'tv-spinner', box);
      var t = el('span', 'tv-mask-text', box);
      t.textContent = text;
    }
    return m;
  }

  function hideMask(m) {
    if (m && m.parentNode) m.parentNode.removeChild(m);
  }

  T.state = S;
  T.core = {
    el: el, has: has, setText: setText, setInputValue: setInputValue, contrastText: contrastText,
    themeColor: themeColor, forgetThemeColors: forgetThemeColors,
    markDirty: markDirty, takeDirty: takeDirty, restoreDirty: restoreDirty,
    compileHandler: compileHandler, runJs: runJs, makeMask: makeMask, hideMask: hideMask
  };
})(globalThis.Torvan = globalThis.Torvan || {});
