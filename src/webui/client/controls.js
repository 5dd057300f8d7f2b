/*
 * Controls: one record per server-side control with its DOM elements; creation, moves,
 * destruction, the properties every class shares, browser-side handlers and the events sent
 * to the server. What a class draws and how it reads user input is its entry in T.Kinds.
 */
(function (T) {
  'use strict';

  var global = globalThis;
  var S = T.state, core = T.core, fontFamily = T.format.fontFamily, num = T.format.num;

  // The control classes by `cls`, filled by the files under kinds/. An entry has build(c) and
  // update(c, changedProps, isNew); optional autoSize(c), placed(c, w, h) and destroy(c).
  var Kinds = {};

  function kindOf(c) {
    return Kinds[c.cls] || Kinds.simplepanel;
  }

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
    this.m = null;        // the anchor margins (geometry.margins)
  }

  function attach(c, w, parentId) {
    var owner = parentId ? S.ctls[parentId] : null;
    var oldOwner = c.parent || (c.win && c.attached ? c.win : null);
    if (c.parent) T.placement.touch(c.parent);
    if (oldOwner) {
      var i = oldOwner.kids.indexOf(c);
      if (i >= 0) oldOwner.kids.splice(i, 1);
    }
    c.win = w;
    c.parent = owner || null;
    var o = owner || w;
    o.kids.push(c);
    (o.body || w.body).appendChild(c.el);
    if (owner) T.access.button(owner);
    c.attached = true;
    c.snap = true;
    T.placement.touch(c);
    if (owner && owner.cls === 'pagecontrol') Kinds.pagecontrol.tabs(owner);
  }

  function create(op) {
    if (S.ctls[op.id]) destroy(S.ctls[op.id]);
    var w = S.wins[op.w] || S.wins[S.winOrder[0]];
    if (!w) return;
    var c = new Ctl(op.id, op.cls, w);
    S.ctls[op.id] = c;
    kindOf(c).build(c);
    c.el.id = c.id;
    c.el.classList.add('tv-ctl', 'tv-' + op.cls);
    c.sender.el = c.el;
    attach(c, w, op.parent);
    setProps(c, op.p || {}, true);
    if (c.handlers.afterrender || c.handlers.render) S.afterRender.push(c);
  }

  function destroy(c) {
    for (var i = c.kids.length - 1; i >= 0; i--) destroy(c.kids[i]);
    var kind = Kinds[c.cls];
    if (kind && kind.destroy) kind.destroy(c);
    if (c.parent) T.placement.touch(c.parent);
    var o = c.parent || c.win;
    var j = o.kids.indexOf(c);
    if (j >= 0) o.kids.splice(j, 1);
    if (c.el.parentNode) c.el.parentNode.removeChild(c.el);
    if (c.maskEl) core.hideMask(c.maskEl);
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
    T.placement.touch(c);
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
    // New inline CSS wipes the class's own inline styling, so that is redone in full.
    kindOf(c).update(c, !isNew && p.css !== undefined ? c.p : p, isNew);
    if (geo) {
      c.snap = true;
      S.layoutDirty = true;
    }
    if (p.events !== undefined || p.clientEvents !== undefined || isNew) {
      var clickable = core.has(c.p.events, 'click') || !!c.handlers.click;
      c.el.classList.toggle('tv-clickable', clickable);
      T.access.button(c);
    }
  }

  function paintFont(s, f) {
    if (f && typeof f === 'object') {
      s.fontFamily = fontFamily(f.name);
      s.fontSize = f.size ? f.size + 'pt' : '';
      s.color = f.color || '';
      s.fontWeight = f.bold ? 'bold' : '';
      s.fontStyle = f.italic ? 'italic' : '';
      var deco = [];
      if (f.underline) deco.push('underline');
      if (f.strike) deco.push('line-through');
      s.textDecoration = deco.join(' ');
    } else {
      s.fontFamily = s.fontSize = s.color = s.fontWeight = s.fontStyle = s.textDecoration = '';
    }
  }

  // Classes that paint a surface of the theme where the application gives no colour.
  var THEME_SURFACES = { grid: '--tv-bg', listbox: '--tv-input-bg', edit: '--tv-input-bg',
    numberedit: '--tv-input-bg', memo: '--tv-input-bg', combobox: '--tv-input-bg',
    datetime: '--tv-input-bg' };

  // Application backgrounds ("#rrggbb") that white text needed darker -> the darker colour; every
  // control of that colour shows it, so that one colour of the design stays one colour.
  var darkened = {};

  function shownColor(color) {
    return color ? darkened[String(color).toLowerCase()] || color : '';
  }

  function darken(from, to) {
    darkened[from] = to;
    for (var id in S.ctls) {
      var x = S.ctls[id];
      if (x.p.color && String(x.p.color).toLowerCase() === from) (x.bgEl || x.el).style.backgroundColor = to;
    }
  }

  // The background behind control c's text: the nearest control (or its window) that paints
  // one, else the theme's surface. {owner: the control or null, color}.
  function backdrop(c, outside) {
    for (var x = outside ? c.parent : c; x; x = x.parent) {
      if (x.p.color) return { owner: x, color: shownColor(x.p.color) };
      if (THEME_SURFACES[x.cls]) return { owner: null, color: core.themeColor(THEME_SURFACES[x.cls]) };
    }
    if (c.win && c.win.p.color) return { owner: null, color: c.win.p.color };
    return { owner: null, color: core.themeColor('--tv-bg') };
  }

  function isLarge(f) {
    var px = num(f.size, 9) * 4 / 3;
    return px >= 24 || (!!f.bold && px >= 18.66);
  }

  // The colour to show for text in font f of control c against `bg`: a colour, "outside" (what
  // lies behind the control: its field label) or left out (the control's own backdrop). The
  // application's own colour, made legible (format.legible); a background of the
  // application's that must darken for white text is repainted here.
  function legibleText(c, f, bg) {
    var b = bg && bg !== 'outside' ? { owner: null, color: bg } : backdrop(c, bg === 'outside');
    var fix = T.format.legible(String(f.color).toLowerCase(), String(b.color).toLowerCase(), isLarge(f));
    if (!fix) return f.color;
    if (b.owner && fix.bg !== String(b.color).toLowerCase()) darken(String(b.owner.p.color).toLowerCase(), fix.bg);
    return fix.fg;
  }

  // Text colours were made legible against the theme in effect: again after a theme change.
  function repaintText() {
    for (var id in S.ctls) {
      var c = S.ctls[id];
      if (c.p.font && c.p.font.color) (c.fontEl || c.el).style.color = legibleText(c, c.p.font);
      if (c.cls === 'grid' && c.p.titleFont && c.p.titleFont.color) kindOf(c).update(c, { titleFont: c.p.titleFont }, false);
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
    var fontStyle = c.fontEl ? c.fontEl.style : s;
    paintFont(fontStyle, p.font);
    var bgEl = c.bgEl || c.el;
    bgEl.style.backgroundColor = shownColor(p.color);
    if (p.font && p.font.color) fontStyle.color = legibleText(c, p.font);
    if (!c.input) core.contrastText(bgEl, p.color);
    if (p.hint) c.el.title = p.hint; else c.el.removeAttribute('title');
    s.cursor = p.cursor || '';
    var disabled = p.enabled === false;
    c.el.classList.toggle('tv-disabled', disabled);
    if (c.inputs) c.inputs.forEach(function (i) { i.disabled = disabled; });
    c.el.style.display = p.visible === false ? 'none' : '';
  }

  // Handler names the client calls itself; every other name is a DOM event of the control.
  var OWN_HANDLERS = { click: 1, dblclick: 1, change: 1, select: 1, enter: 1, timer: 1,
    afterrender: 1, render: 1, tabchange: 1, rowclick: 1, rowdblclick: 1, pagechange: 1 };

  // Browser-side handlers: afterrender runs once after layout, timer runs on ticks.
  function bindClientEvents(c) {
    var ce = c.p.clientEvents || {};
    var name;
    c.handlers = {};
    for (name in ce) {
      if (!Object.prototype.hasOwnProperty.call(ce, name)) continue;
      var f = core.compileHandler(ce[name]);
      if (f) c.handlers[name] = f;
    }
    for (name in c.handlers) {
      if (OWN_HANDLERS[name] || c.bound[name]) continue;
      c.bound[name] = true;
      (function (n) {
        var target = c.input || c.el;
        target.addEventListener(n, function (ev) { runClientEvent(c, n, ev); });
      })(name);
    }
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

  // What a request started by control c covers while it runs: the control's screen mask covers
  // its window; a grid's loading text covers the grid.
  function requestMask(c) {
    var m = c.p.mask;
    if (m) {
      var w = c.win;
      return { host: w.main ? global.document.body : w.el, fixed: w.main, text: m.showMessage ? (m.text || T.texts.get('loading')) : '' };
    }
    if (c.cls === 'grid' && c.p.loadMask) return { host: c.el, fixed: false, text: String(c.p.loadMask) };
    return null;
  }

  // Sends a control event when the server listens for it; runs a browser-side handler first.
  function fire(c, e, p, domEvent) {
    if (c.p.enabled === false) return;
    runClientEvent(c, e, domEvent);
    if (core.has(c.p.events, e)) T.transport.sendEvent(c.win.id, c.id, e, p, requestMask(c));
  }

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

  function set(op) {
    var c = S.ctls[op.id];
    if (c) setProps(c, op.p || {}, false);
  }

  function remove(op) {
    var c = S.ctls[op.id];
    if (c) destroy(c);
  }

  T.Kinds = Kinds;
  T.controls = {
    create: create, set: set, remove: remove, destroy: destroy, kindOf: kindOf,
    runClientEvent: runClientEvent, requestMask: requestMask, fire: fire, bindClick: bindClick,
    legibleText: legibleText, repaintText: repaintText
  };
})(globalThis.Torvan = globalThis.Torvan || {});
