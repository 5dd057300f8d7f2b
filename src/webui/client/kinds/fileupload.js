/*
 * The file upload control: a file input with the id `<clientId>-fileEl` whose chosen file is
 * posted at once to /x/upload; the upload dialog (dialogs.js) posts through it too.
 */
(function (T) {
  'use strict';

  var global = globalThis;
  var Kinds = T.Kinds, core = T.core, el = T.core.el, texts = T.texts;

  var K = Kinds.fileupload = {
    build: function (c) {
      c.el = el('div');
      c.fileEl = el('input', 'tv-file-input', c.el);
      c.fileEl.type = 'file';
      c.fileEl.id = c.id + '-fileEl';
      c.btn = el('label', 'tv-file-btn', c.el);
      c.btn.htmlFor = c.fileEl.id;
      c.nameEl = el('span', 'tv-file-name', c.el);
      c.nameEl.textContent = texts.get('noFile');
      c.inputs = [c.fileEl];
      c.fileEl.addEventListener('change', function () {
        var f = c.fileEl.files && c.fileEl.files[0];
        if (!f) return;
        c.nameEl.textContent = f.name;
        K.send(c, f);
        c.fileEl.value = '';
      });
    },
    update: function (c, p) {
      if (p.caption !== undefined || !c.btn.textContent) core.setText(c.btn, c.p.caption || texts.get('choose'));
      if (p.accept !== undefined) { if (c.p.accept) c.fileEl.accept = c.p.accept; else c.fileEl.removeAttribute('accept'); }
    },
    // Queues the upload of `file` for control c, masking its window while it runs (with
    // `waitText`, default the loading text).
    send: function (c, file, waitText) {
      var w = c.win;
      T.transport.enqueue({ kind: 'upload', c: c.id, w: w.id, file: file,
        mask: T.controls.requestMask(c) || { host: w.main ? global.document.body : w.el, fixed: w.main, text: waitText || texts.get('loading') } });
    }
  };
})(globalThis.Torvan = globalThis.Torvan || {});
