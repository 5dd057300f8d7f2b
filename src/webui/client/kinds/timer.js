/*
 * The timer: not shown; on each tick it runs its browser-side handler and, when the server
 * listens, sends the timer event. A `once` timer disables itself after the first tick (in the
 * browser only; the server is not told).
 */
(function (T) {
  'use strict';

  var S = T.state, Kinds = T.Kinds, el = T.core.el, num = T.format.num;

  var K = Kinds.timer = {
    build: function (c) { c.el = el('div'); c.el.style.display = 'none'; c.handle = 0; },
    update: function (c, p, isNew) {
      if (isNew || p.interval !== undefined || p.enabled !== undefined || p.once !== undefined) K.restart(c);
      c.el.style.display = 'none';
    },
    restart: function (c) {
      K.stop(c);
      if (c.p.enabled === false || S.ended) return;
      var ms = Math.max(10, num(c.p.interval, 1000));
      c.handle = setInterval(function () { K.tick(c); }, ms);
    },
    tick: function (c) {
      if (S.ended || !S.ctls[c.id]) { K.stop(c); return; }
      if (c.p.once) { c.p.enabled = false; K.stop(c); }
      T.controls.runClientEvent(c, 'timer');
      if (T.core.has(c.p.events, 'timer')) T.transport.sendEvent(c.win.id, c.id, 'timer', [], null);
    },
    stop: function (c) { if (c.handle) { clearInterval(c.handle); c.handle = 0; } },
    destroy: function (c) { K.stop(c); }
  };
})(globalThis.Torvan = globalThis.Torvan || {});
