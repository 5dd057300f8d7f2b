/*
 * Layout in the page: absolute pixels from the server, then docking and anchors against the
 * real client sizes (the arithmetic is geometry.js). Runs after each batch of ops and, at most
 * once a frame, after resizes and late loads. After a batch of ops the layout is incremental: a
 * control whose box stays the same and in which nothing changed since (touch) keeps its place,
 * children included, so that a reply adding one card to a page of hundreds lays out that card.
 */
(function (T) {
  'use strict';

  var global = globalThis;
  var S = T.state, num = T.format.num, arrange = T.geometry.arrange;

  // Everything is placed again, or only what changed (see above).
  var full = true;

  // Control c changed (a property, a child added, moved or gone): it and the containers around
  // it are placed again by the next incremental layout.
  function touch(c) {
    for (var x = c; x; x = x.parent) x.relayout = true;
  }

  function all(incremental) {
    S.layoutDirty = false;
    full = !incremental;
    for (var i = 0; i < S.winOrder.length; i++) {
      var w = S.wins[S.winOrder[i]];
      if (!w) continue;
      if (!w.main) {
        if (!w.shown) continue;
        T.windows.place(w);
      }
      kids(w.kids, w.body.clientWidth, w.body.clientHeight, w.refW, w.refH);
    }
    if (T.nav) T.nav.afterLayout();
    if (T.access) T.access.afterLayout();
    var list = S.afterRender;
    S.afterRender = [];
    for (var j = 0; j < list.length; j++) {
      var c = list[j];
      if (!S.ctls[c.id]) continue;
      T.controls.runClientEvent(c, 'afterrender');
      T.controls.runClientEvent(c, 'render');
    }
  }

  function flush(incremental) {
    if (S.layoutDirty) all(incremental);
  }

  function kids(list, cw, ch, refW, refH) {
    levels([{ list: list, cw: cw, ch: ch, refW: refW, refH: refH }]);
  }

  // Places the controls of containers level by level: every box of one level is written before
  // any size of the next is read, so the browser lays the page out once a level rather than once
  // a container (hundreds of repeated cards would otherwise cost hundreds of layouts a reply).
  function levels(groups) {
    while (groups.length) {
      var containers = [];
      groups.forEach(function (g) {
        var items = arrange(g.list, g.cw, g.ch, g.refW, g.refH, g.opts);
        items.forEach(function (it) {
          var c = it.c, b = it.box, old = c.placedBox;
          if (!full && !c.relayout && old && old.x === b.x && old.y === b.y && old.w === b.w && old.h === b.h) return;
          c.placedBox = { x: b.x, y: b.y, w: b.w, h: b.h };
          c.relayout = false;
          write(c, b.x, b.y, b.w, b.h);
          if (c.body && c.kids.length) containers.push(c);
        });
        pushDown(items);
      });
      groups = [];
      containers.forEach(function (c) {
        if (c.cls === 'pagecontrol') { T.Kinds.pagecontrol.layoutPages(c); return; }
        var b = c.body;
        groups.push({ list: c.kids, cw: b.clientWidth, ch: b.clientHeight,
          refW: num(c.p.width, 0) - (c.el.offsetWidth - b.clientWidth),
          refH: num(c.p.height, 0) - (c.el.offsetHeight - b.clientHeight),
          opts: c.el.classList.contains('tv-bar') ? SPREAD : null });
      });
    }
  }

  // A control that grew beyond its box (a grid showing its whole page) pushes the controls placed
  // below it, across its width, down by as much, so that it never covers them. Docked controls keep
  // their place: their side of the container is theirs.
  function pushDown(items) {
    var grown = items.filter(function (it) { return it.c.grownBy > 0; });
    items.forEach(function (it) {
      var c = it.c, b = it.box, by = 0;
      if (c.p.align && c.p.align !== 'none') return;
      grown.forEach(function (g) {
        var gb = g.box;
        if (g.c !== c && b.y >= gb.y + gb.h - 1 && b.x < gb.x + gb.w && b.x + b.w > gb.x) by += g.c.grownBy;
      });
      if (by === (c.pushedBy || 0)) return;
      c.pushedBy = by;
      c.el.style.top = (b.y + by) + 'px';
    });
  }

  var SPREAD = { spread: true };
  // The height a finger needs; dialog buttons get it on touch screens.
  var TOUCH_HEIGHT = 44;

  function write(c, x, y, w, h) {
    var s = c.el.style;
    var kind = T.Kinds[c.cls];
    if (h < TOUCH_HEIGHT && c.el.classList.contains('tv-dlg-btn') && T.nav && T.nav.coarse()) {
      // Grown upwards: the button keeps its bottom edge at the dialog's foot.
      y -= TOUCH_HEIGHT - h;
      h = TOUCH_HEIGHT;
    }
    s.left = x + 'px';
    s.top = y + 'px';
    c.pushedBy = 0;
    if (kind && kind.autoSize && kind.autoSize(c)) {
      s.width = s.height = '';
    } else {
      s.width = w + 'px';
      s.height = h + 'px';
    }
    if (kind && kind.placed) kind.placed(c, w, h);
  }

  var queued = false;
  function schedule() {
    if (queued) return;
    queued = true;
    global.requestAnimationFrame(function () {
      queued = false;
      if (!S.ended) flush();
    });
  }

  T.placement = { all: all, flush: flush, kids: kids, schedule: schedule, touch: touch };
})(globalThis.Torvan = globalThis.Torvan || {});
