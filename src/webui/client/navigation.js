/*
 * Moving around the way phone apps do: the keyboard in dialogs (Enter presses the default
 * button, Escape cancels, Tab stays inside the dialog), drawers that slide over the page and
 * close on a tap outside them or Escape, and the browser's back button, which closes the open
 * dialog or drawer, or shows the page slot shown before, instead of leaving the application.
 * Dialog buttons say what they are by class: "tv-dlg-ok" (Enter), "tv-dlg-cancel" and
 * "tv-dlg-close" (Escape).
 */
(function (T) {
  'use strict';

  var global = globalThis;
  var S = T.state, el = T.core.el;

  var FOCUSABLE = 'button, [href], input, select, textarea, [tabindex]:not([tabindex="-1"])';
  // What Escape (and back) presses in a dialog, in this order; the close box comes last.
  var DISMISS = ['.tv-dlg-cancel', '.tv-dlg-close', '.tv-upload-cancel', '.tv-alert-ok', '.tv-win-close'];
  var DEFAULTS = ['.tv-dlg-ok', '.tv-dlg-close', '.tv-upload-ok', '.tv-alert-ok'];
  var MAX_BACK = 50;

  var N = {
    lastDialog: null,   // the topmost dialog at the last layout
    shownSlot: null,    // client id of the page slot shown
    backSlots: [],      // client ids of the slots shown before it, oldest first
    goingBack: false,   // the slot about to change is the one back asked for
    armed: false        // the history holds the entry that back returns from
  };

  function coarse() {
    return !!(global.matchMedia && global.matchMedia('(pointer: coarse)').matches);
  }

  function shown(e) {
    return !!e && e.getClientRects().length > 0;
  }

  // The topmost open modal box: one of the client's own boxes or a window shown as a dialog.
  function topDialog() {
    var best = null, bestZ = -Infinity;
    var list = global.document.querySelectorAll('.tv-dialog');
    for (var i = 0; i < list.length; i++) {
      if (!shown(list[i])) continue;
      var z = Number(list[i].style.zIndex) || 0;
      if (z >= bestZ) { best = list[i]; bestZ = z; }
    }
    return best;
  }

  function firstShown(box, selectors) {
    for (var i = 0; i < selectors.length; i++) {
      var found = box.querySelectorAll(selectors[i]);
      for (var j = 0; j < found.length; j++) if (shown(found[j]) && !found[j].disabled) return found[j];
    }
    return null;
  }

  function focusables(box) {
    return Array.prototype.filter.call(box.querySelectorAll(FOCUSABLE), function (e) {
      return !e.disabled && shown(e);
    });
  }

  function focusInto(box) {
    var target = firstShown(box, DEFAULTS) || focusables(box)[0];
    if (target) target.focus({ preventScroll: true });
  }

  // Escape or back on a dialog: its cancel or close button, else its close box.
  function dismiss(box) {
    var b = firstShown(box, DISMISS);
    if (b) b.click();
    return !!b;
  }

  // ---- drawers ---------------------------------------------------------------------------------
  function drawers() {
    var out = [];
    for (var id in S.wins) {
      var w = S.wins[id];
      if (!w.main) continue;
      w.kids.forEach(function (c) { if (c.p.drawer) out.push(c); });
    }
    return out;
  }

  function openDrawer() {
    var list = drawers();
    for (var i = 0; i < list.length; i++) if (list[i].p.visible !== false) return list[i];
    return null;
  }

  // Closed here; the server learns it with the next request.
  function closeDrawer(c) {
    T.core.markDirty(c, 'visible', false);
    c.el.style.display = 'none';
    syncScrims();
    S.layoutDirty = true;
    T.placement.schedule();
  }

  // A drawer that is open has a scrim over the rest of the page; a tap on it closes the drawer.
  function syncScrims() {
    drawers().forEach(function (c) {
      var open = c.p.visible !== false;
      if (open && !c.scrim) {
        c.scrim = el('div', 'tv-scrim');
        c.scrim.addEventListener('click', function () { closeDrawer(c); });
        c.el.parentNode.insertBefore(c.scrim, c.el);
      } else if (!open && c.scrim) {
        c.scrim.remove();
        c.scrim = null;
      }
    });
  }

  // ---- page slots and the back button --------------------------------------------------------
  function mainWindow() {
    for (var id in S.wins) if (S.wins[id].main) return S.wins[id];
    return null;
  }

  function currentSlot() {
    var w = mainWindow();
    if (!w) return null;
    for (var i = 0; i < w.kids.length; i++) {
      var c = w.kids[i];
      if (c.p.visible !== false && c.el.classList.contains('tv-slot')) return c.id;
    }
    return null;
  }

  function noteSlot() {
    var cur = currentSlot();
    if (!cur || cur === N.shownSlot) return;
    if (N.shownSlot && !N.goingBack && S.ctls[N.shownSlot]) {
      N.backSlots.push(N.shownSlot);
      if (N.backSlots.length > MAX_BACK) N.backSlots.shift();
    }
    N.goingBack = false;
    N.shownSlot = cur;
  }

  // Entries pushed after the user acted are the ones a browser's back button does not skip.
  function arm() {
    if (N.armed || S.ended || !global.history || !global.history.pushState) return;
    N.armed = true;
    global.history.pushState({ torvan: 'app' }, '');
  }

  function back() {
    var box = topDialog();
    if (box) { dismiss(box); return; }
    var d = openDrawer();
    if (d) { closeDrawer(d); return; }
    while (N.backSlots.length) {
      var id = N.backSlots.pop();
      if (!S.ctls[id]) continue;
      N.goingBack = true;
      var w = mainWindow();
      T.transport.sendEvent(w ? w.id : 'w0', null, 'MyPageBack', ['slot=' + id], null);
      return;
    }
  }

  function onPopState() {
    if (S.ended || !N.armed) return;
    N.armed = false;
    back();
    arm();
  }

  function onKeyDown(ev) {
    if (S.ended || ev.defaultPrevented) return;
    var box = topDialog();
    if (ev.key === 'Escape') {
      if (box) { if (dismiss(box)) ev.preventDefault(); return; }
      var d = openDrawer();
      if (d) { ev.preventDefault(); closeDrawer(d); }
      return;
    }
    if (!box) return;
    if (ev.key === 'Enter') {
      // Buttons and fields inside the dialog answer Enter themselves.
      var t = ev.target;
      if (t && t !== box && t.closest && t.closest(FOCUSABLE) && box.contains(t)) return;
      var ok = firstShown(box, DEFAULTS);
      if (ok) { ev.preventDefault(); ok.click(); }
      return;
    }
    if (ev.key === 'Tab') {
      var list = focusables(box);
      if (!list.length) { ev.preventDefault(); return; }
      var first = list[0], last = list[list.length - 1], active = global.document.activeElement;
      if (!box.contains(active) || (ev.shiftKey && active === first) || (!ev.shiftKey && active === last)) {
        ev.preventDefault();
        (ev.shiftKey ? last : first).focus();
      }
    }
  }

  // Focus that leaves an open dialog (a click on the page behind it) comes back into it.
  function onFocusIn(ev) {
    var box = topDialog();
    if (box && ev.target && !box.contains(ev.target)) focusInto(box);
  }

  // After every layout: scrims, the slot shown, and focus in a dialog that has just opened.
  function afterLayout() {
    syncScrims();
    noteSlot();
    var box = topDialog();
    if (box !== N.lastDialog) {
      N.lastDialog = box;
      if (box && !box.contains(global.document.activeElement)) focusInto(box);
    }
  }

  function start() {
    var doc = global.document;
    doc.addEventListener('keydown', onKeyDown);
    doc.addEventListener('focusin', onFocusIn);
    doc.addEventListener('pointerdown', arm, true);
    doc.addEventListener('keydown', arm, true);
    global.addEventListener('popstate', onPopState);
  }

  T.nav = { start: start, afterLayout: afterLayout, coarse: coarse, topDialog: topDialog, back: back };
})(globalThis.Torvan = globalThis.Torvan || {});
