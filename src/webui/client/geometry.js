/*
 * Docking and anchor arithmetic: where each child of a container goes, from the server's design
 * geometry and the container's real client size. Works on plain control records
 * ({cls, p, snap, m}); no DOM, so node loads it.
 */
(function (T) {
  'use strict';

  var num = T.format.num;

  // Docked children are laid out group by group in this order, each group in creation order.
  var DOCK_ORDER = ['top', 'bottom', 'left', 'right', 'client'];
  // Kinds that their own code places (a tab sheet by its page control) or that are never shown.
  var SELF_PLACED = { timer: true, tabsheet: true };

  // The box of a control docked to `align` in the free rectangle r ({l, t, r, b}), which shrinks
  // by what the control takes.
  function dock(align, w, h, r) {
    var x, y, W, H;
    switch (align) {
      case 'top': x = r.l; y = r.t; W = r.r - r.l; H = h; r.t += h; break;
      case 'bottom': x = r.l; y = r.b - h; W = r.r - r.l; H = h; r.b -= h; break;
      case 'left': x = r.l; y = r.t; W = w; H = r.b - r.t; r.l += w; break;
      case 'right': x = r.r - w; y = r.t; W = w; H = r.b - r.t; r.r -= w; break;
      default: x = r.l; y = r.t; W = r.r - r.l; H = r.b - r.t; break;
    }
    return { x: x, y: y, w: Math.max(0, W), h: Math.max(0, H) };
  }

  // What anchoring keeps from the design: the distances to the right and bottom edges and the
  // relative centre, all against the parent's design size refW × refH.
  function margins(p, refW, refH) {
    var L = num(p.left, 0), T0 = num(p.top, 0), W = num(p.width, 0), H = num(p.height, 0);
    return {
      right: refW - (L + W),
      bottom: refH - (T0 + H),
      cx: refW > 0 ? (L + W / 2) / refW : 0,
      cy: refH > 0 ? (T0 + H / 2) / refH : 0
    };
  }

  // The box of an anchored control in a parent of client size cw × ch: left+right stretch,
  // right alone moves, "centre" keeps the distance from the parent's centre (a control centred
  // on its page follows the page's centre), neither keeps the relative centre; the same
  // vertically without "centre".
  function anchor(p, m, cw, ch, refW, refH) {
    var L = num(p.left, 0), T0 = num(p.top, 0), W = num(p.width, 0), H = num(p.height, 0);
    var a = Array.isArray(p.anchors) ? p.anchors : ['left', 'top'];
    var aL = a.indexOf('left') >= 0, aR = a.indexOf('right') >= 0;
    var aT = a.indexOf('top') >= 0, aB = a.indexOf('bottom') >= 0;
    if (aL && aR) W = Math.max(0, cw - L - m.right);
    else if (aR) L = cw - W - m.right;
    else if (!aL && refW > 0 && a.indexOf('centre') >= 0) L += Math.round((cw - refW) / 2);
    else if (!aL && refW > 0) L = Math.round(m.cx * cw - W / 2);
    if (aT && aB) H = Math.max(0, ch - T0 - m.bottom);
    else if (aB) T0 = ch - H - m.bottom;
    else if (!aT && refH > 0) T0 = Math.round(m.cy * ch - H / 2);
    return { x: L, y: T0, w: W, h: H };
  }

  function laidOut(c) {
    return c.p.visible !== false && !SELF_PLACED[c.cls];
  }

  // A row of controls side by side from the left edge (the tabs of a tab bar designed for a
  // phone) spreads in proportion over a wider parent of client width cw. `items` are the
  // [{c, box}] of the anchored children; anything else than one such row stays as it is.
  function spread(items, cw) {
    if (items.length < 2) return;
    var row = items.slice().sort(function (a, b) { return a.box.x - b.box.x; });
    var first = row[0].box;
    if (Math.abs(first.x) > 1) return;
    for (var i = 1; i < row.length; i++) {
      var prev = row[i - 1].box, b = row[i].box;
      if (Math.abs(b.x - (prev.x + prev.w)) > 1 || b.y !== first.y || b.h !== first.h) return;
    }
    var last = row[row.length - 1].box;
    var width = last.x + last.w;
    if (width <= 0 || cw <= width + 1) return;
    row.forEach(function (it) {
      var x = Math.round(it.box.x * cw / width);
      it.box.w = Math.round((it.box.x + it.box.w) * cw / width) - x;
      it.box.x = x;
    });
  }

  // The boxes of the children `kids` in a parent of client size cw × ch designed as refW × refH:
  // docked children first, then anchored ones, as [{c, box}] in the order they are placed. A
  // child with `snap` set takes its anchor margins from its current geometry first. A drawer
  // (`drawer` set) is docked over its neighbours without taking their room; with `opts.spread`
  // a row of anchored children fills the width (spread).
  function arrange(kids, cw, ch, refW, refH, opts) {
    var out = [];
    var rect = { l: 0, t: 0, r: cw, b: ch };
    var i, c;
    for (var g = 0; g < DOCK_ORDER.length; g++) {
      for (i = 0; i < kids.length; i++) {
        c = kids[i];
        if (!laidOut(c) || (c.p.align || 'none') !== DOCK_ORDER[g]) continue;
        var r = c.p.drawer ? { l: rect.l, t: rect.t, r: rect.r, b: rect.b } : rect;
        out.push({ c: c, box: dock(c.p.align, num(c.p.width, 0), num(c.p.height, 0), r) });
      }
    }
    var free = [];
    for (i = 0; i < kids.length; i++) {
      c = kids[i];
      if (!laidOut(c) || (c.p.align && c.p.align !== 'none')) continue;
      if (c.snap || !c.m) {
        c.m = margins(c.p, refW, refH);
        c.snap = false;
      }
      free.push({ c: c, box: anchor(c.p, c.m, cw, ch, refW, refH) });
    }
    if (opts && opts.spread) spread(free, cw);
    return out.concat(free);
  }

  T.geometry = { dock: dock, margins: margins, anchor: anchor, spread: spread, arrange: arrange };
})(globalThis.Torvan = globalThis.Torvan || {});
