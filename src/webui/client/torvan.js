/*
 * TORVAN browser client: mirrors the server-side controls of a session as DOM elements,
 * reports user input and events to the server and applies the operations it answers.
 * Plain JavaScript (ES2017), no framework; jQuery is loaded before this file for the snippets
 * the server sends.
 */
(function (global) {
  'use strict';

  var doc = global.document;

  // Texts the client shows by itself.
  var TXT = {
    ok: '确定',
    cancel: '取消',
    close: '关闭',
    alertTitle: '提示',
    choose: '选择文件…',
    upload: '上传文件',
    noFile: '未选择文件',
    netError: '无法连接服务器，请检查网络后重试。',
    serverError: '服务器错误',
    loading: '正在加载…',
    pageOf: function (p, n) { return '第 ' + p + ' / ' + n + ' 页'; },
    rowsOf: function (a, b, n) { return n ? ('显示 ' + a + ' - ' + b + ' 条，共 ' + n + ' 条') : '没有数据'; }
  };

  var DEFAULT_THEME = 'uni_win10';

  // Session-wide state of the client.
  var S = {
    s: null,
    wins: {},          // window id -> Win
    winOrder: [],      // window ids in creation order
    ctls: {},          // client id -> Ctl
    dirty: {},         // client id -> {prop: value} changed by the user since the last request
    queue: [],         // requests waiting to be sent
    inFlight: null,    // the request being sent
    ended: false,
    layoutDirty: false,
    afterRender: [],   // afterrender client handlers to run after the next layout
    alerts: [],        // alert ops waiting to be shown
    alertBox: null,
    z: 100,            // z-index of the topmost modal window
    resizeTimer: 0,
    lastScreen: '',
    sent: 0            // number of requests answered (for tests)
  };

  // ---------------------------------------------------------------------------------------------
  // Small helpers

  function el(tag, cls, parent) {
    var e = doc.createElement(tag);
    if (cls) e.className = cls;
    if (parent) parent.appendChild(e);
    return e;
  }

  function num(v, d) {
    var n = Number(v);
    return (v === null || v === undefined || v === '' || isNaN(n)) ? d : n;
  }

  function has(list, name) {
    return Array.isArray(list) && list.indexOf(name) >= 0;
  }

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

  var FONT_STACK = '"Microsoft YaHei", "Noto Sans CJK SC", "Noto Sans SC", "PingFang SC", "Source Han Sans SC", sans-serif';

  function fontFamily(name) {
    if (!name) return '';
    return '"' + String(name).replace(/["\\]/g, '') + '", ' + FONT_STACK;
  }

  // Relative luminance of a "#rrggbb" colour, or -1 when it is not one.
  function luminance(css) {
    var m = /^#([0-9a-f]{6})$/i.exec(String(css || ''));
    if (!m) return -1;
    var n = parseInt(m[1], 16);
    var ch = [(n >> 16) & 255, (n >> 8) & 255, n & 255].map(function (v) {
      v /= 255;
      return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.045) / 1.055, 2.4);
    });
    return 0.2126 * ch[0] + 0.7152 * ch[1] + 0.0722 * ch[2];
  }

  // A background chosen by the application keeps default text readable whatever the theme:
  // text inside it defaults to dark on light colours and light on dark ones.
  function contrastText(e, bg) {
    var l = luminance(bg);
    if (l < 0) {
      e.style.removeProperty('--tv-fg');
      e.style.removeProperty('--tv-fg-muted');
      return;
    }
    var light = l > 0.35;
    e.style.setProperty('--tv-fg', light ? '#1f1f1f' : '#f2f2f2');
    e.style.setProperty('--tv-fg-muted', light ? '#6b6b6b' : '#bdbdbd');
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

  // ---------------------------------------------------------------------------------------------
  // Requests: exactly one in flight, the rest queue in order.

  function enqueue(req) {
    if (S.ended) return;
    S.queue.push(req);
    pump();
  }

  function sendEvent(w, c, e, p, maskCtl) {
    enqueue({ kind: 'event', w: w, c: c, e: e, p: p || [], mask: maskCtl || null });
  }

  // Sends a control event when the server listens for it; runs a browser-side handler first.
  function fire(c, e, p, domEvent) {
    if (c.p.enabled === false) return;
    runClientEvent(c, e, domEvent);
    if (has(c.p.events, e)) sendEvent(c.win.id, c.id, e, p, requestMask(c));
  }

  function runClientEvent(c, e, domEvent) {
    var ce = c.handlers && c.handlers[e];
    if (!ce) return;
    try {
      ce.call(c.sender, c.sender, domEvent || {});
    } catch (err) {
      console.error('torvan: client event ' + e + ' of ' + c.id + ' failed:', err);
    }
  }

  function pump() {
    if (S.inFlight || S.ended || !S.queue.length) return;
    var req = S.queue.shift();
    S.inFlight = req;
    var mask = null;
    if (req.mask) mask = showRequestMask(req.mask);
    var p;
    if (req.kind === 'upload') {
      var fd = new FormData();
      fd.append('file', req.file, req.file.name);
      fd.append('v', JSON.stringify(takeDirty()));
      p = fetch('/x/upload?s=' + encodeURIComponent(S.s) + '&c=' + encodeURIComponent(req.c), {
        method: 'POST', body: fd, credentials: 'same-origin'
      });
    } else {
      var body = { s: S.s, w: req.w, c: req.c, e: req.e, p: req.p, v: takeDirty() };
      p = fetch('/x/event', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(body),
        credentials: 'same-origin'
      });
    }
    p.then(function (res) {
      return res.text().then(function (text) {
        var data = null;
        try { data = text ? JSON.parse(text) : null; } catch (err) { data = null; }
        if (!data || !Array.isArray(data.ops)) {
          if (res.ok) return [];
          return [{ op: 'alert', title: TXT.serverError, text: TXT.serverError + ' (HTTP ' + res.status + ')' }];
        }
        return data.ops;
      });
    }).catch(function () {
      // No answer or a broken one: tell the user and keep the queue moving.
      return [{ op: 'alert', title: TXT.alertTitle, text: TXT.netError, coalesce: true }];
    }).then(function (ops) {
      if (mask) hideMask(mask);
      S.inFlight = null;
      S.sent++;
      applyOps(ops);
      pump();
    });
  }

  // ---------------------------------------------------------------------------------------------
  // Masks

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

  // What a request started by control c covers while it runs: the control's screen mask covers
  // its window; a grid's loading text covers the grid.
  function requestMask(c) {
    var m = c.p.mask;
    if (m) {
      var w = c.win;
      return { host: w.main ? doc.body : w.el, fixed: w.main, text: m.showMessage ? (m.text || TXT.loading) : '' };
    }
    if (c.cls === 'grid' && c.p.loadMask) return { host: c.el, fixed: false, text: String(c.p.loadMask) };
    return null;
  }

  function showRequestMask(m) {
    return makeMask(m.host, m.text, m.fixed);
  }

  function hideMask(m) {
    if (m && m.parentNode) m.parentNode.removeChild(m);
  }

  // ---------------------------------------------------------------------------------------------
  // Windows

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

  function applyWindow(op) {
    var w = S.wins[op.w];
    var isNew = !w;
    if (isNew) {
      w = new Win(op.w);
      S.wins[op.w] = w;
      S.winOrder.push(op.w);
      w.main = !!op.main;
      buildWindow(w);
    }
    var keys = ['jsName', 'caption', 'width', 'height', 'color', 'visible', 'closable', 'modal'];
    for (var i = 0; i < keys.length; i++) {
      if (op[keys[i]] !== undefined) w.p[keys[i]] = op[keys[i]];
    }
    if (op.jsName) {
      var g = global[op.jsName];
      if (!g || (typeof g !== 'object' && typeof g !== 'function')) g = global[op.jsName] = {};
      g.window = w.handle;
    }
    paintWindow(w, isNew, op);
    S.layoutDirty = true;
  }

  function buildWindow(w) {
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
    var bar = el('div', 'tv-win-title', w.el);
    w.titleEl = el('span', 'tv-win-caption', bar);
    w.closeEl = el('button', 'tv-win-close', bar);
    w.closeEl.type = 'button';
    w.closeEl.title = TXT.close;
    w.closeEl.setAttribute('aria-label', TXT.close);
    w.closeEl.textContent = '\u00d7';
    w.closeEl.addEventListener('click', function () {
      if (S.ended) return;
      hideWindow(w);
      sendEvent(w.id, null, 'close', []);
    });
    w.body = el('div', 'tv-win-body', w.el);
  }

  function paintWindow(w, isNew, op) {
    var p = w.p;
    contrastText(w.body, p.color);
    if (w.main) {
      w.body.style.backgroundColor = p.color || '';
      if (op.width !== undefined || op.height !== undefined || isNew) {
        w.refW = num(p.width, 0) || global.innerWidth;
        w.refH = num(p.height, 0) || global.innerHeight;
      }
      w.el.style.display = p.visible === false ? 'none' : '';
      if (p.caption && !doc.title) doc.title = p.caption;
      return;
    }
    w.titleEl.textContent = p.caption || '';
    if (op.width !== undefined || op.height !== undefined) w.refW = 0;
    w.closeEl.style.display = p.closable === false ? 'none' : '';
    w.body.style.backgroundColor = p.color || '';
    if (op.visible === true || (isNew && p.visible !== false)) {
      showWindow(w);
    } else if (op.visible === false || (isNew && p.visible === false)) {
      hideWindow(w);
    }
  }

  function showWindow(w) {
    if (w.main) { w.el.style.display = ''; return; }
    S.z += 2;
    w.back.style.zIndex = S.z - 1;
    w.el.style.zIndex = S.z;
    w.back.style.display = w.p.modal === false ? 'none' : 'block';
    w.el.style.display = 'flex';
    w.shown = true;
    S.layoutDirty = true;
  }

  function hideWindow(w) {
    if (w.main) { w.el.style.display = 'none'; return; }
    w.el.style.display = 'none';
    w.back.style.display = 'none';
    w.shown = false;
  }

  // Outer size of a dialog: its design size, shrunk to fit a small screen.
  function placeDialog(w) {
    var vw = doc.documentElement.clientWidth, vh = doc.documentElement.clientHeight;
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

  // ---------------------------------------------------------------------------------------------
  // Controls

  function Ctl(id, cls, w) {
    this.id = id;
    this.cls = cls;
    this.win = w;
    this.parent = null;   // parent Ctl or null (window client area)
    this.p = { visible: true, enabled: true };
    this.kids = [];
    this.el = null;       // outer element, id = client id
    this.body = null;     // where children go (containers only)
    this.handlers = {};
    this.bound = {};
    this.sender = { id: id, el: null };
    this.snap = true;     // anchor margins need to be taken from the server geometry
    this.mR = 0;
    this.mB = 0;
    this.cx = 0;
    this.cy = 0;
  }

  function attach(c, w, parentId) {
    var owner = parentId ? S.ctls[parentId] : null;
    var oldOwner = c.parent || (c.win && c.attached ? c.win : null);
    if (oldOwner) {
      var i = oldOwner.kids.indexOf(c);
      if (i >= 0) oldOwner.kids.splice(i, 1);
    }
    c.win = w;
    c.parent = owner || null;
    var o = owner || w;
    o.kids.push(c);
    (o.body || w.body).appendChild(c.el);
    c.attached = true;
    c.snap = true;
    if (owner && owner.cls === 'pagecontrol') Kinds.pagecontrol.tabs(owner);
  }

  function createCtl(op) {
    if (S.ctls[op.id]) destroyCtl(S.ctls[op.id]);
    var w = S.wins[op.w] || S.wins[S.winOrder[0]];
    if (!w) return;
    var kind = Kinds[op.cls] || Kinds.simplepanel;
    var c = new Ctl(op.id, op.cls, w);
    S.ctls[op.id] = c;
    kind.build(c);
    c.el.id = c.id;
    c.el.classList.add('tv-ctl', 'tv-' + op.cls);
    c.sender.el = c.el;
    attach(c, w, op.parent);
    setProps(c, op.p || {}, true);
    if (c.handlers.afterrender || c.handlers.render) S.afterRender.push(c);
  }

  function destroyCtl(c) {
    for (var i = c.kids.length - 1; i >= 0; i--) destroyCtl(c.kids[i]);
    var kind = Kinds[c.cls];
    if (kind && kind.destroy) kind.destroy(c);
    var o = c.parent || c.win;
    var j = o.kids.indexOf(c);
    if (j >= 0) o.kids.splice(j, 1);
    if (c.el.parentNode) c.el.parentNode.removeChild(c.el);
    if (c.maskEl) hideMask(c.maskEl);
    delete S.ctls[c.id];
    delete S.dirty[c.id];
    if (c.parent && c.parent.cls === 'pagecontrol') Kinds.pagecontrol.tabs(c.parent);
    S.layoutDirty = true;
  }

  var GEOMETRY = { left: 1, top: 1, width: 1, height: 1, anchors: 1, align: 1, visible: 1 };
  var COMMON = { css: 1, cls: 1, font: 1, color: 1, hint: 1, cursor: 1, enabled: 1, visible: 1 };

  function setProps(c, p, isNew) {
    var k, common = isNew, geo = isNew;
    var d = S.dirty[c.id];
    for (k in p) {
      if (!Object.prototype.hasOwnProperty.call(p, k)) continue;
      c.p[k] = p[k];
      // What the server sets replaces what the user typed but has not sent yet.
      if (d) delete d[k];
      if (COMMON[k]) common = true;
      if (GEOMETRY[k]) geo = true;
    }
    if (!isNew && (p.parent !== undefined || p.w !== undefined)) {
      var w = S.wins[p.w !== undefined ? p.w : c.win.id] || c.win;
      attach(c, w, p.parent !== undefined ? p.parent : (c.parent && c.parent.id));
    }
    if (p.clientEvents !== undefined) bindClientEvents(c);
    if (common) paintCommon(c);
    var kind = Kinds[c.cls] || Kinds.simplepanel;
    // New inline CSS wipes the class's own inline styling, so that is redone in full.
    kind.update(c, !isNew && p.css !== undefined ? c.p : p, isNew);
    if (geo) {
      c.snap = true;
      S.layoutDirty = true;
    }
    if (p.events !== undefined || p.clientEvents !== undefined || isNew) {
      var clickable = has(c.p.events, 'click') || !!c.handlers.click;
      c.el.classList.toggle('tv-clickable', clickable);
    }
  }

  function paintCommon(c) {
    var p = c.p, s = c.el.style;
    // Extra inline CSS comes first so that geometry and the class's own styling win.
    if (c.cssApplied !== p.css) {
      s.cssText = p.css || '';
      c.cssApplied = p.css;
      c.snap = true;
      S.layoutDirty = true;
    }
    if (c.extraCls) c.extraCls.forEach(function (x) { c.el.classList.remove(x); });
    c.extraCls = String(p.cls || '').split(/\s+/).filter(Boolean);
    c.extraCls.forEach(function (x) { c.el.classList.add(x); });
    var f = p.font;
    var fs = c.fontEl ? c.fontEl.style : s;
    if (f && typeof f === 'object') {
      fs.fontFamily = fontFamily(f.name);
      fs.fontSize = f.size ? f.size + 'pt' : '';
      fs.color = f.color || '';
      fs.fontWeight = f.bold ? 'bold' : '';
      fs.fontStyle = f.italic ? 'italic' : '';
      var deco = [];
      if (f.underline) deco.push('underline');
      if (f.strike) deco.push('line-through');
      fs.textDecoration = deco.join(' ');
    } else {
      fs.fontFamily = fs.fontSize = fs.color = fs.fontWeight = fs.fontStyle = fs.textDecoration = '';
    }
    var bgEl = c.bgEl || c.el;
    bgEl.style.backgroundColor = p.color || '';
    if (!c.input) contrastText(bgEl, p.color);
    if (p.hint) c.el.title = p.hint; else c.el.removeAttribute('title');
    s.cursor = p.cursor || '';
    var disabled = p.enabled === false;
    c.el.classList.toggle('tv-disabled', disabled);
    if (c.inputs) c.inputs.forEach(function (i) { i.disabled = disabled; });
    c.el.style.display = p.visible === false ? 'none' : '';
  }

  // Browser-side handlers: afterrender runs once after layout, timer runs on ticks, every other
  // name is a DOM event of the control's element.
  function bindClientEvents(c) {
    var ce = c.p.clientEvents || {};
    var name;
    c.handlers = {};
    for (name in ce) {
      if (!Object.prototype.hasOwnProperty.call(ce, name)) continue;
      var f = compileHandler(ce[name]);
      if (f) c.handlers[name] = f;
    }
    var serverSent = { click: 1, dblclick: 1, change: 1, select: 1, enter: 1, timer: 1,
      afterrender: 1, render: 1, tabchange: 1, rowclick: 1, rowdblclick: 1, pagechange: 1 };
    for (name in c.handlers) {
      if (serverSent[name] || c.bound[name]) continue;
      c.bound[name] = true;
      (function (n) {
        var target = c.input || c.el;
        target.addEventListener(n, function (ev) { runClientEvent(c, n, ev); });
      })(name);
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Layout: absolute pixels from the server, then anchors and docking against the real size.

  function layoutAll() {
    S.layoutDirty = false;
    for (var i = 0; i < S.winOrder.length; i++) {
      var w = S.wins[S.winOrder[i]];
      if (!w) continue;
      if (!w.main) {
        if (!w.shown) continue;
        placeDialog(w);
      }
      layoutKids(w.kids, w.body.clientWidth, w.body.clientHeight, w.refW, w.refH);
    }
    var list = S.afterRender;
    S.afterRender = [];
    for (var j = 0; j < list.length; j++) {
      var c = list[j];
      if (!S.ctls[c.id]) continue;
      runClientEvent(c, 'afterrender');
      runClientEvent(c, 'render');
    }
  }

  function flushLayout() {
    if (S.layoutDirty) layoutAll();
  }

  function layoutKids(kids, cw, ch, refW, refH) {
    var rect = { l: 0, t: 0, r: cw, b: ch };
    var i, c, order = ['top', 'bottom', 'left', 'right', 'client'];
    // Docked controls first, group by group, each group in creation order.
    for (var g = 0; g < order.length; g++) {
      for (i = 0; i < kids.length; i++) {
        c = kids[i];
        if (c.p.visible === false || c.cls === 'timer' || c.cls === 'tabsheet') continue;
        if ((c.p.align || 'none') !== order[g]) continue;
        dock(c, rect);
      }
    }
    for (i = 0; i < kids.length; i++) {
      c = kids[i];
      if (c.cls === 'timer' || c.p.visible === false) continue;
      if (c.cls === 'tabsheet') continue; // placed by its page control
      if (c.p.align && c.p.align !== 'none') continue;
      anchor(c, cw, ch, refW, refH);
    }
  }

  function dock(c, r) {
    var w = num(c.p.width, 0), h = num(c.p.height, 0);
    var x, y, W, H;
    switch (c.p.align) {
      case 'top': x = r.l; y = r.t; W = r.r - r.l; H = h; r.t += h; break;
      case 'bottom': x = r.l; y = r.b - h; W = r.r - r.l; H = h; r.b -= h; break;
      case 'left': x = r.l; y = r.t; W = w; H = r.b - r.t; r.l += w; break;
      case 'right': x = r.r - w; y = r.t; W = w; H = r.b - r.t; r.r -= w; break;
      default: x = r.l; y = r.t; W = r.r - r.l; H = r.b - r.t; break;
    }
    place(c, x, y, Math.max(0, W), Math.max(0, H));
  }

  function anchor(c, cw, ch, refW, refH) {
    var p = c.p;
    var L = num(p.left, 0), T = num(p.top, 0), W = num(p.width, 0), H = num(p.height, 0);
    var a = Array.isArray(p.anchors) ? p.anchors : ['left', 'top'];
    var aL = a.indexOf('left') >= 0, aR = a.indexOf('right') >= 0;
    var aT = a.indexOf('top') >= 0, aB = a.indexOf('bottom') >= 0;
    if (c.snap) {
      // Distances to the right and bottom edges as designed on the server.
      c.mR = refW - (L + W);
      c.mB = refH - (T + H);
      c.cx = refW > 0 ? (L + W / 2) / refW : 0;
      c.cy = refH > 0 ? (T + H / 2) / refH : 0;
      c.snap = false;
    }
    if (aL && aR) W = Math.max(0, cw - L - c.mR);
    else if (aR) L = cw - W - c.mR;
    else if (!aL && refW > 0) L = Math.round(c.cx * cw - W / 2);
    if (aT && aB) H = Math.max(0, ch - T - c.mB);
    else if (aB) T = ch - H - c.mB;
    else if (!aT && refH > 0) T = Math.round(c.cy * ch - H / 2);
    place(c, L, T, W, H);
  }

  function place(c, x, y, w, h) {
    var s = c.el.style;
    var kind = Kinds[c.cls];
    s.left = x + 'px';
    s.top = y + 'px';
    if (kind && kind.autoSize && kind.autoSize(c)) {
      s.width = s.height = '';
    } else {
      s.width = w + 'px';
      s.height = h + 'px';
    }
    if (kind && kind.placed) kind.placed(c, w, h);
    if (c.body && c.kids.length) {
      var b = c.body;
      var refW = num(c.p.width, 0) - (c.el.offsetWidth - b.clientWidth);
      var refH = num(c.p.height, 0) - (c.el.offsetHeight - b.clientHeight);
      if (c.cls === 'pagecontrol') { Kinds.pagecontrol.layoutPages(c); return; }
      layoutKids(c.kids, b.clientWidth, b.clientHeight, refW, refH);
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Control classes

  function setText(e, text) {
    var t = text === null || text === undefined ? '' : String(text);
    if (e.textContent !== t) e.textContent = t;
  }

  function setInputValue(inp, v) {
    var t = v === null || v === undefined ? '' : String(v);
    if (inp.value !== t) inp.value = t;
  }

  function textAlign(v) {
    return v === 'center' || v === 'right' || v === 'left' ? v : '';
  }

  // An edit-like control: outer element, optional field label, input element `<id>-inputEl`.
  function buildField(c, tag) {
    c.el = el('div');
    c.fieldLabel = el('label', 'tv-field-label', c.el);
    c.fieldLabel.style.display = 'none';
    c.wrap = el('div', 'tv-field', c.el);
    c.input = el(tag || 'input', 'tv-input', c.wrap);
    c.input.id = c.id + '-inputEl';
    c.fieldLabel.htmlFor = c.input.id;
    c.inputs = [c.input];
    c.bgEl = c.input;
  }

  function updateFieldLabel(c) {
    var fl = c.p.fieldLabel;
    var lab = c.fieldLabel;
    if (!fl || !fl.text) {
      lab.style.display = 'none';
      c.el.classList.remove('tv-has-label', 'tv-label-top');
      c.wrap.style.left = '';
      return;
    }
    lab.style.display = '';
    setText(lab, fl.text + (fl.separator === undefined ? '' : fl.separator));
    var top = fl.align === 'top';
    c.el.classList.add('tv-has-label');
    c.el.classList.toggle('tv-label-top', top);
    lab.style.textAlign = fl.align === 'right' ? 'right' : 'left';
    var lw = num(fl.width, 80);
    lab.style.width = top ? '' : lw + 'px';
    c.wrap.style.left = top ? '' : lw + 'px';
    var f = fl.font;
    lab.style.fontFamily = f && f.name ? fontFamily(f.name) : '';
    lab.style.fontSize = f && f.size ? f.size + 'pt' : '';
    lab.style.color = f && f.color ? f.color : '';
    lab.style.fontWeight = f && f.bold ? 'bold' : '';
  }

  function bindEditEvents(c, getValue) {
    var inp = c.input;
    inp.addEventListener('input', function () { markDirty(c, 'text', getValue()); });
    inp.addEventListener('change', function (ev) {
      markDirty(c, 'text', getValue());
      fire(c, 'change', [], ev);
    });
    inp.addEventListener('keydown', function (ev) {
      if (ev.key === 'Enter' && !ev.isComposing && inp.tagName !== 'TEXTAREA') {
        markDirty(c, 'text', getValue());
        fire(c, 'enter', [], ev);
      }
    });
    inp.addEventListener('click', function (ev) { fire(c, 'click', [], ev); });
    inp.addEventListener('dblclick', function (ev) { fire(c, 'dblclick', [], ev); });
  }

  function applyCharCase(c, t) {
    if (c.p.charCase === 'upper') return t.toUpperCase();
    if (c.p.charCase === 'lower') return t.toLowerCase();
    return t;
  }

  var Kinds = {};

  Kinds.edit = {
    build: function (c) {
      buildField(c, 'input');
      c.input.type = 'text';
      c.input.autocomplete = 'off';
      c.fontEl = c.el;
      bindEditEvents(c, function () {
        var t = c.input.value;
        var u = applyCharCase(c, t);
        if (u !== t) c.input.value = u;
        return u;
      });
    },
    update: function (c, p) {
      var i = c.input;
      if (p.text !== undefined) setInputValue(i, p.text);
      if (p.readOnly !== undefined) i.readOnly = !!p.readOnly;
      if (p.maxLength !== undefined) { if (num(p.maxLength, 0) > 0) i.maxLength = p.maxLength; else i.removeAttribute('maxlength'); }
      if (p.password !== undefined || p.inputType !== undefined) {
        var t = c.p.password ? 'password' : (c.p.inputType || 'text');
        try { i.type = t; } catch (err) { i.type = 'text'; }
      }
      if (p.emptyText !== undefined) i.placeholder = p.emptyText || '';
      if (p.textAlign !== undefined) i.style.textAlign = textAlign(p.textAlign);
      if (p.fieldLabel !== undefined) updateFieldLabel(c);
    }
  };

  function formatNumber(c, t) {
    var s = String(t === null || t === undefined ? '' : t).trim().replace(/,/g, '');
    if (s === '') return '';
    var n = Number(s);
    if (isNaN(n)) n = num(c.p.min, 0);
    if (c.p.min !== null && c.p.min !== undefined && n < c.p.min) n = c.p.min;
    if (c.p.max !== null && c.p.max !== undefined && n > c.p.max) n = c.p.max;
    var d = num(c.p.decimals, -1);
    return d >= 0 ? n.toFixed(d) : String(n);
  }

  Kinds.numberedit = {
    build: function (c) {
      buildField(c, 'input');
      c.input.type = 'text';
      c.input.inputMode = 'decimal';
      c.input.autocomplete = 'off';
      c.input.style.textAlign = 'right';
      c.input.addEventListener('input', function () {
        var t = c.input.value, clean = t.replace(/[^0-9.\-]/g, '');
        if (clean !== t) c.input.value = clean;
        markDirty(c, 'text', clean);
      });
      c.input.addEventListener('change', function (ev) {
        var t = formatNumber(c, c.input.value);
        c.input.value = t;
        markDirty(c, 'text', t);
        fire(c, 'change', [], ev);
      });
      c.input.addEventListener('keydown', function (ev) {
        if (ev.key === 'Enter' && !ev.isComposing) {
          var t = formatNumber(c, c.input.value);
          c.input.value = t;
          markDirty(c, 'text', t);
          fire(c, 'enter', [], ev);
        }
      });
      c.input.addEventListener('click', function (ev) { fire(c, 'click', [], ev); });
    },
    update: function (c, p) {
      var i = c.input;
      if (p.text !== undefined) setInputValue(i, p.text);
      if (p.readOnly !== undefined) i.readOnly = !!p.readOnly;
      if (p.maxLength !== undefined) { if (num(p.maxLength, 0) > 0) i.maxLength = p.maxLength; else i.removeAttribute('maxlength'); }
      if (p.emptyText !== undefined) i.placeholder = p.emptyText || '';
      if (p.textAlign !== undefined) i.style.textAlign = textAlign(p.textAlign) || 'right';
      if (p.border !== undefined) c.el.classList.toggle('tv-noborder', p.border === false);
      if (p.fieldLabel !== undefined) updateFieldLabel(c);
    }
  };

  Kinds.memo = {
    build: function (c) {
      buildField(c, 'textarea');
      c.input.spellcheck = false;
      bindEditEvents(c, function () { return c.input.value; });
    },
    update: function (c, p) {
      var i = c.input;
      if (p.text !== undefined) setInputValue(i, p.text);
      if (p.readOnly !== undefined) i.readOnly = !!p.readOnly;
      if (p.maxLength !== undefined) { if (num(p.maxLength, 0) > 0) i.maxLength = p.maxLength; else i.removeAttribute('maxlength'); }
      if (p.emptyText !== undefined) i.placeholder = p.emptyText || '';
      if (p.fieldLabel !== undefined) updateFieldLabel(c);
    }
  };

  Kinds.label = {
    build: function (c) {
      c.el = el('div');
      c.text = el('span', 'tv-label-text', c.el);
      bindClick(c);
    },
    update: function (c, p) {
      if (p.caption !== undefined || p.html !== undefined) {
        if (c.p.html) c.text.innerHTML = c.p.caption || '';
        else setText(c.text, c.p.caption);
      }
      if (p.textAlign !== undefined) c.el.style.textAlign = textAlign(p.textAlign);
      if (p.wordWrap !== undefined || p.autoSize !== undefined) {
        c.el.classList.toggle('tv-wrap', !!c.p.wordWrap);
        c.el.classList.toggle('tv-autosize', !!c.p.autoSize && !c.p.wordWrap);
        S.layoutDirty = true;
      }
      if (p.caption !== undefined && c.p.autoSize) S.layoutDirty = true;
    },
    autoSize: function (c) { return !!c.p.autoSize && !c.p.wordWrap; }
  };
  // Clicks on a child control belong to the child, not to the container around it.
  function ownTarget(c, ev) {
    var t = ev.target && ev.target.closest ? ev.target.closest('.tv-ctl') : null;
    return t === c.el;
  }

  function bindClick(c) {
    c.el.addEventListener('click', function (ev) {
      if (c.p.enabled === false || !ownTarget(c, ev)) return;
      fire(c, 'click', [], ev);
    });
    c.el.addEventListener('dblclick', function (ev) {
      if (c.p.enabled === false || !ownTarget(c, ev)) return;
      fire(c, 'dblclick', [], ev);
    });
  }

  function buildButton(c) {
    c.el = el('button');
    c.el.type = 'button';
    c.iconEl = el('img', 'tv-btn-icon', c.el);
    c.iconEl.alt = '';
    c.iconEl.style.display = 'none';
    c.text = el('span', 'tv-btn-text', c.el);
    c.inputs = [c.el];
  }

  function updateButton(c, p) {
    if (p.caption !== undefined) setText(c.text, p.caption);
    if (p.icon !== undefined) {
      if (p.icon) { c.iconEl.src = p.icon; c.iconEl.style.display = ''; } else { c.iconEl.removeAttribute('src'); c.iconEl.style.display = 'none'; }
    }
    if (p.iconAlign !== undefined) {
      ['left', 'right', 'top', 'bottom', 'center'].forEach(function (a) { c.el.classList.remove('tv-icon-' + a); });
      if (p.iconAlign) c.el.classList.add('tv-icon-' + p.iconAlign);
    }
  }

  Kinds.button = {
    build: function (c) { buildButton(c); bindClick(c); },
    update: updateButton
  };

  Kinds.speedbutton = {
    build: function (c) {
      buildButton(c);
      c.el.addEventListener('click', function (ev) {
        if (c.p.enabled === false) return;
        var g = num(c.p.groupIndex, 0);
        if (g > 0) {
          // Buttons of one group in one parent behave like radio buttons.
          var sib = (c.parent || c.win).kids;
          for (var i = 0; i < sib.length; i++) {
            var o = sib[i];
            if (o !== c && o.cls === 'speedbutton' && num(o.p.groupIndex, 0) === g && o.p.down) {
              markDirty(o, 'down', false);
              o.el.classList.remove('tv-down');
            }
          }
          markDirty(c, 'down', true);
          c.el.classList.add('tv-down');
        }
        fire(c, 'click', [], ev);
      });
      c.el.addEventListener('dblclick', function (ev) { fire(c, 'dblclick', [], ev); });
    },
    update: function (c, p) {
      updateButton(c, p);
      if (p.down !== undefined) c.el.classList.toggle('tv-down', !!p.down);
    }
  };

  function buildContainer(c) {
    c.el = el('div');
    c.body = el('div', 'tv-body', c.el);
  }

  Kinds.panel = {
    build: function (c) {
      c.el = el('div');
      c.head = el('div', 'tv-panel-head', c.el);
      c.headText = el('span', 'tv-panel-title', c.head);
      c.toggle = el('button', 'tv-panel-toggle', c.head);
      c.toggle.type = 'button';
      c.toggle.textContent = '\u25b4';
      c.toggle.addEventListener('click', function (ev) {
        ev.stopPropagation();
        c.p.collapsed = !c.p.collapsed;
        Kinds.panel.update(c, { collapsed: c.p.collapsed });
      });
      c.body = el('div', 'tv-body', c.el);
      c.bgEl = c.body;
      c.fontEl = c.body;
      c.cap = el('div', 'tv-panel-caption', c.body);
      c.capText = el('span', '', c.cap);
      bindClick(c);
    },
    update: function (c, p) {
      if (p.caption !== undefined) setText(c.capText, p.caption);
      if (p.textAlign !== undefined) c.cap.style.textAlign = textAlign(p.textAlign);
      var q = c.p;
      if (p.titleVisible !== undefined || p.title !== undefined || p.collapsible !== undefined || p.collapsed !== undefined) {
        var showHead = !!q.titleVisible || !!q.collapsible;
        c.head.style.display = showHead ? '' : 'none';
        c.el.classList.toggle('tv-has-head', showHead);
        setText(c.headText, q.title || '');
        c.toggle.style.display = q.collapsible ? '' : 'none';
        c.el.classList.toggle('tv-collapsed', !!q.collapsed);
        c.toggle.textContent = q.collapsed ? '\u25be' : '\u25b4';
        S.layoutDirty = true;
      }
      if (p.border !== undefined || p.borderStyle !== undefined) {
        var bs = q.border === false ? 'none' : (q.borderStyle || 'single');
        ['none', 'single', 'solid', 'raised', 'lowered', 'inset', 'outset'].forEach(function (x) { c.el.classList.remove('tv-bs-' + x); });
        c.el.classList.add('tv-bs-' + bs);
        c.snap = true;
        S.layoutDirty = true;
      }
      if (p.caption !== undefined || p.events !== undefined) {
        c.cap.style.display = q.caption ? '' : 'none';
      }
    },
    placed: function (c, w, h) {
      if (c.p.collapsed) c.el.style.height = c.head.offsetHeight + 'px';
      else if (h) c.el.style.height = h + 'px';
    }
  };

  Kinds.simplepanel = {
    build: function (c) { buildContainer(c); c.body.remove(); c.body = c.el; bindClick(c); },
    update: function () {}
  };

  Kinds.groupbox = {
    build: function (c) {
      c.el = el('div');
      // A fieldset draws the caption's gap in the frame without painting a background.
      c.frame = el('fieldset', 'tv-group-frame', c.el);
      c.cap = el('legend', 'tv-group-caption', c.frame);
      c.body = el('div', 'tv-body', c.el);
      bindClick(c);
    },
    update: function (c, p) {
      if (p.caption !== undefined) {
        setText(c.cap, p.caption);
        c.cap.style.display = p.caption ? '' : 'none';
      }
    }
  };

  Kinds.scrollbox = {
    build: function (c) { buildContainer(c); c.body.classList.add('tv-scroll'); },
    update: function (c, p) {
      // Not "tv-noborder": that class also strips the borders of the inputs inside.
      if (p.border !== undefined) c.el.classList.toggle('tv-bare', p.border === false);
    }
  };

  Kinds.image = {
    build: function (c) {
      c.el = el('div');
      c.img = el('img', '', c.el);
      c.img.alt = '';
      c.img.draggable = false;
      c.img.addEventListener('load', function () { if (c.p.autoSize) S.layoutDirty = true; scheduleLayout(); });
      bindClick(c);
    },
    update: function (c, p) {
      var q = c.p;
      if (p.url !== undefined) {
        if (q.url) { c.img.src = q.url; c.img.style.visibility = ''; } else { c.img.removeAttribute('src'); c.img.style.visibility = 'hidden'; }
      }
      if (p.stretch !== undefined || p.proportional !== undefined || p.autoSize !== undefined) {
        c.el.classList.toggle('tv-img-stretch', !!q.stretch && !q.proportional);
        c.el.classList.toggle('tv-img-proportional', !!q.proportional);
        c.el.classList.toggle('tv-img-auto', !!q.autoSize);
        S.layoutDirty = true;
      }
    },
    autoSize: function (c) { return !!c.p.autoSize; }
  };

  Kinds.combobox = {
    build: function (c) {
      c.el = el('div');
      c.fieldLabel = el('label', 'tv-field-label', c.el);
      c.fieldLabel.style.display = 'none';
      c.wrap = el('div', 'tv-field', c.el);
      c.fontEl = c.el;
      c.inputs = [];
    },
    render: function (c) {
      // A plain select when the user only picks; an input with a suggestion list when editable.
      var editable = !!c.p.editable;
      if (c.input && c.editable === editable) return;
      c.wrap.innerHTML = '';
      c.editable = editable;
      if (editable) {
        c.input = el('input', 'tv-input', c.wrap);
        c.input.type = 'text';
        c.input.autocomplete = 'off';
        c.list = el('datalist', '', c.wrap);
        c.list.id = c.id + '-listEl';
        c.input.setAttribute('list', c.list.id);
        c.input.addEventListener('input', function () {
          markDirty(c, 'text', c.input.value);
          markDirty(c, 'itemIndex', (c.p.items || []).indexOf(c.input.value));
        });
        c.input.addEventListener('change', function (ev) {
          markDirty(c, 'text', c.input.value);
          markDirty(c, 'itemIndex', (c.p.items || []).indexOf(c.input.value));
          if (c.p.itemIndex >= 0) fire(c, 'select', [], ev);
          fire(c, 'change', [], ev);
        });
        c.input.addEventListener('keydown', function (ev) {
          if (ev.key === 'Enter' && !ev.isComposing) fire(c, 'enter', [], ev);
        });
      } else {
        c.input = el('select', 'tv-input tv-select', c.wrap);
        c.list = null;
        c.input.addEventListener('change', function (ev) {
          var i = c.input.selectedIndex - (c.hasBlank ? 1 : 0);
          markDirty(c, 'itemIndex', i);
          markDirty(c, 'text', i >= 0 ? String((c.p.items || [])[i]) : '');
          fire(c, 'select', [], ev);
          fire(c, 'change', [], ev);
        });
      }
      c.input.id = c.id + '-inputEl';
      c.fieldLabel.htmlFor = c.input.id;
      c.input.addEventListener('click', function (ev) { fire(c, 'click', [], ev); });
      c.inputs = [c.input];
      c.input.disabled = c.p.enabled === false;
    },
    update: function (c, p, isNew) {
      var K = Kinds.combobox;
      if (isNew || p.editable !== undefined) { K.render(c); p = c.p; }
      var items = c.p.items || [];
      var idx = num(c.p.itemIndex, -1);
      if (c.editable) {
        if (p.items !== undefined) {
          c.list.innerHTML = '';
          items.forEach(function (t) { var o = el('option', '', c.list); o.value = String(t); });
        }
        if (p.text !== undefined) setInputValue(c.input, p.text);
        else if (p.itemIndex !== undefined) setInputValue(c.input, idx >= 0 && idx < items.length ? items[idx] : '');
        c.input.readOnly = !!c.p.readOnly;
      } else {
        if (p.items !== undefined || p.itemIndex !== undefined || p.text !== undefined) {
          if (p.items !== undefined || c.hasBlank !== (idx < 0)) {
            c.input.innerHTML = '';
            c.hasBlank = idx < 0;
            if (c.hasBlank) { var b = el('option', '', c.input); b.value = ''; b.textContent = c.p.text || ''; }
            items.forEach(function (t, i) { var o = el('option', '', c.input); o.value = String(i); o.textContent = String(t); });
          }
          if (c.hasBlank) c.input.options[0].textContent = c.p.text || '';
          if (idx < 0 && p.text !== undefined && c.p.text && items.indexOf(c.p.text) >= 0) idx = items.indexOf(c.p.text);
          c.input.selectedIndex = idx >= 0 ? idx + (c.hasBlank ? 1 : 0) : 0;
        }
        c.el.classList.toggle('tv-readonly', !!c.p.readOnly);
      }
      if (p.fieldLabel !== undefined || isNew) updateFieldLabel(c);
    }
  };

  Kinds.datetime = {
    build: function (c) {
      buildField(c, 'input');
      c.input.type = 'date';
      c.fontEl = c.el;
      c.input.addEventListener('change', function (ev) { Kinds.datetime.read(c); fire(c, 'change', [], ev); });
      c.input.addEventListener('input', function () { Kinds.datetime.read(c); });
      c.input.addEventListener('click', function (ev) { fire(c, 'click', [], ev); });
    },
    read: function (c) {
      var v = c.input.value;
      var kind = c.p.kind || 'date';
      if (kind === 'date') { if (v) markDirty(c, 'date', v); }
      else if (kind === 'time') { if (v) markDirty(c, 'time', v.length === 5 ? v + ':00' : v); }
      else if (v) {
        var parts = v.split('T');
        markDirty(c, 'date', parts[0]);
        var t = parts[1] || '00:00:00';
        markDirty(c, 'time', t.length === 5 ? t + ':00' : t);
      }
    },
    update: function (c, p) {
      var i = c.input, kind = c.p.kind || 'date';
      var type = kind === 'time' ? 'time' : (kind === 'datetime' ? 'datetime-local' : 'date');
      if (i.type !== type) i.type = type;
      if (kind !== 'date') i.step = '1';
      if (kind === 'date') setInputValue(i, c.p.date || '');
      else if (kind === 'time') setInputValue(i, c.p.time || '');
      else setInputValue(i, c.p.date ? c.p.date + 'T' + (c.p.time || '00:00:00') : '');
      if (p.readOnly !== undefined) i.readOnly = !!p.readOnly;
      if (p.fieldLabel !== undefined) updateFieldLabel(c);
    }
  };

  function buildCheck(c, type) {
    c.el = el('label');
    c.box = el('input', 'tv-check-input', c.el);
    c.box.type = type;
    c.box.id = c.id + '-inputEl';
    c.text = el('span', 'tv-check-text', c.el);
    c.inputs = [c.box];
  }

  Kinds.checkbox = {
    build: function (c) {
      buildCheck(c, 'checkbox');
      c.box.addEventListener('change', function (ev) {
        markDirty(c, 'checked', c.box.checked);
        fire(c, 'click', [], ev);
        fire(c, 'change', [], ev);
      });
    },
    update: function (c, p) {
      if (p.caption !== undefined) setText(c.text, p.caption);
      if (p.checked !== undefined) c.box.checked = !!p.checked;
    }
  };

  Kinds.radio = {
    build: function (c) {
      buildCheck(c, 'radio');
      c.box.addEventListener('change', function (ev) {
        if (!c.box.checked) return;
        var g = c.p.group === undefined ? '' : String(c.p.group);
        var sib = (c.parent || c.win).kids;
        for (var i = 0; i < sib.length; i++) {
          var o = sib[i];
          if (o !== c && o.cls === 'radio' && String(o.p.group === undefined ? '' : o.p.group) === g && o.p.checked) {
            o.box.checked = false;
            markDirty(o, 'checked', false);
          }
        }
        markDirty(c, 'checked', true);
        fire(c, 'click', [], ev);
        fire(c, 'change', [], ev);
      });
    },
    update: function (c, p) {
      if (p.caption !== undefined) setText(c.text, p.caption);
      if (p.checked !== undefined) c.box.checked = !!p.checked;
      if (p.group !== undefined || !c.box.name) {
        var owner = c.parent ? c.parent.id : c.win.id;
        c.box.name = 'tvr-' + owner + '-' + String(c.p.group === undefined ? '' : c.p.group);
      }
    }
  };

  Kinds.progress = {
    build: function (c) {
      c.el = el('div');
      c.el.setAttribute('role', 'progressbar');
      c.fill = el('div', 'tv-progress-fill', c.el);
      c.text = el('div', 'tv-progress-text', c.el);
      bindClick(c);
    },
    update: function (c) {
      var min = num(c.p.min, 0), max = num(c.p.max, 100), pos = num(c.p.position, 0);
      var f = max > min ? Math.max(0, Math.min(1, (pos - min) / (max - min))) : 0;
      c.fill.style.width = (f * 100).toFixed(2) + '%';
      c.el.setAttribute('aria-valuenow', String(pos));
      setText(c.text, c.p.text || '');
    }
  };

  Kinds.listbox = {
    build: function (c) {
      c.el = el('div');
      c.el.tabIndex = 0;
      c.list = el('div', 'tv-list', c.el);
      c.list.addEventListener('click', function (ev) {
        var item = ev.target.closest('.tv-list-item');
        if (!item || c.p.enabled === false) return;
        var i = Number(item.getAttribute('data-index'));
        var sel = Array.isArray(c.p.selected) ? c.p.selected.slice() : [];
        if (c.p.multiSelect) {
          var k = sel.indexOf(i);
          if (k >= 0) sel.splice(k, 1); else sel.push(i);
          sel.sort(function (a, b) { return a - b; });
          markDirty(c, 'selected', sel);
        } else {
          markDirty(c, 'selected', [i]);
        }
        markDirty(c, 'itemIndex', i);
        Kinds.listbox.mark(c);
        fire(c, 'click', [], ev);
        fire(c, 'select', [], ev);
        fire(c, 'change', [], ev);
      });
      c.list.addEventListener('dblclick', function (ev) {
        if (ev.target.closest('.tv-list-item')) fire(c, 'dblclick', [], ev);
      });
    },
    mark: function (c) {
      var sel = c.p.multiSelect ? (c.p.selected || []) : [num(c.p.itemIndex, -1)];
      var items = c.list.children;
      for (var i = 0; i < items.length; i++) {
        var on = sel.indexOf(i) >= 0;
        items[i].classList.toggle('tv-selected', on);
        items[i].setAttribute('aria-selected', on ? 'true' : 'false');
      }
    },
    update: function (c, p) {
      if (p.items !== undefined || p.html !== undefined) {
        c.list.innerHTML = '';
        (c.p.items || []).forEach(function (t, i) {
          var it = el('div', 'tv-list-item', c.list);
          it.setAttribute('data-index', String(i));
          if (c.p.html) it.innerHTML = String(t); else it.textContent = String(t);
        });
        // An HTML list box (a list view) keeps a list element for the rows scripts append.
        if (c.p.html) el('ul', 'tv-list-rows', c.list);
      }
      if (p.itemIndex !== undefined && !c.p.multiSelect && p.selected === undefined) {
        c.p.selected = num(p.itemIndex, -1) >= 0 ? [num(p.itemIndex, -1)] : [];
      }
      Kinds.listbox.mark(c);
    }
  };

  // Grid: a plain table with a sticky header, optional check column and row numbers, and a
  // pager when pageSize > 0 (the rows are all sent; the client shows one page of them).
  Kinds.grid = {
    build: function (c) {
      c.el = el('div');
      c.titleEl = el('div', 'tv-grid-title', c.el);
      c.scroll = el('div', 'tv-grid-scroll', c.el);
      c.table = el('table', 'tv-grid-table', c.scroll);
      c.colgroup = el('colgroup', '', c.table);
      c.thead = el('thead', '', c.table);
      c.tbody = el('tbody', '', c.table);
      c.pager = el('div', 'tv-grid-pager', c.el);
      c.tbody.addEventListener('click', function (ev) {
        var tr = ev.target.closest('tr[data-row]');
        if (!tr || c.p.enabled === false) return;
        var row = Number(tr.getAttribute('data-row'));
        if (ev.target.classList.contains('tv-grid-check')) {
          Kinds.grid.toggleCheck(c, row, ev.target.checked);
        } else if (c.p.multiSelect && !c.p.checkboxes) {
          // Without a check column, a multi-select grid toggles rows by clicking them.
          Kinds.grid.toggleCheck(c, row, (c.p.checkedRows || []).indexOf(row) < 0);
          Kinds.grid.markRows(c);
        }
        if (num(c.p.selRow, -1) !== row) {
          markDirty(c, 'selRow', row);
          Kinds.grid.markRows(c);
        }
        fire(c, 'rowclick', ['row=' + row], ev);
        fire(c, 'click', [], ev);
      });
      c.tbody.addEventListener('dblclick', function (ev) {
        var tr = ev.target.closest('tr[data-row]');
        if (!tr) return;
        fire(c, 'rowdblclick', ['row=' + tr.getAttribute('data-row')], ev);
        fire(c, 'dblclick', [], ev);
      });
      c.thead.addEventListener('change', function (ev) {
        if (!ev.target.classList.contains('tv-grid-checkall')) return;
        var on = ev.target.checked;
        var r = Kinds.grid.range(c);
        var set = (c.p.checkedRows || []).slice();
        for (var i = r.from; i < r.to; i++) {
          var k = set.indexOf(i);
          if (on && k < 0) set.push(i);
          if (!on && k >= 0) set.splice(k, 1);
        }
        set.sort(function (a, b) { return a - b; });
        markDirty(c, 'checkedRows', set);
        Kinds.grid.markRows(c);
      });
      c.pager.addEventListener('click', function (ev) {
        var b = ev.target.closest('button[data-page]');
        if (!b || b.disabled) return;
        Kinds.grid.goPage(c, Number(b.getAttribute('data-page')), ev);
      });
    },
    toggleCheck: function (c, row, on) {
      var set = (c.p.checkedRows || []).slice();
      var k = set.indexOf(row);
      if (on && k < 0) set.push(row);
      if (!on && k >= 0) set.splice(k, 1);
      set.sort(function (a, b) { return a - b; });
      markDirty(c, 'checkedRows', set);
    },
    pages: function (c) {
      var ps = num(c.p.pageSize, 0), n = (c.p.rows || []).length;
      return ps > 0 ? Math.max(1, Math.ceil(n / ps)) : 1;
    },
    range: function (c) {
      var ps = num(c.p.pageSize, 0), n = (c.p.rows || []).length;
      if (ps <= 0) return { from: 0, to: n };
      var pg = Math.min(Math.max(0, num(c.p.page, 0)), Kinds.grid.pages(c) - 1);
      return { from: pg * ps, to: Math.min(n, pg * ps + ps) };
    },
    goPage: function (c, pg, ev) {
      var n = Kinds.grid.pages(c);
      pg = Math.max(0, Math.min(n - 1, pg));
      if (pg === num(c.p.page, 0)) return;
      markDirty(c, 'page', pg);
      Kinds.grid.renderBody(c);
      fire(c, 'pagechange', ['page=' + pg], ev);
    },
    visibleCols: function (c) {
      return (c.p.columns || []).filter(function (col) { return col && col.visible !== false; });
    },
    renderHead: function (c) {
      var cols = Kinds.grid.visibleCols(c);
      c.colgroup.innerHTML = '';
      c.thead.innerHTML = '';
      var tr = el('tr', '', c.thead);
      var total = 0;
      if (c.p.checkboxes) {
        total += 34;
        el('col', 'tv-grid-col-check', c.colgroup).style.width = '34px';
        var th = el('th', 'tv-grid-checkcell', tr);
        var all = el('input', 'tv-grid-checkall', th);
        all.type = 'checkbox';
      }
      if (c.p.rowNumbers) {
        total += 40;
        el('col', 'tv-grid-col-num', c.colgroup).style.width = '40px';
        el('th', 'tv-grid-numcell', tr);
      }
      cols.forEach(function (col) {
        var cg = el('col', '', c.colgroup);
        var cw = num(col.width, 0) > 0 ? num(col.width, 0) : 64;
        cg.style.width = cw + 'px';
        total += cw;
        var h = el('th', '', tr);
        h.textContent = col.title === undefined ? String(col.field || '') : String(col.title);
        if (col.align) h.style.textAlign = textAlign(col.align);
      });
      // Columns keep their widths; an empty last column takes what is left of a wide grid.
      el('col', 'tv-grid-col-fill', c.colgroup);
      el('th', 'tv-grid-fill', tr);
      c.table.style.width = 'max(100%, ' + total + 'px)';
      var tf = c.p.titleFont;
      tr.style.fontFamily = tf && tf.name ? fontFamily(tf.name) : '';
      tr.style.fontSize = tf && tf.size ? tf.size + 'pt' : '';
      tr.style.color = tf && tf.color ? tf.color : '';
      tr.style.fontWeight = tf && tf.bold ? 'bold' : '';
      c.thead.style.display = c.p.titles === false ? 'none' : '';
    },
    renderBody: function (c) {
      var allCols = c.p.columns || [];
      var rows = c.p.rows || [];
      var r = Kinds.grid.range(c);
      var rh = num(c.p.rowHeight, 0);
      var frag = doc.createDocumentFragment();
      for (var i = r.from; i < r.to; i++) {
        var row = rows[i] || [];
        var tr = el('tr', '', frag);
        tr.setAttribute('data-row', String(i));
        if (rh > 0) tr.style.height = rh + 'px';
        if (c.p.checkboxes) {
          var td = el('td', 'tv-grid-checkcell', tr);
          var cb = el('input', 'tv-grid-check', td);
          cb.type = 'checkbox';
        }
        if (c.p.rowNumbers) el('td', 'tv-grid-numcell', tr).textContent = String(i + 1);
        for (var k = 0; k < allCols.length; k++) {
          var col = allCols[k];
          if (!col || col.visible === false) continue;
          var cell = el('td', '', tr);
          var v = row[k];
          cell.textContent = v === null || v === undefined ? '' : String(v);
          if (col.align) cell.style.textAlign = textAlign(col.align);
        }
        el('td', 'tv-grid-fill', tr);
      }
      c.tbody.innerHTML = '';
      c.tbody.appendChild(frag);
      Kinds.grid.markRows(c);
      Kinds.grid.renderPager(c, r, rows.length);
    },
    markRows: function (c) {
      var sel = num(c.p.selRow, -1);
      var checked = c.p.checkedRows || [];
      var trs = c.tbody.children;
      var allOn = trs.length > 0;
      for (var i = 0; i < trs.length; i++) {
        var row = Number(trs[i].getAttribute('data-row'));
        trs[i].classList.toggle('tv-selected', row === sel);
        var on = checked.indexOf(row) >= 0;
        trs[i].classList.toggle('tv-checked', on);
        var cb = trs[i].querySelector('.tv-grid-check');
        if (cb) cb.checked = on;
        if (!on) allOn = false;
      }
      var all = c.thead.querySelector('.tv-grid-checkall');
      if (all) all.checked = allOn;
    },
    renderPager: function (c, r, n) {
      var ps = num(c.p.pageSize, 0);
      if (ps <= 0) { c.pager.style.display = 'none'; c.el.classList.remove('tv-has-pager'); return; }
      c.pager.style.display = '';
      c.el.classList.add('tv-has-pager');
      var pages = Kinds.grid.pages(c);
      var pg = Math.floor(r.from / ps);
      c.pager.innerHTML = '';
      function btn(label, target, title) {
        var b = el('button', 'tv-pager-btn', c.pager);
        b.type = 'button';
        b.textContent = label;
        b.title = title;
        b.setAttribute('data-page', String(target));
        b.disabled = target < 0 || target >= pages || target === pg;
        return b;
      }
      btn('\u00ab', 0, '首页');
      btn('\u2039', pg - 1, '上一页');
      var info = el('span', 'tv-pager-info', c.pager);
      info.textContent = TXT.pageOf(pg + 1, pages);
      btn('\u203a', pg + 1, '下一页');
      btn('\u00bb', pages - 1, '末页');
      var cnt = el('span', 'tv-pager-count', c.pager);
      cnt.textContent = TXT.rowsOf(n ? r.from + 1 : 0, r.to, n);
    },
    update: function (c, p, isNew) {
      var q = c.p, G = Kinds.grid;
      if (isNew || p.columns !== undefined || p.checkboxes !== undefined || p.rowNumbers !== undefined || p.titles !== undefined || p.titleFont !== undefined) {
        G.renderHead(c);
        G.renderBody(c);
      } else if (p.rows !== undefined || p.pageSize !== undefined || p.page !== undefined || p.rowHeight !== undefined) {
        G.renderBody(c);
      } else if (p.selRow !== undefined || p.checkedRows !== undefined) {
        G.markRows(c);
      }
      if (isNew || p.title !== undefined || p.titleAlign !== undefined) {
        setText(c.titleEl, q.title || '');
        c.titleEl.style.display = q.title ? '' : 'none';
        c.titleEl.style.textAlign = textAlign(q.titleAlign);
      }
      c.el.classList.toggle('tv-grid-norowlines', q.rowLines === false);
      c.el.classList.toggle('tv-grid-nocollines', q.columnLines === false);
      c.el.classList.toggle('tv-noborder', q.border === false);
    }
  };

  function buildFrame(c) {
    c.el = el('div');
    c.frame = null;
    c.htmlEl = null;
  }

  function frameUrl(c, url) {
    if (c.htmlEl) { c.htmlEl.remove(); c.htmlEl = null; }
    if (!url) { if (c.frame) { c.frame.remove(); c.frame = null; } return; }
    if (!c.frame) {
      c.frame = el('iframe', 'tv-frame', c.el);
      c.frame.setAttribute('frameborder', '0');
    }
    if (c.frame.getAttribute('src') !== url) c.frame.setAttribute('src', url);
  }

  function frameHtml(c, html) {
    if (c.frame) { c.frame.remove(); c.frame = null; }
    if (!c.htmlEl) c.htmlEl = el('div', 'tv-html', c.el);
    // jQuery runs the scripts inside the HTML, as the page designer expects.
    global.jQuery(c.htmlEl).html(html || '');
  }

  Kinds.urlframe = {
    build: buildFrame,
    update: function (c, p) {
      if (p.url === undefined && p.html === undefined) return;
      if (c.p.html) frameHtml(c, c.p.html); else frameUrl(c, c.p.url);
    }
  };

  Kinds.htmlframe = {
    build: function (c) { buildFrame(c); bindClick(c); },
    update: function (c, p) {
      if (p.html !== undefined) frameHtml(c, c.p.html);
      c.el.classList.toggle('tv-scroll', c.p.autoScroll !== false);
    }
  };

  Kinds.pdfframe = {
    build: buildFrame,
    update: function (c, p) { if (p.url !== undefined) frameUrl(c, c.p.url); }
  };

  Kinds.pagecontrol = {
    build: function (c) {
      c.el = el('div');
      c.tabbar = el('div', 'tv-tabbar', c.el);
      c.tabbar.setAttribute('role', 'tablist');
      c.pages = el('div', 'tv-pages', c.el);
      c.body = c.pages;
      c.tabbar.addEventListener('click', function (ev) {
        var t = ev.target.closest('.tv-tab');
        if (!t || c.p.enabled === false) return;
        var i = Number(t.getAttribute('data-index'));
        if (i === num(c.p.activePage, 0)) return;
        markDirty(c, 'activePage', i);
        Kinds.pagecontrol.tabs(c);
        S.layoutDirty = true;
        flushLayout();
        fire(c, 'tabchange', ['page=' + i], ev);
      });
    },
    sheets: function (c) {
      return c.kids.filter(function (k) { return k.cls === 'tabsheet'; });
    },
    tabs: function (c) {
      var sheets = Kinds.pagecontrol.sheets(c);
      var act = num(c.p.activePage, 0);
      c.tabbar.innerHTML = '';
      sheets.forEach(function (sh, i) {
        var t = el('button', 'tv-tab', c.tabbar);
        t.type = 'button';
        t.id = sh.id + '-tab';
        t.setAttribute('role', 'tab');
        t.setAttribute('data-index', String(i));
        t.textContent = sh.p.caption || '';
        t.style.display = sh.p.tabVisible === false ? 'none' : '';
        t.classList.toggle('tv-active', i === act);
        t.setAttribute('aria-selected', i === act ? 'true' : 'false');
        sh.el.classList.toggle('tv-active', i === act);
      });
      c.tabbar.style.display = c.p.tabsVisible === false ? 'none' : '';
      c.el.classList.toggle('tv-notabs', c.p.tabsVisible === false);
    },
    layoutPages: function (c) {
      var W = c.pages.clientWidth, H = c.pages.clientHeight;
      var refW = num(c.p.width, 0) - (c.el.offsetWidth - W);
      var refH = num(c.p.height, 0) - (c.el.offsetHeight - H);
      Kinds.pagecontrol.sheets(c).forEach(function (sh) {
        var s = sh.el.style;
        s.left = '0px'; s.top = '0px'; s.width = W + 'px'; s.height = H + 'px';
        if (sh.el.classList.contains('tv-active')) layoutKids(sh.kids, sh.body.clientWidth, sh.body.clientHeight, refW, refH);
      });
    },
    update: function (c, p) {
      if (p.activePage !== undefined || p.tabsVisible !== undefined) {
        Kinds.pagecontrol.tabs(c);
        S.layoutDirty = true;
      }
    }
  };

  Kinds.tabsheet = {
    build: function (c) { buildContainer(c); c.body.classList.add('tv-scroll'); bindClick(c); },
    update: function (c, p) {
      if ((p.caption !== undefined || p.tabVisible !== undefined) && c.parent && c.parent.cls === 'pagecontrol') {
        Kinds.pagecontrol.tabs(c.parent);
        S.layoutDirty = true;
      }
    }
  };

  Kinds.timer = {
    build: function (c) { c.el = el('div'); c.el.style.display = 'none'; c.handle = 0; },
    update: function (c, p, isNew) {
      if (isNew || p.interval !== undefined || p.enabled !== undefined || p.once !== undefined) Kinds.timer.restart(c);
      c.el.style.display = 'none';
    },
    restart: function (c) {
      Kinds.timer.stop(c);
      if (c.p.enabled === false || S.ended) return;
      var ms = Math.max(10, num(c.p.interval, 1000));
      c.handle = setInterval(function () { Kinds.timer.tick(c); }, ms);
    },
    tick: function (c) {
      if (S.ended || !S.ctls[c.id]) { Kinds.timer.stop(c); return; }
      if (c.p.once) { c.p.enabled = false; Kinds.timer.stop(c); }
      runClientEvent(c, 'timer');
      if (has(c.p.events, 'timer')) sendEvent(c.win.id, c.id, 'timer', [], null);
    },
    stop: function (c) { if (c.handle) { clearInterval(c.handle); c.handle = 0; } },
    destroy: function (c) { Kinds.timer.stop(c); }
  };

  Kinds.fileupload = {
    build: function (c) {
      c.el = el('div');
      c.fileEl = el('input', 'tv-file-input', c.el);
      c.fileEl.type = 'file';
      c.fileEl.id = c.id + '-fileEl';
      c.btn = el('label', 'tv-file-btn', c.el);
      c.btn.htmlFor = c.fileEl.id;
      c.nameEl = el('span', 'tv-file-name', c.el);
      c.nameEl.textContent = TXT.noFile;
      c.inputs = [c.fileEl];
      c.fileEl.addEventListener('change', function () {
        var f = c.fileEl.files && c.fileEl.files[0];
        if (!f) return;
        c.nameEl.textContent = f.name;
        uploadFile(c, f);
        c.fileEl.value = '';
      });
    },
    update: function (c, p) {
      if (p.caption !== undefined || !c.btn.textContent) setText(c.btn, c.p.caption || TXT.choose);
      if (p.accept !== undefined) { if (c.p.accept) c.fileEl.accept = c.p.accept; else c.fileEl.removeAttribute('accept'); }
    }
  };

  function uploadFile(c, file) {
    var w = c.win;
    enqueue({ kind: 'upload', c: c.id, w: w.id, file: file,
      mask: requestMask(c) || { host: w.main ? doc.body : w.el, fixed: w.main, text: TXT.loading } });
  }

  // ---------------------------------------------------------------------------------------------
  // Alerts and the upload dialog: the client's own modal boxes.

  function showNextAlert() {
    if (S.alertBox || !S.alerts.length) return;
    var a = S.alerts.shift();
    var back = el('div', 'tv-modal-back tv-alert-back', doc.body);
    var box = el('div', 'tv-win tv-dialog tv-alert', doc.body);
    box.setAttribute('role', 'alertdialog');
    S.z += 2;
    back.style.zIndex = S.z + 1000 - 1;
    box.style.zIndex = S.z + 1000;
    back.style.display = 'block';
    var bar = el('div', 'tv-win-title', box);
    el('span', 'tv-win-caption', bar).textContent = a.title || TXT.alertTitle;
    var body = el('div', 'tv-alert-body', box);
    el('div', 'tv-alert-icon', body).textContent = 'i';
    var msg = el('div', 'tv-alert-text', body);
    msg.textContent = a.text === undefined || a.text === null ? '' : String(a.text);
    var foot = el('div', 'tv-alert-foot', box);
    var ok = el('button', 'tv-alert-ok tv-btn-primary', foot);
    ok.type = 'button';
    ok.textContent = TXT.ok;
    S.alertBox = box;
    S.alertShown = a.text;
    function done() {
      box.remove();
      back.remove();
      S.alertBox = null;
      S.alertShown = null;
      showNextAlert();
    }
    ok.addEventListener('click', done);
    box.addEventListener('keydown', function (ev) { if (ev.key === 'Enter' || ev.key === 'Escape') { ev.preventDefault(); done(); } });
    ok.focus({ preventScroll: true });
  }

  function showUploadDialog(op) {
    var c = S.ctls[op.id];
    if (!c) return;
    var back = el('div', 'tv-modal-back', doc.body);
    var box = el('div', 'tv-win tv-dialog tv-upload-dlg', doc.body);
    S.z += 2;
    back.style.zIndex = S.z - 1;
    box.style.zIndex = S.z;
    back.style.display = 'block';
    var bar = el('div', 'tv-win-title', box);
    el('span', 'tv-win-caption', bar).textContent = op.title || TXT.upload;
    var x = el('button', 'tv-win-close', bar);
    x.type = 'button';
    x.textContent = '\u00d7';
    var body = el('div', 'tv-upload-body', box);
    var input = el('input', 'tv-file-input', body);
    input.type = 'file';
    input.id = c.id + '-dlgFileEl';
    var accept = op.accept || c.p.accept;
    if (accept) input.accept = accept;
    var pick = el('label', 'tv-file-btn', body);
    pick.htmlFor = input.id;
    pick.textContent = TXT.choose;
    var name = el('div', 'tv-file-name', body);
    name.textContent = TXT.noFile;
    var foot = el('div', 'tv-alert-foot', box);
    var cancel = el('button', 'tv-upload-cancel', foot);
    cancel.type = 'button';
    cancel.textContent = TXT.cancel;
    var ok = el('button', 'tv-upload-ok tv-btn-primary', foot);
    ok.type = 'button';
    ok.textContent = TXT.ok;
    ok.disabled = true;
    input.addEventListener('change', function () {
      var f = input.files && input.files[0];
      name.textContent = f ? f.name : TXT.noFile;
      ok.disabled = !f;
    });
    function close() { box.remove(); back.remove(); }
    x.addEventListener('click', close);
    cancel.addEventListener('click', close);
    ok.addEventListener('click', function () {
      var f = input.files && input.files[0];
      if (!f) return;
      close();
      uploadFile(c, f);
    });
  }

  // ---------------------------------------------------------------------------------------------
  // Applying the server's operations, strictly in order.

  function applyOps(ops) {
    if (!Array.isArray(ops)) return;
    for (var i = 0; i < ops.length && !S.ended; i++) {
      try {
        applyOp(ops[i]);
      } catch (err) {
        console.error('torvan: op failed:', err, ops[i]);
      }
    }
    if (!S.ended) flushLayout();
  }

  function applyOp(op) {
    var c;
    switch (op && op.op) {
      case 'window': applyWindow(op); break;
      case 'closeWindow': {
        var w = S.wins[op.w];
        if (w) hideWindow(w);
        break;
      }
      case 'create': createCtl(op); break;
      case 'set':
        c = S.ctls[op.id];
        if (c) setProps(c, op.p || {}, false);
        break;
      case 'destroy':
        c = S.ctls[op.id];
        if (c) destroyCtl(c);
        break;
      case 'js':
        // Scripts may read what the preceding ops changed, so lay out first.
        flushLayout();
        runJs(String(op.code || ''));
        break;
      case 'alert':
        // The client's own connection message is shown once however many requests failed.
        if (op.coalesce && (S.alertShown === op.text || S.alerts.some(function (a) { return a.text === op.text; }))) break;
        S.alerts.push(op);
        showNextAlert();
        break;
      case 'upload': showUploadDialog(op); break;
      case 'download': download(op); break;
      case 'cookie': setCookie(op); break;
      case 'theme': setTheme(op.name); break;
      case 'mask': {
        c = op.id ? S.ctls[op.id] : null;
        var host = c ? c.el : doc.body;
        var old = c ? c.maskEl : S.pageMask;
        if (old) hideMask(old);
        var m = makeMask(host, op.text || '', !c);
        if (c) c.maskEl = m; else S.pageMask = m;
        break;
      }
      case 'unmask':
        c = op.id ? S.ctls[op.id] : null;
        if (c) { hideMask(c.maskEl); c.maskEl = null; } else { hideMask(S.pageMask); S.pageMask = null; }
        break;
      case 'end': endSession(op.html || ''); break;
      case 'redirect':
        stopAll();
        global.location.href = op.url;
        break;
      default:
        console.warn('torvan: unknown op', op);
    }
  }

  function download(op) {
    var a = el('a', '', doc.body);
    a.href = op.url;
    a.setAttribute('download', op.name || '');
    a.style.display = 'none';
    a.click();
    setTimeout(function () { a.remove(); }, 1000);
  }

  function setCookie(op) {
    var parts = [String(op.name) + '=' + String(op.value === undefined ? '' : op.value)];
    parts.push('path=' + (op.path || '/'));
    if (op.expires) parts.push('expires=' + op.expires);
    parts.push('SameSite=Lax');
    doc.cookie = parts.join('; ');
  }

  function setTheme(name) {
    var n = /^[A-Za-z0-9_\-]+$/.test(String(name || '')) ? String(name) : DEFAULT_THEME;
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
    link.onload = function () { S.layoutDirty = true; scheduleLayout(); };
    var href = '/x/client/themes/' + n + '.css';
    if (link.getAttribute('href') !== href) link.setAttribute('href', href);
    var root = doc.documentElement;
    Array.prototype.slice.call(root.classList).forEach(function (k) {
      if (k.indexOf('tv-theme-') === 0) root.classList.remove(k);
    });
    root.classList.add('tv-theme-' + n);
    S.theme = n;
  }

  function stopAll() {
    S.ended = true;
    S.queue = [];
    Object.keys(S.ctls).forEach(function (id) {
      var c = S.ctls[id];
      if (c.cls === 'timer') Kinds.timer.stop(c);
    });
  }

  function endSession(html) {
    stopAll();
    doc.open();
    doc.write(html);
    doc.close();
  }

  // ---------------------------------------------------------------------------------------------
  // Screen size reports and re-layout on resize

  var layoutQueued = false;
  function scheduleLayout() {
    if (layoutQueued) return;
    layoutQueued = true;
    global.requestAnimationFrame(function () {
      layoutQueued = false;
      if (!S.ended) flushLayout();
    });
  }

  function reportScreen(force) {
    var W = doc.documentElement.clientWidth, H = doc.documentElement.clientHeight;
    var key = W + 'x' + H;
    if (!force && key === S.lastScreen) return;
    S.lastScreen = key;
    sendEvent('w0', null, '_screen', ['width=' + W, 'height=' + H], null);
  }

  function onResize() {
    if (S.ended) return;
    S.layoutDirty = true;
    scheduleLayout();
    clearTimeout(S.resizeTimer);
    S.resizeTimer = setTimeout(function () { reportScreen(false); }, 200);
  }

  // ---------------------------------------------------------------------------------------------
  // Public entry points

  function boot(cfg) {
    cfg = cfg || {};
    S.s = cfg.s;
    setTheme(cfg.theme || DEFAULT_THEME);
    doc.body.classList.add('tv-body-root');
    applyOps(cfg.ops || []);
    global.addEventListener('resize', onResize);
    reportScreen(true);
  }

  // The request function that the server's snippets call.
  function ajaxRequest(win, event, params /* , flag: kept in the browser */) {
    var id = win && typeof win === 'object' ? (win.id || (win.window && win.window.id)) : win;
    if (!id) id = 'w0';
    var p = Array.isArray(params) ? params.map(function (x) { return String(x); }) : [];
    sendEvent(String(id), null, String(event), p, null);
  }

  global.ajaxRequest = ajaxRequest;
  global.Torvan = {
    boot: boot,
    ajaxRequest: ajaxRequest,
    // For tests and debugging: true when no request is queued or in flight.
    idle: function () { return !S.inFlight && S.queue.length === 0; },
    answered: function () { return S.sent; },
    ctl: function (id) { return S.ctls[id] || null; },
    byName: function (name) {
      for (var id in S.ctls) if (S.ctls[id].p.name === name) return S.ctls[id];
      return null;
    },
    layout: function () { S.layoutDirty = true; flushLayout(); },
    // Applies ops as if the server had answered them (debugging from the console).
    apply: applyOps,
    theme: function () { return S.theme; },
    session: function () { return S.s; },
    ended: function () { return S.ended; }
  };
})(window);
