'use strict';
// One browser session as the client script drives it: the boot page, the events the page asks
// for, and clicks on named buttons. Requests go one at a time, as the browser sends them.
const http = require('http');

const agent = new http.Agent({ keepAlive: true, maxSockets: Infinity });

function request(port, method, target, body, headers = {}) {
  return new Promise((resolve) => {
    const req = http.request({ host: '127.0.0.1', port, method, path: target, agent,
      headers: Object.assign(body ? { 'Content-Type': 'application/json' } : {}, headers) }, (res) => {
      const parts = [];
      res.on('data', (c) => parts.push(c));
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(parts).toString() }));
      res.on('error', (e) => resolve({ status: 0, body: String(e) }));
    });
    req.setTimeout(120000, () => req.destroy(new Error('time-out')));
    req.on('error', (e) => resolve({ status: 0, body: String(e) }));
    if (body) req.write(body);
    req.end();
  });
}

const kAjax = /ajaxRequest\(MainForm\.window,\s*['"]([^'"]+)['"],\s*\[([^\]]*)\]/g;

class Session {
  constructor(port) {
    this.port = port;
    this.id = '';
    this.ids = new Map();  // control name -> id
    this.pending = [];
    this.ended = false;
  }

  take(ops) {
    for (const op of ops || []) {
      if (op.op === 'create' && op.p && op.p.name) this.ids.set(op.p.name, op.id);
      if (op.op === 'end') this.ended = true;
      if (op.op !== 'js') continue;
      for (const m of String(op.code).matchAll(kAjax)) {
        const params = [...m[2].matchAll(/['"]([^'"]*)['"]/g)].map((p) => p[1]);
        this.pending.push([m[1], params]);
      }
    }
  }

  async open(query) {
    const boot = await request(this.port, 'GET', '/?' + query);
    const m = boot.body.match(/Torvan\.boot\((\{.*\})\);<\/script>/);
    if (boot.status !== 200 || !m) throw new Error('no boot page: ' + boot.status + ' ' + boot.body.slice(0, 200));
    const j = JSON.parse(m[1]);
    this.id = j.s;
    this.take(j.ops);
    await this.event('_screen', ['width=390', 'height=844']);
    for (let n = 0; n < 20 && this.pending.length && !this.ended; ++n) {
      const [name, params] = this.pending.shift();
      await this.event(name, params);
    }
    if (this.ended) throw new Error('the session ended while it opened');
  }

  // Sends one event; the reply's status and ops.
  async event(name, params = [], control = null) {
    const body = JSON.stringify({ s: this.id, w: 'w0', c: control, e: name, p: params, v: {} });
    const r = await request(this.port, 'POST', '/x/event', body, { 'X-Torvan-Session': this.id });
    let ops = [];
    try { ops = JSON.parse(r.body).ops || []; } catch (e) { ops = []; }
    this.take(ops);
    return { status: r.status, ops, body: r.body };
  }

  // Clicks the button `name`; "ok" when the label `counter` got a new caption (the script ran to
  // its end), else "error" with the alert's text (what the user is shown).
  async click(name, counter) {
    const r = await this.event('click', [], this.ids.get(name + '_1'));
    const label = this.ids.get(counter + '_1');
    if (r.ops.some((op) => op.op === 'set' && op.id === label && op.p && 'caption' in op.p)) return { outcome: 'ok' };
    const alert = r.ops.find((op) => op.op === 'alert');
    return { outcome: 'error', status: r.status, text: alert ? alert.text : 'HTTP ' + r.status + ' ' + r.body.slice(0, 120) };
  }
}

module.exports = { Session, request };
