/*
 * Containers: panel, simplepanel, groupbox, scrollbox, pagecontrol and its tabsheets. A
 * container's `body` is where its children go; placement.js lays them out inside it.
 */
(function (T) {
  'use strict';

  var S = T.state, Kinds = T.Kinds, core = T.core, el = T.core.el, F = T.format, num = T.format.num;
  var bindClick = T.controls.bindClick;

  function buildContainer(c) {
    c.el = el('div');
    c.body = el('div', 'tv-body', c.el);
  }

  var BORDER_STYLES = ['none', 'single', 'solid', 'raised', 'lowered', 'inset', 'outset'];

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
      if (p.caption !== undefined) core.setText(c.capText, p.caption);
      if (p.textAlign !== undefined) c.cap.style.textAlign = F.textAlign(p.textAlign);
      var q = c.p;
      if (p.titleVisible !== undefined || p.title !== undefined || p.collapsible !== undefined || p.collapsed !== undefined) {
        var showHead = !!q.titleVisible || !!q.collapsible;
        c.head.style.display = showHead ? '' : 'none';
        c.el.classList.toggle('tv-has-head', showHead);
        core.setText(c.headText, q.title || '');
        c.toggle.style.display = q.collapsible ? '' : 'none';
        c.el.classList.toggle('tv-collapsed', !!q.collapsed);
        c.toggle.textContent = q.collapsed ? '\u25be' : '\u25b4';
        S.layoutDirty = true;
      }
      if (p.border !== undefined || p.borderStyle !== undefined) {
        var bs = q.border === false ? 'none' : (q.borderStyle || 'single');
        BORDER_STYLES.forEach(function (x) { c.el.classList.remove('tv-bs-' + x); });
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
        core.setText(c.cap, p.caption);
        c.cap.style.display = p.caption ? '' : 'none';
      }
    }
  };

  Kinds.scrollbox = {
    build: function (c) { buildContainer(c); c.body.classList.add('tv-scroll'); },
    update: function (c, p) {
      // Not "tv-noborder": that class also strips the borders of the inputs inside.
      if (p.border !== undefined) c.el.classList.toggle('tv-bare', p.border === false);
      // A drawer slides in over the page (navigation.js closes it).
      if (p.drawer !== undefined) {
        c.el.classList.toggle('tv-drawer', !!p.drawer);
        S.layoutDirty = true;
      }
    }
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
        core.markDirty(c, 'activePage', i);
        Kinds.pagecontrol.tabs(c);
        S.layoutDirty = true;
        T.placement.flush();
        T.controls.fire(c, 'tabchange', ['page=' + i], ev);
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
        if (sh.el.classList.contains('tv-active')) T.placement.kids(sh.kids, sh.body.clientWidth, sh.body.clientHeight, refW, refH);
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
})(globalThis.Torvan = globalThis.Torvan || {});
