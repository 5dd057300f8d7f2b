/*
 * The client's own modal boxes: alerts (one after another, OK button `.tv-alert-ok`), the box
 * of a request the server did not answer in time, and the upload dialog. All their texts come
 * from texts.js, that is from the server.
 */
(function (T) {
  'use strict';

  var global = globalThis;
  var S = T.state, el = T.core.el, texts = T.texts;

  // Shows the next queued box unless one is open. A box is {title, text, button?, cls?, then?}:
  // `button` labels the OK button, `then` runs after it closed.
  function showNext() {
    if (S.alertBox || !S.alerts.length) return;
    var a = S.alerts.shift();
    var doc = global.document;
    var back = el('div', 'tv-modal-back tv-alert-back', doc.body);
    var box = el('div', 'tv-win tv-dialog tv-alert' + (a.cls ? ' ' + a.cls : ''), doc.body);
    box.setAttribute('role', 'alertdialog');
    box.setAttribute('aria-modal', 'true');
    S.z += 2;
    back.style.zIndex = S.z + 1000 - 1;
    box.style.zIndex = S.z + 1000;
    back.style.display = 'block';
    var bar = el('div', 'tv-win-title', box);
    var caption = el('span', 'tv-win-caption', bar);
    caption.textContent = a.title || texts.get('alertTitle');
    caption.id = 'tv-alert-caption';
    box.setAttribute('aria-labelledby', caption.id);
    var body = el('div', 'tv-alert-body', box);
    el('div', 'tv-alert-icon', body).textContent = 'i';
    var msg = el('div', 'tv-alert-text', body);
    msg.textContent = a.text === undefined || a.text === null ? '' : String(a.text);
    var foot = el('div', 'tv-alert-foot', box);
    var ok = el('button', 'tv-alert-ok tv-btn-primary', foot);
    ok.type = 'button';
    ok.textContent = a.button || texts.get('ok');
    S.alertBox = box;
    S.alertShown = a.text;
    function done() {
      box.remove();
      back.remove();
      S.alertBox = null;
      S.alertShown = null;
      if (a.then) a.then();
      showNext();
    }
    ok.addEventListener('click', done);
    box.addEventListener('keydown', function (ev) { if (ev.key === 'Enter' || ev.key === 'Escape') { ev.preventDefault(); done(); } });
    ok.focus({ preventScroll: true });
  }

  // The alert op. The client's own connection message is shown once however many requests failed.
  function alert(op) {
    if (op.coalesce && (S.alertShown === op.text || S.alerts.some(function (a) { return a.text === op.text; }))) return;
    S.alerts.push({ title: op.title, text: op.text });
    showNext();
  }

  // A request went unanswered for the time-out: the server's texts, and its retry button.
  function timedOut(retry) {
    S.alerts.push({ title: texts.get('connectionError'), text: texts.get('serverUnavailable'),
      button: texts.get('retry'), cls: 'tv-timeout', then: retry });
    showNext();
  }

  // The upload op: a file input `<clientId>-dlgFileEl` and OK, posted as for the control itself.
  function upload(op) {
    var c = S.ctls[op.id];
    if (!c) return;
    // The opening's own texts first, then the client's.
    function text(key) { return op.texts && typeof op.texts[key] === 'string' ? op.texts[key] : texts.get(key); }
    var doc = global.document;
    var back = el('div', 'tv-modal-back', doc.body);
    var box = el('div', 'tv-win tv-dialog tv-upload-dlg', doc.body);
    box.setAttribute('role', 'dialog');
    box.setAttribute('aria-modal', 'true');
    S.z += 2;
    back.style.zIndex = S.z - 1;
    box.style.zIndex = S.z;
    back.style.display = 'block';
    var bar = el('div', 'tv-win-title', box);
    el('span', 'tv-win-caption', bar).textContent = op.title || text('upload');
    var x = el('button', 'tv-win-close', bar);
    x.type = 'button';
    x.textContent = '\u00d7';
    var body = el('div', 'tv-upload-body', box);
    var input = el('input', 'tv-file-input', body);
    input.type = 'file';
    input.id = c.id + '-dlgFileEl';
    var accept = op.accept || c.p.accept;
    if (accept) input.accept = accept;
    var pick = el('label', 'tv-file-btn', body);
    pick.htmlFor = input.id;
    pick.textContent = text('choose');
    var name = el('div', 'tv-file-name', body);
    name.textContent = text('noFile');
    var foot = el('div', 'tv-alert-foot', box);
    var cancel = el('button', 'tv-upload-cancel', foot);
    cancel.type = 'button';
    cancel.textContent = text('cancel');
    var ok = el('button', 'tv-upload-ok tv-btn-primary', foot);
    ok.type = 'button';
    ok.textContent = text('ok');
    ok.disabled = true;
    input.addEventListener('change', function () {
      var f = input.files && input.files[0];
      name.textContent = f ? f.name : text('noFile');
      ok.disabled = !f;
    });
    function close() { box.remove(); back.remove(); }
    x.addEventListener('click', close);
    cancel.addEventListener('click', close);
    ok.addEventListener('click', function () {
      var f = input.files && input.files[0];
      if (!f) return;
      close();
      T.Kinds.fileupload.send(c, f, text('loading'));
    });
  }

  T.dialogs = { alert: alert, timedOut: timedOut, upload: upload };
})(globalThis.Torvan = globalThis.Torvan || {});
