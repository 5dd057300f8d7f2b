/*
 * Requests to the server: exactly one in flight, the rest queue in order. An event the server
 * does not answer within the boot data's requestTimeout is aborted; it then waits at the head of
 * the queue, with its values put back, until the user asks to retry. Needs fetch and, for the
 * time-out, AbortController; node loads it for the tests.
 */
(function (T) {
  'use strict';

  var S = T.state, core = T.core, text = T.texts.get;

  function enqueue(req) {
    if (S.ended) return;
    S.queue.push(req);
    pump();
  }

  function sendEvent(w, c, e, p, mask) {
    enqueue({ kind: 'event', w: w, c: c, e: e, p: p || [], mask: mask || null });
  }

  // The changed values go with the request when it leaves, so values changed while an earlier
  // request ran go with the next one; they stay on the request in case it must be sent again.
  function post(req, signal) {
    req.v = core.takeDirty();
    if (req.kind === 'upload') {
      var fd = new FormData();
      fd.append('file', req.file, req.file.name);
      fd.append('v', JSON.stringify(req.v));
      return fetch('/x/upload?s=' + encodeURIComponent(S.s) + '&c=' + encodeURIComponent(req.c), {
        method: 'POST', body: fd, credentials: 'same-origin', signal: signal
      });
    }
    var body = { s: S.s, w: req.w, c: req.c, e: req.e, p: req.p, v: req.v };
    return fetch('/x/event', {
      method: 'POST',
      // The session id in a header lets a proxy send the event to the runtime holding it.
      headers: { 'Content-Type': 'application/json', 'X-Torvan-Session': S.s },
      body: JSON.stringify(body),
      credentials: 'same-origin',
      signal: signal
    });
  }

  function readOps(res) {
    return res.text().then(function (body) {
      var data = null;
      try { data = body ? JSON.parse(body) : null; } catch (err) { data = null; }
      if (!data || !Array.isArray(data.ops)) {
        if (res.ok) return [];
        return [{ op: 'alert', title: text('serverError'), text: text('serverError') + ' (HTTP ' + res.status + ')' }];
      }
      return data.ops;
    });
  }

  function pump() {
    if (S.inFlight || S.held || S.ended || !S.queue.length) return;
    var req = S.queue.shift();
    S.inFlight = req;
    var mask = req.mask ? core.makeMask(req.mask.host, req.mask.text, req.mask.fixed) : null;
    // An upload takes as long as its file needs on the line; the server's read time-out ends a
    // stalled one.
    var timed = req.kind !== 'upload' && S.requestTimeout > 0 && typeof AbortController === 'function';
    var limit = timed ? S.requestTimeout : 0;
    var abort = limit ? new AbortController() : null;
    var timedOut = false;
    var timer = limit ? setTimeout(function () { timedOut = true; abort.abort(); }, limit) : 0;
    post(req, abort ? abort.signal : undefined).then(readOps).catch(function () {
      if (timedOut) return null;
      // No answer or a broken one: tell the user and keep the queue moving.
      return [{ op: 'alert', title: text('alertTitle'), text: text('netError'), coalesce: true }];
    }).then(function (ops) {
      if (timer) clearTimeout(timer);
      if (mask) core.hideMask(mask);
      S.inFlight = null;
      if (ops === null) return hold(req);
      S.sent++;
      T.ops.apply(ops);
      pump();
    });
  }

  // Sending again is the user's choice: the server may still be working on the first attempt.
  function hold(req) {
    core.restoreDirty(req.v);
    S.queue.unshift(req);
    S.held = true;
    T.dialogs.timedOut(function () {
      S.held = false;
      pump();
    });
  }

  T.transport = { enqueue: enqueue, sendEvent: sendEvent, pump: pump };
})(globalThis.Torvan = globalThis.Torvan || {});
