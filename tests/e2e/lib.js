// Shared pieces of the browser tests: start a server program on a free port, launch Debian's
// Chromium through playwright-core, and wait for the client to go quiet.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');

const ARTIFACTS = path.join(__dirname, 'artifacts');
const CHROMIUM_ARGS = ['--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

function chromiumPath() {
  return process.env.CHROMIUM || '/usr/bin/chromium';
}

// Starts `program args…` and resolves once it prints its "listening on …:PORT" line. Its output
// is kept for the error message when it fails to start.
function startServer(program, args, opts) {
  opts = opts || {};
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'], env: Object.assign({}, process.env, opts.env || {}) });
    const server = { child, lines: [], url: null, exited: false };
    // The server never outlives the test process, whatever way that ends.
    const reap = () => { if (!server.exited) child.kill('SIGKILL'); };
    process.on('exit', reap);
    for (const sig of ['SIGINT', 'SIGTERM']) process.once(sig, () => { reap(); process.exit(1); });
    let settled = false;
    const timer = setTimeout(() => {
      if (!settled) { settled = true; child.kill('SIGKILL'); reject(new Error(program + ' did not print "listening on" within 30 s:\n' + server.lines.join('\n'))); }
    }, 30000);
    function onLine(line) {
      server.lines.push(line);
      if (process.env.E2E_VERBOSE) console.log('[server] ' + line);
      const m = /listening on\s+(\S*?):(\d+)/.exec(line);
      if (m && !settled) {
        settled = true;
        clearTimeout(timer);
        server.port = Number(m[2]);
        server.url = 'http://127.0.0.1:' + server.port;
        resolve(server);
      }
    }
    for (const stream of [child.stdout, child.stderr]) {
      let buf = '';
      stream.setEncoding('utf8');
      stream.on('data', (d) => {
        buf += d;
        let i;
        while ((i = buf.indexOf('\n')) >= 0) { onLine(buf.slice(0, i).replace(/\r$/, '')); buf = buf.slice(i + 1); }
      });
    }
    child.on('exit', (code, sig) => {
      server.exited = true;
      if (!settled) { settled = true; clearTimeout(timer); reject(new Error(program + ' exited (' + (code === null ? sig : code) + ') before listening:\n' + server.lines.join('\n'))); }
    });
    child.on('error', (err) => { if (!settled) { settled = true; clearTimeout(timer); reject(err); } });
  });
}

function stopServer(server) {
  if (!server || server.exited) return Promise.resolve();
  return new Promise((resolve) => {
    const t = setTimeout(() => { server.child.kill('SIGKILL'); }, 3000);
    server.child.on('exit', () => { clearTimeout(t); resolve(); });
    server.child.kill('SIGTERM');
  });
}

function launchBrowser() {
  return chromium.launch({ executablePath: chromiumPath(), args: CHROMIUM_ARGS, headless: true });
}

// A page of its own context (cookies, viewport); console errors are collected for the test.
async function openPage(browser, viewport, extra) {
  const ctx = await browser.newContext(Object.assign({ viewport, deviceScaleFactor: 1, acceptDownloads: true }, extra || {}));
  const page = await ctx.newPage();
  page.errors = [];
  if (process.env.E2E_DEBUG) {
    // Every exchange with the server and the page's console, with a clock for timing questions.
    page.on('response', async (r) => {
      if (!r.url().includes('/x/')) return;
      const body = (await r.text().catch(() => '')).slice(0, 160);
      console.log('[http] ' + Date.now() % 100000 + ' ' + r.status() + ' ' + r.url() + ' ' + (r.request().postData() || '') + ' -> ' + body);
    });
    page.on('console', (m) => console.log('[console] ' + m.text()));
  }
  page.on('pageerror', (e) => page.errors.push(e.message));
  // Resource errors (the browser's own favicon request) are not script errors.
  page.on('console', (m) => { if (m.type() === 'error' && !/Failed to load resource/.test(m.text())) page.errors.push(m.text()); });
  return page;
}

// Waits until the client has no request queued or in flight.
function idle(page) {
  return page.waitForFunction(() => window.Torvan && Torvan.idle(), null, { timeout: 20000 });
}

function artifact(name) {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  return path.join(ARTIFACTS, name);
}

// The gallery program in test mode on a free loopback port, with files and temporary folders of
// its own; stop() ends it and removes them. log()/waitLog() read the lines its test mode records.
async function startGallery(binary, root) {
  const filesDir = fs.mkdtempSync(path.join(os.tmpdir(), 'torvan-e2e-files-'));
  const tempDir = fs.mkdtempSync(path.join(os.tmpdir(), 'torvan-e2e-temp-'));
  const server = await startServer(binary, ['--listen', '127.0.0.1:0', '--test',
    '--client-dir', path.join(root, 'src/webui/client'),
    '--jquery', path.join(root, 'node_modules/jquery/dist/jquery.min.js'),
    '--files', filesDir, '--temp', tempDir]);
  const log = async (clear) => {
    const res = await fetch(server.url + '/x/test-log' + (clear ? '?clear=1' : ''));
    return (await res.text()).split('\n').filter(Boolean);
  };
  // Waits until the server has logged a line matching `re`; returns it.
  const waitLog = async (re, ms) => {
    const end = Date.now() + (ms || 15000);
    let lines = [];
    while (Date.now() < end) {
      lines = await log(false);
      const hit = lines.find((l) => re.test(l));
      if (hit) return hit;
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error('server never logged ' + re + '; log:\n' + lines.join('\n'));
  };
  const stop = async () => {
    await stopServer(server);
    for (const dir of [filesDir, tempDir]) fs.rmSync(dir, { recursive: true, force: true });
  };
  return { server, filesDir, tempDir, log, waitLog, stop };
}

// Helpers on one page of an application: controls by name (`runtimeName` turns the name a test
// uses into the run-time name; default: the name as given), clicks that wait for the answer,
// input values, grid rows and alerts.
function formDriver(page, runtimeName) {
  const name = runtimeName || (async (n) => n);
  const done = () => idle(page);
  const sel = async (n) => page.evaluate((rt) => {
    const c = Torvan.byName(rt);
    if (!c) throw new Error('no control ' + rt);
    return '#' + c.id;
  }, await name(n));
  return {
    idle: done,
    sel,
    text: async (n) => (await page.textContent(await sel(n))).trim(),
    value: async (n) => page.inputValue((await sel(n)) + '-inputEl'),
    click: async (n) => { await page.click(await sel(n), { force: true }); await done(); },
    fill: async (n, value) => page.fill((await sel(n)) + '-inputEl', value),
    rows: async (n) => page.$$eval((await sel(n)) + ' tr[data-row]', (r) => r.map((x) => x.textContent)),
    alert: async () => {
      await page.waitForSelector('.tv-alert-text', { timeout: 10000 });
      const t = await page.textContent('.tv-alert-text');
      await page.click('.tv-alert-ok');
      await done();
      return t.trim();
    },
  };
}

module.exports = { startServer, stopServer, startGallery, launchBrowser, openPage, idle, artifact, ARTIFACTS, formDriver };
