// The demo application as `demo/run` starts it (data server, directory, runtime and the stand-ins)
// on free loopback ports, for the browser tests that go through it as a user would.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const assert = require('node:assert/strict');
const lib = require('./lib');

const ROOT = process.env.TORVAN_SOURCE_DIR || path.resolve(__dirname, '../..');
const BUILD = process.env.TORVAN_BUILD_DIR || path.join(ROOT, 'build');

// Starts demo/run and resolves with {url, stop} once it prints the address to open.
function startDemo() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'torvan-e2e-demo-'));
  let demo;
  const stop = async () => {
    if (demo && demo.exitCode === null) {
      const ended = new Promise((r) => demo.once('exit', r));
      process.kill(-demo.pid, 'SIGTERM');
      await Promise.race([ended, new Promise((r) => setTimeout(r, 5000))]);
    }
    fs.rmSync(work, { recursive: true, force: true });
  };
  return new Promise((resolve, reject) => {
    const env = Object.assign({}, process.env, {
      TORVAN_DEMO_HTTP_PORT: '0', TORVAN_DEMO_DATA_PORT: '0', TORVAN_DEMO_DIRECTORY_PORT: '0',
      TORVAN_DEMO_ECHO_PORT: '0',
      TORVAN_DEMO_WORK: work,
      TORVAN_DEMO_PUSH_PORT: '0',
    });
    demo = spawn(path.join(ROOT, 'demo/run'), [BUILD], { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
    process.on('exit', () => { try { process.kill(-demo.pid, 'SIGKILL'); } catch (e) { /* gone */ } });
    let out = '';
    const timer = setTimeout(() => reject(new Error('the demo did not start:\n' + out)), 60000);
    const onData = (d) => {
      out += d;
      const m = /TORVAN demo ready: open (\S+)/.exec(out);
      if (m) { clearTimeout(timer); resolve({ url: m[1], stop }); }
    };
    demo.stdout.setEncoding('utf8');
    demo.stderr.setEncoding('utf8');
    demo.stdout.on('data', onData);
    demo.stderr.on('data', onData);
    demo.on('exit', (code) => { clearTimeout(timer); reject(new Error('the demo ended (' + code + '):\n' + out)); });
  });
}

// Helpers on one page: controls by run-time name, clicks that wait for the answer, alerts.
const driver = (page) => lib.formDriver(page);

// A page of its own browser context on the demo's start page, once its counts are shown.
async function openDemo(browser, url, viewport, extra) {
  const page = await lib.openPage(browser, viewport, extra);
  await page.goto(url);
  await page.waitForFunction(() => window.Torvan && Torvan.byName('Home_ProductCount_1'), null, { timeout: 30000 });
  await lib.idle(page);
  return page;
}

// The run-time name of a control of the page in whichever slot it was opened.
async function inAnySlot(page, design) {
  const name = await page.evaluate((n) => {
    for (const slot of [0, 1, 2, 3, 4]) if (Torvan.byName(n + '_' + slot)) return n + '_' + slot;
    return null;
  }, design);
  assert.ok(name, 'no control ' + design);
  return name;
}

module.exports = { startDemo, driver, openDemo, inAnySlot };
