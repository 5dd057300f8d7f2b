/*
 * Pictures and embedded content: image, urlframe, htmlframe, pdfframe. An address goes into
 * an iframe; HTML goes through jQuery so that its scripts run, as page designers expect.
 */
(function (T) {
  'use strict';

  var global = globalThis;
  var S = T.state, Kinds = T.Kinds, el = T.core.el, bindClick = T.controls.bindClick;

  Kinds.image = {
    build: function (c) {
      c.el = el('div');
      c.img = el('img', '', c.el);
      c.img.alt = '';
      c.img.draggable = false;
      c.img.addEventListener('load', function () { if (c.p.autoSize) S.layoutDirty = true; T.placement.schedule(); });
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
})(globalThis.Torvan = globalThis.Torvan || {});
