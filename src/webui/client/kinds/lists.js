/*
 * Lists of items and rows: listbox and grid. The grid is a plain table with a sticky header,
 * optional check column and row numbers, and a pager when pageSize > 0 (the rows are all sent;
 * the client shows one page of them, paging.js does the arithmetic).
 */
(function (T) {
  'use strict';

  var global = globalThis;
  var S = T.state, Kinds = T.Kinds, core = T.core, el = T.core.el, F = T.format, num = T.format.num;
  var P = T.paging, markDirty = T.core.markDirty, fire = T.controls.fire, texts = T.texts;

  Kinds.listbox = {
    build: function (c) {
      c.el = el('div');
      // The element that scrolls takes the focus, so that the keyboard can scroll it too.
      c.list = el('div', 'tv-list', c.el);
      c.list.tabIndex = 0;
      c.nameEl = c.list;
      T.access.queue(c);
      c.list.addEventListener('click', function (ev) {
        var item = ev.target.closest('.tv-list-item');
        if (!item || c.p.enabled === false) return;
        var i = Number(item.getAttribute('data-index'));
        if (c.p.multiSelect) {
          var sel = Array.isArray(c.p.selected) ? c.p.selected : [];
          markDirty(c, 'selected', P.withIndex(sel, i, sel.indexOf(i) < 0));
        } else {
          markDirty(c, 'selected', [i]);
        }
        markDirty(c, 'itemIndex', i);
        Kinds.listbox.mark(c);
        fire(c, 'click', [], ev);
        fire(c, 'select', [], ev);
        fire(c, 'change', [], ev);
      });
      c.list.addEventListener('dblclick', function (ev) {
        if (ev.target.closest('.tv-list-item')) fire(c, 'dblclick', [], ev);
      });
    },
    mark: function (c) {
      var sel = c.p.multiSelect ? (c.p.selected || []) : [num(c.p.itemIndex, -1)];
      var items = c.list.children;
      for (var i = 0; i < items.length; i++) {
        var on = sel.indexOf(i) >= 0;
        items[i].classList.toggle('tv-selected', on);
        if (!c.p.html) items[i].setAttribute('aria-selected', on ? 'true' : 'false');
      }
    },
    update: function (c, p) {
      if (p.items !== undefined || p.html !== undefined) {
        c.list.innerHTML = '';
        (c.p.items || []).forEach(function (t, i) {
          var it = el('div', 'tv-list-item', c.list);
          it.setAttribute('data-index', String(i));
          if (!c.p.html) it.setAttribute('role', 'option');
          if (c.p.html) it.innerHTML = String(t); else it.textContent = String(t);
        });
        // An HTML list box (a list view) keeps a list element for the rows scripts append.
        if (c.p.html) el('ul', 'tv-list-rows', c.list);
        if (c.p.html) c.list.removeAttribute('role'); else c.list.setAttribute('role', 'listbox');
      }
      if (p.itemIndex !== undefined && !c.p.multiSelect && p.selected === undefined) {
        c.p.selected = num(p.itemIndex, -1) >= 0 ? [num(p.itemIndex, -1)] : [];
      }
      Kinds.listbox.mark(c);
    }
  };

  function rowCount(c) {
    return (c.p.rows || []).length;
  }

  var G = Kinds.grid = {
    build: function (c) {
      c.el = el('div');
      c.titleEl = el('div', 'tv-grid-title', c.el);
      c.scroll = el('div', 'tv-grid-scroll', c.el);
      c.table = el('table', 'tv-grid-table', c.scroll);
      c.table.setAttribute('role', 'grid');
      c.colgroup = el('colgroup', '', c.table);
      c.thead = el('thead', '', c.table);
      c.tbody = el('tbody', '', c.table);
      c.pager = el('div', 'tv-grid-pager', c.el);
      c.tbody.addEventListener('click', function (ev) {
        var tr = ev.target.closest('tr[data-row]');
        if (!tr || c.p.enabled === false) return;
        var row = Number(tr.getAttribute('data-row'));
        if (ev.target.classList.contains('tv-grid-check')) {
          G.toggleCheck(c, row, ev.target.checked);
        } else if (c.p.multiSelect && !c.p.checkboxes) {
          // Without a check column, a multi-select grid toggles rows by clicking them.
          G.toggleCheck(c, row, (c.p.checkedRows || []).indexOf(row) < 0);
          G.markRows(c);
        }
        if (num(c.p.selRow, -1) !== row) {
          markDirty(c, 'selRow', row);
          G.markRows(c);
        }
        fire(c, 'rowclick', ['row=' + row], ev);
        fire(c, 'click', [], ev);
      });
      c.tbody.addEventListener('dblclick', function (ev) {
        var tr = ev.target.closest('tr[data-row]');
        if (!tr) return;
        fire(c, 'rowdblclick', ['row=' + tr.getAttribute('data-row')], ev);
        fire(c, 'dblclick', [], ev);
      });
      c.thead.addEventListener('change', function (ev) {
        if (!ev.target.classList.contains('tv-grid-checkall')) return;
        var r = G.range(c);
        markDirty(c, 'checkedRows', P.withRange(c.p.checkedRows, r.from, r.to, ev.target.checked));
        G.markRows(c);
      });
      c.pager.addEventListener('click', function (ev) {
        var b = ev.target.closest('button[data-page]');
        if (!b || b.disabled) return;
        G.goPage(c, Number(b.getAttribute('data-page')), ev);
      });
    },
    toggleCheck: function (c, row, on) {
      markDirty(c, 'checkedRows', P.withIndex(c.p.checkedRows, row, on));
    },
    pages: function (c) {
      return P.pageCount(rowCount(c), c.p.pageSize);
    },
    range: function (c) {
      return P.pageRange(rowCount(c), c.p.pageSize, c.p.page);
    },
    goPage: function (c, pg, ev) {
      var n = G.pages(c);
      pg = Math.max(0, Math.min(n - 1, pg));
      if (pg === num(c.p.page, 0)) return;
      markDirty(c, 'page', pg);
      G.renderBody(c);
      S.layoutDirty = true;
      T.placement.schedule();
      fire(c, 'pagechange', ['page=' + pg], ev);
    },
    visibleCols: function (c) {
      return (c.p.columns || []).filter(function (col) { return col && col.visible !== false; });
    },
    renderHead: function (c) {
      var cols = G.visibleCols(c);
      c.colgroup.innerHTML = '';
      c.thead.innerHTML = '';
      var tr = el('tr', '', c.thead);
      var total = 0;
      if (c.p.checkboxes) {
        total += 34;
        el('col', 'tv-grid-col-check', c.colgroup).style.width = '34px';
        var th = el('th', 'tv-grid-checkcell', tr);
        var all = el('input', 'tv-grid-checkall', th);
        all.type = 'checkbox';
      }
      if (c.p.rowNumbers) {
        total += 40;
        el('col', 'tv-grid-col-num', c.colgroup).style.width = '40px';
        el('th', 'tv-grid-numcell', tr);
      }
      cols.forEach(function (col) {
        var cg = el('col', '', c.colgroup);
        var cw = num(col.width, 0) > 0 ? num(col.width, 0) : 64;
        cg.style.width = cw + 'px';
        total += cw;
        var h = el('th', '', tr);
        h.textContent = col.title === undefined ? String(col.field || '') : String(col.title);
        if (col.align) h.style.textAlign = F.textAlign(col.align);
      });
      // Columns keep their widths; an empty last column takes what is left of a wide grid.
      el('col', 'tv-grid-col-fill', c.colgroup);
      el('th', 'tv-grid-fill', tr);
      c.table.style.width = 'max(100%, ' + total + 'px)';
      var tf = c.p.titleFont;
      tr.style.fontFamily = tf && tf.name ? F.fontFamily(tf.name) : '';
      tr.style.fontSize = tf && tf.size ? tf.size + 'pt' : '';
      tr.style.color = tf && tf.color ? T.controls.legibleText(c, tf, core.themeColor('--tv-grid-head-bg')) : '';
      tr.style.fontWeight = tf && tf.bold ? 'bold' : '';
      c.thead.style.display = c.p.titles === false ? 'none' : '';
    },
    renderBody: function (c) {
      var allCols = c.p.columns || [];
      var rows = c.p.rows || [];
      var r = G.range(c);
      var rh = num(c.p.rowHeight, 0);
      var frag = global.document.createDocumentFragment();
      for (var i = r.from; i < r.to; i++) {
        var row = rows[i] || [];
        var tr = el('tr', '', frag);
        tr.setAttribute('data-row', String(i));
        if (rh > 0) tr.style.height = rh + 'px';
        if (c.p.checkboxes) {
          var td = el('td', 'tv-grid-checkcell', tr);
          var cb = el('input', 'tv-grid-check', td);
          cb.type = 'checkbox';
        }
        if (c.p.rowNumbers) el('td', 'tv-grid-numcell', tr).textContent = String(i + 1);
        for (var k = 0; k < allCols.length; k++) {
          var col = allCols[k];
          if (!col || col.visible === false) continue;
          var cell = el('td', '', tr);
          var v = row[k];
          cell.textContent = v === null || v === undefined ? '' : String(v);
          if (col.align) cell.style.textAlign = F.textAlign(col.align);
        }
        el('td', 'tv-grid-fill', tr);
      }
      c.tbody.innerHTML = '';
      c.tbody.appendChild(frag);
      G.markRows(c);
      G.renderPager(c, r, rows.length);
    },
    markRows: function (c) {
      var sel = num(c.p.selRow, -1);
      var checked = c.p.checkedRows || [];
      var trs = c.tbody.children;
      var allOn = trs.length > 0;
      for (var i = 0; i < trs.length; i++) {
        var row = Number(trs[i].getAttribute('data-row'));
        trs[i].classList.toggle('tv-selected', row === sel);
        trs[i].setAttribute('aria-selected', row === sel ? 'true' : 'false');
        var on = checked.indexOf(row) >= 0;
        trs[i].classList.toggle('tv-checked', on);
        var cb = trs[i].querySelector('.tv-grid-check');
        if (cb) cb.checked = on;
        if (!on) allOn = false;
      }
      var all = c.thead.querySelector('.tv-grid-checkall');
      if (all) all.checked = allOn;
    },
    renderPager: function (c, r, n) {
      var ps = num(c.p.pageSize, 0);
      if (ps <= 0) { c.pager.style.display = 'none'; c.el.classList.remove('tv-has-pager'); return; }
      c.pager.style.display = '';
      c.el.classList.add('tv-has-pager');
      var pages = G.pages(c);
      var pg = Math.floor(r.from / ps);
      c.pager.innerHTML = '';
      function btn(label, target, title) {
        var b = el('button', 'tv-pager-btn', c.pager);
        b.type = 'button';
        b.textContent = label;
        b.title = title;
        b.setAttribute('data-page', String(target));
        b.disabled = target < 0 || target >= pages || target === pg;
        return b;
      }
      btn('\u00ab', 0, texts.get('firstPage'));
      btn('\u2039', pg - 1, texts.get('prevPage'));
      var info = el('span', 'tv-pager-info', c.pager);
      info.textContent = texts.fill('pageOf', pg + 1, pages);
      btn('\u203a', pg + 1, texts.get('nextPage'));
      btn('\u00bb', pages - 1, texts.get('lastPage'));
      var cnt = el('span', 'tv-pager-count', c.pager);
      cnt.textContent = n ? texts.fill('rowsOf', r.from + 1, r.to, n) : texts.get('noRows');
    },
    // The page that holds the current row (moved by the server, a reload) is the one shown.
    followCurrent: function (c) {
      var ps = num(c.p.pageSize, 0), sel = num(c.p.selRow, -1);
      if (ps <= 0 || sel < 0 || sel >= rowCount(c)) return false;
      var pg = Math.floor(sel / ps);
      if (pg === num(c.p.page, 0)) return false;
      markDirty(c, 'page', pg);
      return true;
    },
    // Every row of a page shows above the pager: a grid too short for its page grows downwards
    // (and the placement moves what lies below it down as far).
    placed: function (c, w, h) {
      c.grownBy = 0;
      if (num(c.p.pageSize, 0) <= 0 || !h) return;
      var missing = c.table.offsetHeight - c.scroll.clientHeight;
      if (missing > 0) {
        c.el.style.height = (h + missing) + 'px';
        c.grownBy = missing;
      }
    },
    update: function (c, p, isNew) {
      var q = c.p;
      var moved = p.selRow !== undefined && G.followCurrent(c);
      if (isNew || p.columns !== undefined || p.checkboxes !== undefined || p.rowNumbers !== undefined || p.titles !== undefined || p.titleFont !== undefined) {
        G.renderHead(c);
        G.renderBody(c);
      } else if (moved || p.rows !== undefined || p.pageSize !== undefined || p.page !== undefined || p.rowHeight !== undefined) {
        G.renderBody(c);
      } else if (p.selRow !== undefined || p.checkedRows !== undefined) {
        G.markRows(c);
      }
      if (p.rows !== undefined || p.pageSize !== undefined || p.rowHeight !== undefined) S.layoutDirty = true;
      if (isNew || p.title !== undefined || p.titleAlign !== undefined) {
        core.setText(c.titleEl, q.title || '');
        c.titleEl.style.display = q.title ? '' : 'none';
        c.titleEl.style.textAlign = F.textAlign(q.titleAlign);
      }
      c.el.classList.toggle('tv-grid-norowlines', q.rowLines === false);
      c.el.classList.toggle('tv-grid-nocollines', q.columnLines === false);
      c.el.classList.toggle('tv-noborder', q.border === false);
    }
  };
})(globalThis.Torvan = globalThis.Torvan || {});
