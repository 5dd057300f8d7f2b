/*
 * Input fields: edit, numberedit, memo, combobox, datetime. Each has an optional field label
 * and an input element with the id `<clientId>-inputEl`; what the user types is reported as
 * the class's value properties with the next request.
 */
(function (T) {
  'use strict';

  var Kinds = T.Kinds, core = T.core, el = T.core.el, F = T.format, num = T.format.num;
  var markDirty = T.core.markDirty, fire = T.controls.fire;

  // An edit-like control: outer element, optional field label, input element `<id>-inputEl`.
  function buildField(c, tag) {
    c.el = el('div');
    c.fieldLabel = el('label', 'tv-field-label', c.el);
    c.fieldLabel.style.display = 'none';
    c.wrap = el('div', 'tv-field', c.el);
    c.input = el(tag || 'input', 'tv-input', c.wrap);
    c.input.id = c.id + '-inputEl';
    T.access.queue(c);
    c.inputs = [c.input];
    c.bgEl = c.input;
  }

  function updateFieldLabel(c) {
    var fl = c.p.fieldLabel;
    var lab = c.fieldLabel;
    if (!fl || !fl.text) {
      lab.style.display = 'none';
      // A hidden label would name nothing; the label control beside the field may (access.js).
      lab.removeAttribute('for');
      T.access.queue(c);
      c.el.classList.remove('tv-has-label', 'tv-label-top');
      c.wrap.style.left = '';
      return;
    }
    lab.style.display = '';
    lab.htmlFor = c.input.id;
    c.input.removeAttribute('aria-labelledby');
    core.setText(lab, fl.text + (fl.separator === undefined ? '' : fl.separator));
    var top = fl.align === 'top';
    c.el.classList.add('tv-has-label');
    c.el.classList.toggle('tv-label-top', top);
    lab.style.textAlign = fl.align === 'right' ? 'right' : 'left';
    var lw = num(fl.width, 80);
    lab.style.width = top ? '' : lw + 'px';
    c.wrap.style.left = top ? '' : lw + 'px';
    var f = fl.font;
    lab.style.fontFamily = f && f.name ? F.fontFamily(f.name) : '';
    lab.style.fontSize = f && f.size ? f.size + 'pt' : '';
    lab.style.color = f && f.color ? T.controls.legibleText(c, f, 'outside') : '';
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

  // The properties that edit, numberedit and memo share.
  function updateTextInput(c, p) {
    var i = c.input;
    if (p.text !== undefined) core.setInputValue(i, p.text);
    if (p.readOnly !== undefined) i.readOnly = !!p.readOnly;
    if (p.maxLength !== undefined) { if (num(p.maxLength, 0) > 0) i.maxLength = p.maxLength; else i.removeAttribute('maxlength'); }
    if (p.emptyText !== undefined) i.placeholder = p.emptyText || '';
    if (p.fieldLabel !== undefined) updateFieldLabel(c);
  }

  Kinds.edit = {
    build: function (c) {
      buildField(c, 'input');
      c.input.type = 'text';
      c.input.autocomplete = 'off';
      c.fontEl = c.el;
      bindEditEvents(c, function () {
        var t = c.input.value;
        var u = F.charCase(c.p.charCase, t);
        if (u !== t) c.input.value = u;
        return u;
      });
    },
    update: function (c, p) {
      var i = c.input;
      updateTextInput(c, p);
      if (p.password !== undefined || p.inputType !== undefined) {
        var t = c.p.password ? 'password' : (c.p.inputType || 'text');
        try { i.type = t; } catch (err) { i.type = 'text'; }
      }
      if (p.textAlign !== undefined) i.style.textAlign = F.textAlign(p.textAlign);
    }
  };

  Kinds.numberedit = {
    build: function (c) {
      buildField(c, 'input');
      var i = c.input;
      i.type = 'text';
      i.inputMode = 'decimal';
      i.autocomplete = 'off';
      i.style.textAlign = 'right';
      function commit() {
        var t = F.formatNumber(c.p, i.value);
        i.value = t;
        markDirty(c, 'text', t);
      }
      i.addEventListener('input', function () {
        var t = i.value, clean = F.numberChars(t);
        if (clean !== t) i.value = clean;
        markDirty(c, 'text', clean);
      });
      i.addEventListener('change', function (ev) { commit(); fire(c, 'change', [], ev); });
      i.addEventListener('keydown', function (ev) {
        if (ev.key === 'Enter' && !ev.isComposing) { commit(); fire(c, 'enter', [], ev); }
      });
      i.addEventListener('click', function (ev) { fire(c, 'click', [], ev); });
    },
    update: function (c, p) {
      updateTextInput(c, p);
      if (p.textAlign !== undefined) c.input.style.textAlign = F.textAlign(p.textAlign) || 'right';
      if (p.border !== undefined) c.el.classList.toggle('tv-noborder', p.border === false);
    }
  };

  Kinds.memo = {
    build: function (c) {
      buildField(c, 'textarea');
      c.input.spellcheck = false;
      bindEditEvents(c, function () { return c.input.value; });
    },
    update: updateTextInput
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
        var typed = function () {
          markDirty(c, 'text', c.input.value);
          markDirty(c, 'itemIndex', (c.p.items || []).indexOf(c.input.value));
        };
        c.input.addEventListener('input', typed);
        c.input.addEventListener('change', function (ev) {
          typed();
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
      T.access.queue(c);
      c.input.addEventListener('click', function (ev) { fire(c, 'click', [], ev); });
      c.inputs = [c.input];
      c.input.disabled = c.p.enabled === false;
    },
    update: function (c, p, isNew) {
      if (isNew || p.editable !== undefined) { Kinds.combobox.render(c); p = c.p; }
      var items = c.p.items || [];
      var idx = num(c.p.itemIndex, -1);
      if (c.editable) {
        if (p.items !== undefined) {
          c.list.innerHTML = '';
          items.forEach(function (t) { var o = el('option', '', c.list); o.value = String(t); });
        }
        if (p.text !== undefined) core.setInputValue(c.input, p.text);
        else if (p.itemIndex !== undefined) core.setInputValue(c.input, idx >= 0 && idx < items.length ? items[idx] : '');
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
      var v = F.readDateInput(c.p.kind || 'date', c.input.value);
      if (v.date !== undefined) markDirty(c, 'date', v.date);
      if (v.time !== undefined) markDirty(c, 'time', v.time);
    },
    update: function (c, p) {
      var i = c.input, kind = c.p.kind || 'date';
      var type = F.dateInputType(kind);
      if (i.type !== type) i.type = type;
      if (kind !== 'date') i.step = '1';
      core.setInputValue(i, F.dateInputValue(kind, c.p.date, c.p.time));
      if (p.readOnly !== undefined) i.readOnly = !!p.readOnly;
      if (p.fieldLabel !== undefined) updateFieldLabel(c);
    }
  };
})(globalThis.Torvan = globalThis.Torvan || {});
