/*
 * Windows: the main window fills the viewport; the others are dialogs centred over it with a
 * title bar and a close box, shown modally. `window[jsName].window` is each one's handle for
 * the server's snippets (MainForm.window, MyMessageDlg.window, …).
 */
(function (T) {
  'use strict';

  var global = globalThis;
  var S = T.state, core = T.core, el = T.core.el, num = T.format.num;

  function Win(id) {
    this.id = id;
    this.p = {};
    this.kids = [];
    this.handle = { id: id };
    this.el = null;
    this.body = null;
    this.main = false;
    this.refW = 0;
    this.refH = 0;
  }

  var WINDOW_PROPS = ['jsName', 'caption', 'width', 'height', 'color', 'visible', 'closable', 'modal'];

  function apply(op) {
    var w = S.wins[op.w];
    var isNew = !w;
    if (isNew) {
      w = new Win(op.w);
      S.wins[op.w] = w;
      S.winOrder.push(op.w);
      w.main = !!op.main;
      build(w);
    }
    for (var i = 0; i < WINDOW_PROPS.length; i++) {
      if (op[WINDOW_PROPS[i]] !== undefined) w.p[WINDOW_PROPS[i]] = op[WINDOW_PROPS[i]];
    }
    if (op.jsName) {
      var g = global[op.jsName];
      if (!g || (typeof g !== 'object' && typeof g !== 'function')) g = global[op.jsName] = {};
      g.window = w.handle;
    }
    paint(w, isNew, op);
    S.layoutDirty = true;
  }

  function build(w) {
    var doc = global.document;
    if (w.main) {
      w.el = el('div', 'tv-win tv-main', doc.body);
      w.el.id = w.id;
      w.body = el('div', 'tv-win-body', w.el);
      return;
    }
    w.back = el('div', 'tv-modal-back', doc.body);
    w.el = el('div', 'tv-win tv-dialog', doc.body);
    w.el.id = w.id;
    w.el.setAttribute('role', 'dialog');
    w.el.setAttribute('aria-modal', 'true');
    var bar = el('div', 'tv-win-title', w.el);
    w.titleEl = el('span', 'tv-win-caption', bar);
    w.titleEl.id = w.id + '-caption';
    w.el.setAttribute('aria-labelledby', w.titleEl.id);
    w.closeEl = el('button', 'tv-win-close', bar);
    w.closeEl.type = 'button';
    w.closeEl.title = T.texts.get('close');
    w.closeEl.setAttribute('aria-label', T.texts.get('close'));
    w.closeEl.textContent = '\u00d7';
    w.closeEl.addEventListener('click', function () {
      if (S.ended) return;
      hide(w);
      T.transport.sendEvent(w.id, null, 'close', []);
    });
    w.body = el('div', 'tv-win-body', w.el);
  }

  function paint(w, isNew, op) {
    var p = w.p;
    core.contrastText(w.body, p.color);
    if (w.main) {
      w.body.style.backgroundColor = p.color || '';
      if (op.width !== undefined || op.height !== undefined || isNew) {
        w.refW = num(p.width, 0) || global.innerWidth;
        w.refH = num(p.height, 0) || global.innerHeight;
      }
      w.el.style.display = p.visible === false ? 'none' : '';
      if (p.caption && !global.document.title) global.document.title = p.caption;
      return;
    }
    w.titleEl.textContent = p.caption || '';
    if (op.width !== undefined || op.height !== undefined) w.refW = 0;
    w.closeEl.style.display = p.closable === false ? 'none' : '';
    w.body.style.backgroundColor = p.color || '';
    if (op.visible === true || (isNew && p.visible !== false)) {
      show(w);
    } else if (op.visible === false || (isNew && p.visible === false)) {
      hide(w);
    }
  }

  function show(w) {
    if (w.main) { w.el.style.display = ''; return; }
    S.z += 2;
    w.back.style.zIndex = S.z - 1;
    w.el.style.zIndex = S.z;
    w.back.style.display = w.p.modal === false ? 'none' : 'block';
    w.el.style.display = 'flex';
    w.shown = true;
    S.layoutDirty = true;
  }

  function hide(w) {
    if (w.main) { w.el.style.display = 'none'; return; }
    w.el.style.display = 'none';
    w.back.style.display = 'none';
    w.shown = false;
  }

  function close(op) {
    var w = S.wins[op.w];
    if (w) hide(w);
  }

  // Outer size of a dialog: its design size, shrunk to fit a small screen.
  function place(w) {
    var root = global.document.documentElement;
    var vw = root.clientWidth, vh = root.clientHeight;
    // The server's size is the client area; the title bar and borders come on top of it.
    var chromeW = w.el.offsetWidth - w.body.clientWidth;
    var chromeH = w.el.offsetHeight - w.body.clientHeight;
    var W = Math.min(num(w.p.width, 320) + chromeW, vw - 12);
    var H = Math.min(num(w.p.height, 200) + chromeH, vh - 12);
    w.el.style.width = W + 'px';
    w.el.style.height = H + 'px';
    w.el.style.left = Math.max(6, Math.round((vw - W) / 2)) + 'px';
    w.el.style.top = Math.max(6, Math.round((vh - H) / 2)) + 'px';
    if (!w.refW) {
      w.refW = num(w.p.width, 320);
      w.refH = num(w.p.height, 200);
    }
  }

  T.windows = { apply: apply, close: close, show: show, hide: hide, place: place };
})(globalThis.Torvan = globalThis.Torvan || {});
