// The client's request queue against a real HTTP server on loopback (transport.js): one
// request in flight, a request the server leaves unanswered given up after requestTimeout and
// sent again, with its values, only when the user retries.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const http = require('http');
const { load } = require('./load');

const T = load('texts.js', 'format.js', 'core.js', 'transport.js');
const S = T.state;

let server;
let base;
let received = [];     // event bodies in arrival order
let hangOnce = new Set(); // event names the server leaves unanswered the first time
const realFetch = globalThis.fetch;

before(async () => {
  server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (d) => { body += d; });
    req.on('end', () => {
      if (req.url.startsWith('/x/upload')) {
        received.push({ e: 'upload', body });
        // Slower than the test's time-out, as a large file on a slow line is.
        return setTimeout(() => res.end('{"ops":[{"op":"js","code":"uploaded"}]}'), 1000);
      }
      if (req.url === '/x/event?broken') {
        res.writeHead(500, { 'Content-Type': 'text/plain' });
        return res.end('oops');
      }
      const ev = JSON.parse(body);
      received.push(ev);
      if (hangOnce.delete(ev.e)) return; // never answered
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ ops: [{ op: 'js', code: 'answer ' + ev.e }] }));
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  base = 'http://127.0.0.1:' + server.address().port;
});

after(() => {
  globalThis.fetch = realFetch;
  server.closeAllConnections();
  server.close();
});

// A fresh client state whose requests go to `url` + the client's path.
function reset(url, timeoutMs) {
  globalThis.fetch = (path, opts) => realFetch(url + path, opts);
  Object.assign(S, { s: 'sess', requestTimeout: timeoutMs, dirty: {}, queue: [], inFlight: null,
    held: false, ended: false, sent: 0 });
  received = [];
  const seen = { ops: [], timedOut: [] };
  T.ops = { apply: (ops) => seen.ops.push(...ops) };
  T.dialogs = { timedOut: (retry) => seen.timedOut.push(retry) };
  return seen;
}

function until(cond) {
  const end = Date.now() + 10000;
  return new Promise((resolve, reject) => {
    const poll = () => {
      if (cond()) resolve();
      else if (Date.now() > end) reject(new Error('never came: ' + cond));
      else setTimeout(poll, 10);
    };
    poll();
  });
}

test('an unanswered request is given up after requestTimeout and sent again on retry', async () => {
  const seen = reset(base, 300);
  T.texts.use({ serverUnavailable: 'S', connectionError: 'C', retry: 'R' });
  hangOnce = new Set(['Hang']);
  const edit = { id: 'vx1', p: {} };
  T.core.markDirty(edit, 'text', 'typed');
  T.transport.sendEvent('w0', null, 'Hang', ['a=1']);
  T.transport.sendEvent('w0', null, 'After', []);
  await until(() => seen.timedOut.length === 1);

  assert.deepEqual(received.map((e) => [e.e, e.v]), [['Hang', { vx1: { text: 'typed' } }]]);
  // The queue waits for the user; the values that did not arrive are kept for the next attempt.
  assert.equal(S.held, true);
  assert.equal(S.inFlight, null);
  assert.deepEqual(S.queue.map((r) => r.e), ['Hang', 'After']);
  assert.deepEqual(S.dirty, { vx1: { text: 'typed' } });
  assert.equal(S.sent, 0);
  assert.deepEqual(seen.ops, []);

  // What the user changes meanwhile wins over what the lost request carried.
  T.core.markDirty(edit, 'text', 'newer');
  T.core.markDirty({ id: 'vx2', p: {} }, 'checked', true);
  seen.timedOut[0]();
  await until(() => seen.ops.length === 2);
  assert.deepEqual(received.map((e) => [e.e, e.p, e.v]), [
    ['Hang', ['a=1'], { vx1: { text: 'typed' } }],
    ['Hang', ['a=1'], { vx1: { text: 'newer' }, vx2: { checked: true } }],
    ['After', [], {}],
  ]);
  assert.deepEqual(seen.ops.map((o) => o.code), ['answer Hang', 'answer After']);
  assert.equal(seen.timedOut.length, 1);
  assert.equal(S.held, false);
});

test('requests answered within the time-out go one after another and none is given up', async () => {
  const seen = reset(base, 5000);
  T.transport.sendEvent('w0', null, 'One', []);
  T.transport.sendEvent('w0', null, 'Two', []);
  await until(() => seen.ops.length === 2);
  assert.deepEqual(received.map((e) => e.e), ['One', 'Two']);
  assert.deepEqual(seen.timedOut, []);
});

test('a refused connection or a broken answer is an alert and the queue moves on', async () => {
  T.texts.use({});
  const closed = http.createServer();
  await new Promise((r) => closed.listen(0, '127.0.0.1', r));
  const refused = 'http://127.0.0.1:' + closed.address().port;
  await new Promise((r) => closed.close(r));
  const cases = [
    // [server address, request path suffix, alert]
    [refused, '', { op: 'alert', title: '提示', text: '无法连接服务器，请检查网络后重试。', coalesce: true }],
    [base, '?broken', { op: 'alert', title: '服务器错误', text: '服务器错误 (HTTP 500)' }],
  ];
  for (const [url, suffix, alert] of cases) {
    const seen = reset('', 1000);
    globalThis.fetch = (path, opts) => realFetch(url + path + suffix, opts);
    T.transport.sendEvent('w0', null, 'One', []);
    T.transport.sendEvent('w0', null, 'Two', []);
    await until(() => S.sent === 2);
    assert.deepEqual(seen.ops, [alert, alert], url + suffix);
    assert.deepEqual(seen.timedOut, []);
  }
});

test('an upload is not given up however long its file takes', async () => {
  const seen = reset(base, 200);
  T.transport.enqueue({ kind: 'upload', c: 'vx5', w: 'w0', file: new File(['abc'], 'a.txt'), mask: null });
  await until(() => seen.ops.length === 1);
  assert.deepEqual(seen.ops.map((o) => o.code), ['uploaded']);
  assert.match(received[0].body, /filename="a.txt"[\s\S]*abc/);
  assert.deepEqual(seen.timedOut, []);
});
