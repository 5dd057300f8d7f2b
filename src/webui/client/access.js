/*
 * Accessible names the designs leave implicit: a field or list without a label of its own is
 * named (its `nameEl`, else its input) by the label control beside it (to its left on the same
 * line, or just above it), else by its hint or the name its class gives (`defaultName`); and a
 * control that answers clicks is a button.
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

  // Classes that draw only text or a picture; the others have controls of their own inside.
  var PLAIN = { label: 1, panel: 1, simplepanel: 1, image: 1, groupbox: 1 };

  function onKey(ev) {
    if (ev.target !== ev.currentTarget || (ev.key !== 'Enter' && ev.key !== ' ')) return;
    ev.preventDefault();
    ev.currentTarget.click();
  }

  // A control that answers clicks is a button for the keyboard and for screen readers too
  // (role, focus, Enter and Space), unless it is one already or holds other controls.
  function button(c) {
    var on = c.el.classList.contains('tv-clickable') && !!PLAIN[c.cls] && c.kids.length === 0 &&
      !Array.prototype.some.call(c.el.querySelectorAll('button, input, select, textarea, a[href], [tabindex]'),
        function (e) { return !e.closest('[style*="display: none"]'); });
    if (on === !!c.asButton) return;
    c.asButton = on;
    if (on) {
      c.el.setAttribute('role', 'button');
      c.el.tabIndex = 0;
      c.el.addEventListener('keydown', onKey);
    } else {
      c.el.removeAttribute('role');
      c.el.removeAttribute('tabindex');
      c.el.removeEventListener('keydown', onKey);
    }
  }

  T.access = { queue: queue, afterLayout: afterLayout, gap: gap, button: button };
})(globalThis.Torvan = globalThis.Torvan || {});
