/*
 * The server's operations, applied strictly in order: one row per op name in OPS. An op that
 * fails is logged and the next one runs; layout follows the whole batch (and precedes js ops,
 * which may read what the ops before them changed).
 */
(function (T) {
  'use strict';

  var global = globalThis;
  var S = T.state, core = T.core, el = T.core.el, F = T.format;

  var DEFAULT_THEME = 'uni_win10';

  function download(op) {
    var a = el('a', '', global.document.body);
    a.href = op.url;
    a.setAttribute('download', op.name || '');
    a.style.display = 'none';
    a.click();
    setTimeout(function () { a.remove(); }, 1000);
  }

  function setTheme(name) {
    var doc = global.document;
    var n = F.themeName(name, DEFAULT_THEME);
    var link = doc.getElementById('tv-theme');
    if (!link) {
      link = el('link', '', doc.head);
      link.id = 'tv-theme';
      link.rel = 'stylesheet';
    }
    link.onerror = function () {
      // An unknown theme falls back to the default one.
      if (n !== DEFAULT_THEME) setTheme(DEFAULT_THEME);
    };
    link.onload = function () {
      core.forgetThemeColors();
      T.controls.repaintText();
      S.layoutDirty = true;
      T.placement.schedule();
    };
    var href = '/x/client/themes/' + n + '.css';
    if (link.getAttribute('href') !== href) link.setAttribute('href', href);
    var root = doc.documentElement;
    Array.prototype.slice.call(root.classList).forEach(function (k) {
      if (k.indexOf('tv-theme-') === 0) root.classList.remove(k);
    });
    root.classList.add('tv-theme-' + n);
    S.theme = n;
  }

  function mask(op) {
    var c = op.id ? S.ctls[op.id] : null;
    var old = c ? c.maskEl : S.pageMask;
    if (old) core.hideMask(old);
    var m = core.makeMask(c ? c.el : global.document.body, op.text || '', !c);
    if (c) c.maskEl = m; else S.pageMask = m;
  }

  function unmask(op) {
    var c = op.id ? S.ctls[op.id] : null;
    if (c) { core.hideMask(c.maskEl); c.maskEl = null; } else { core.hideMask(S.pageMask); S.pageMask = null; }
  }

  // Nothing is sent after the session ended or the page left.
  function stopAll() {
    S.ended = true;
    S.queue = [];
    Object.keys(S.ctls).forEach(function (id) {
      var c = S.ctls[id];
      if (c.cls === 'timer') T.Kinds.timer.stop(c);
    });
  }

  function escapeHtml(s) {
    return String(s).replace(/[&<>"']/g, function (ch) {
      return { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[ch];
    });
  }

  // The document tags of a message page template; its content goes inside the client's frame.
  var PAGE_TAGS = /<!DOCTYPE[^>]*>|<\/?(html|head|body)\b[^>]*>/gi;

  // The end page: the server's message page as it is, inside the client's own frame with the
  // cause in plain words when the server knows it and a link back to the start address.
  function end(op) {
    var doc = global.document;
    stopAll();
    var head = ['<meta charset="utf-8">'];
    ['meta[name="viewport"]', 'link[rel="icon"]', 'link[rel="stylesheet"]'].forEach(function (q) {
      Array.prototype.forEach.call(doc.querySelectorAll(q), function (e) { head.push(e.outerHTML); });
    });
    var cause = op.cause ? '<p class="tv-ended-cause">' + escapeHtml(op.cause) + '</p>' : '';
    var html = '<!DOCTYPE html><html lang="zh-CN" class="' + escapeHtml(doc.documentElement.className) +
      '"><head>' + head.join('') + '<title>' + escapeHtml(doc.title) + '</title></head>' +
      '<body class="tv-ended-root"><main class="tv-ended"><div class="tv-ended-card">' +
      '<div class="tv-ended-message">' + String(op.html || '').replace(PAGE_TAGS, '') + '</div>' + cause +
      '<a class="tv-ended-again" href="' + escapeHtml(S.startUrl || '/') + '">' +
      escapeHtml(T.texts.get('reenter')) + '</a></div></main></body></html>';
    doc.open();
    doc.write(html);
    doc.close();
  }

  var OPS = {
    window: function (op) { T.windows.apply(op); },
    closeWindow: function (op) { T.windows.close(op); },
    create: function (op) { T.controls.create(op); },
    set: function (op) { T.controls.set(op); },
    destroy: function (op) { T.controls.remove(op); },
    js: function (op) {
      T.placement.flush(true);
      core.runJs(String(op.code || ''));
    },
    alert: function (op) { T.dialogs.alert(op); },
    upload: function (op) { T.dialogs.upload(op); },
    download: download,
    cookie: function (op) { global.document.cookie = F.cookieText(op); },
    theme: function (op) { setTheme(op.name); },
    mask: mask,
    unmask: unmask,
    end: end,
    redirect: function (op) {
      stopAll();
      global.location.href = op.url;
    }
  };

  function applyOne(op) {
    var name = op && op.op;
    if (typeof name === 'string' && Object.prototype.hasOwnProperty.call(OPS, name)) OPS[name](op);
    else console.warn('torvan: unknown op', op);
  }

  function apply(ops) {
    if (!Array.isArray(ops)) return;
    for (var i = 0; i < ops.length && !S.ended; i++) {
      try {
        applyOne(ops[i]);
      } catch (err) {
        console.error('torvan: op failed:', err, ops[i]);
      }
    }
    if (!S.ended) T.placement.flush(true);
  }

  T.ops = { apply: apply, setTheme: setTheme, DEFAULT_THEME: DEFAULT_THEME };
})(globalThis.Torvan = globalThis.Torvan || {});
