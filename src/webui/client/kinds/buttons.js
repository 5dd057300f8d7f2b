/*
 * Captions and things that are clicked or checked: label, button, speedbutton, checkbox,
 * radio, progress. Captions are text unless a label says it renders HTML.
 */
(function (T) {
  'use strict';

  var S = T.state, Kinds = T.Kinds, core = T.core, el = T.core.el, F = T.format, num = T.format.num;
  var markDirty = T.core.markDirty, fire = T.controls.fire, bindClick = T.controls.bindClick;

  Kinds.label = {
    build: function (c) {
      c.el = el('div');
      c.text = el('span', 'tv-label-text', c.el);
      bindClick(c);
    },
    update: function (c, p) {
      if (p.caption !== undefined || p.html !== undefined) {
        if (c.p.html) c.text.innerHTML = c.p.caption || '';
        else core.setText(c.text, c.p.caption);
      }
      if (p.textAlign !== undefined) c.el.style.textAlign = F.textAlign(p.textAlign);
      if (p.wordWrap !== undefined || p.autoSize !== undefined) {
        c.el.classList.toggle('tv-wrap', !!c.p.wordWrap);
        c.el.classList.toggle('tv-autosize', !!c.p.autoSize && !c.p.wordWrap);
        S.layoutDirty = true;
      }
      if (p.caption !== undefined && c.p.autoSize) S.layoutDirty = true;
    },
    autoSize: function (c) { return !!c.p.autoSize && !c.p.wordWrap; }
  };

  function buildButton(c) {
    c.el = el('button');
    c.el.type = 'button';
    c.iconEl = el('img', 'tv-btn-icon', c.el);
    c.iconEl.alt = '';
    c.iconEl.style.display = 'none';
    c.text = el('span', 'tv-btn-text', c.el);
    c.inputs = [c.el];
  }

  var ICON_ALIGNS = ['left', 'right', 'top', 'bottom', 'center'];

  function updateButton(c, p) {
    if (p.caption !== undefined) core.setText(c.text, p.caption);
    if (p.icon !== undefined) {
      if (p.icon) { c.iconEl.src = p.icon; c.iconEl.style.display = ''; } else { c.iconEl.removeAttribute('src'); c.iconEl.style.display = 'none'; }
    }
    if (p.iconAlign !== undefined) {
      ICON_ALIGNS.forEach(function (a) { c.el.classList.remove('tv-icon-' + a); });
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

  function buildCheck(c, type) {
    c.el = el('label');
    c.box = el('input', 'tv-check-input', c.el);
    c.box.type = type;
    c.box.id = c.id + '-inputEl';
    c.text = el('span', 'tv-check-text', c.el);
    c.inputs = [c.box];
  }

  function updateCheck(c, p) {
    if (p.caption !== undefined) core.setText(c.text, p.caption);
    if (p.checked !== undefined) c.box.checked = !!p.checked;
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
    update: updateCheck
  };

  function radioGroup(c) {
    return String(c.p.group === undefined ? '' : c.p.group);
  }

  Kinds.radio = {
    build: function (c) {
      buildCheck(c, 'radio');
      c.box.addEventListener('change', function (ev) {
        if (!c.box.checked) return;
        var g = radioGroup(c);
        var sib = (c.parent || c.win).kids;
        for (var i = 0; i < sib.length; i++) {
          var o = sib[i];
          if (o !== c && o.cls === 'radio' && radioGroup(o) === g && o.p.checked) {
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
      updateCheck(c, p);
      if (p.group !== undefined || !c.box.name) {
        var owner = c.parent ? c.parent.id : c.win.id;
        c.box.name = 'tvr-' + owner + '-' + radioGroup(c);
      }
    }
  };

  Kinds.progress = {
    build: function (c) {
      c.el = el('div');
      c.el.setAttribute('role', 'progressbar');
      c.nameEl = c.el;
      c.defaultName = T.texts.get('progress');
      T.access.queue(c);
      c.fill = el('div', 'tv-progress-fill', c.el);
      c.text = el('div', 'tv-progress-text', c.el);
      bindClick(c);
    },
    update: function (c) {
      var min = num(c.p.min, 0), max = num(c.p.max, 100), pos = num(c.p.position, 0);
      var f = max > min ? Math.max(0, Math.min(1, (pos - min) / (max - min))) : 0;
      c.fill.style.width = (f * 100).toFixed(2) + '%';
      c.el.setAttribute('aria-valuenow', String(pos));
      c.el.setAttribute('aria-valuemin', String(min));
      c.el.setAttribute('aria-valuemax', String(max));
      core.setText(c.text, c.p.text || '');
    }
  };
})(globalThis.Torvan = globalThis.Torvan || {});
