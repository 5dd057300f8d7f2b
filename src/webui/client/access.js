/*
 * Accessible names the designs leave implicit: a field or list without a label of its own is
 * named (its `nameEl`, else its input) by the label control beside it (to its left on the same
 * line, or just above it), else by its hint or the name its class gives (`defaultName`).
 */
(function (T) {
  'use strict';

  var S = T.state, num = T.format.num;
  var queued = [];

  // The distance from label box l to field box f when l names f (left of it on its line, or
  // above it), else -1.
  function gap(l, f) {
    var lMid = l.y + l.h / 2;
    if (lMid >= f.y && lMid <= f.y + f.h && l.x + l.w <= f.x + 4) return f.x - (l.x + l.w);
    var overlap = Math.min(l.x + l.w, f.x + f.w) - Math.max(l.x, f.x);
    if (overlap > 0 && l.y + l.h <= f.y + 4 && f.y - (l.y + l.h) <= 12) return f.y - (l.y + l.h);
    return -1;
  }

  function box(c) {
    return { x: num(c.p.left, 0), y: num(c.p.top, 0), w: num(c.p.width, 0), h: num(c.p.height, 0) };
  }

  function nameOne(c) {
    var target = c.nameEl || c.input;
    if (!S.ctls[c.id] || !target) return;
    var f = box(c), best = null, bestGap = Infinity;
    (c.parent || c.win).kids.forEach(function (k) {
      if (k.cls !== 'label' || !k.p.caption || k.p.visible === false) return;
      var g = gap(box(k), f);
      if (g >= 0 && g < bestGap) { best = k; bestGap = g; }
    });
    if (best) target.setAttribute('aria-labelledby', best.id);
    else if (c.p.hint || c.defaultName) target.setAttribute('aria-label', String(c.p.hint || c.defaultName));
  }

  // A field whose own label is hidden; named after the next layout, when its neighbours exist.
  function queue(c) {
    queued.push(c);
  }

  function afterLayout() {
    var list = queued;
    queued = [];
    list.forEach(nameOne);
  }

  T.access = { queue: queue, afterLayout: afterLayout, gap: gap };
})(globalThis.Torvan = globalThis.Torvan || {});
