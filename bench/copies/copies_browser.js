#!/usr/bin/env node
// Browser time to display 500 copies of a 5-control panel, with the shipped programs: a data
// server holding the card page as the start page, the directory and torvan-runtime on loopback
// (as the browser tests start them), and Debian's Chromium through playwright-core. Each run is
// a fresh browser session: the page is opened, a button is clicked, and the time runs from the
// click to the first animation frame in which the last copy has a layout box in the DOM. The
// synchronous button makes all copies in one reply; the asynchronous one makes one copy per
// round trip, so the first copy's time is reported as well.
//
//   node bench/copies/copies_browser.js [runs]      (default 5; build folder: TORVAN_BUILD_DIR)
'use strict';
const fs = require('fs');
const path = require('path');

const ROOT = path.join(__dirname, '..', '..');
const BUILD = path.resolve(process.env.TORVAN_BUILD_DIR || path.join(ROOT, 'build'));
const PROGRAMS = {
  TORVAN_RUNTIME: 'src/app/torvan-runtime',
  TORVAN_DATASERVER: 'tools/dataserver/torvan-dataserver',
  TORVAN_DIRECTORY: 'tools/directory/torvan-directory',
};
for (const [name, rel] of Object.entries(PROGRAMS)) {
  if (!process.env[name]) process.env[name] = path.join(BUILD, rel);
  if (!fs.existsSync(process.env[name])) {
    console.error(process.env[name] + ' is missing: build first (./torvan build)');
    process.exit(1);
  }
}
// After the environment is set: the stack reads the program paths when it is loaded.
const lib = require(path.join(ROOT, 'tests/e2e/lib'));
const { startStack } = require(path.join(ROOT, 'tests/e2e/stack'));

const RUNS = Number(process.argv[2] || 5);
const COPIES = 500;
const PHONE = { width: 390, height: 844 };
// Page texts travel with CR LF line ends.
const PAGE = fs.readFileSync(path.join(__dirname, 'card_page.txt'), 'utf8').replace(/\r?\n/g, '\r\n');
const FORMS = [
  { name: 'synchronous', button: '同步复制' },
  { name: 'asynchronous', button: '异步复制' },
];

// In the page: notes the time of the next click, then checks every animation frame whether the
// first and the last copy have a layout box.
function installProbe(last) {
  const probe = (window.__copies = { click: 0, first: 0, half: 0, last: 0, apply: 0, layout: 0 });
  document.addEventListener('click', () => { if (!probe.click) probe.click = performance.now(); }, true);
  // Where the browser's part goes: applying the replies' ops, and the layout pass inside that.
  const timed = (obj, key, into) => {
    const f = obj[key];
    obj[key] = function () {
      const t = performance.now();
      try { return f.apply(this, arguments); } finally { if (probe.click && !probe.last) probe[into] += performance.now() - t; }
    };
  };
  timed(Torvan.ops, 'apply', 'apply');
  timed(Torvan.placement, 'flush', 'layout');
  performance.setResourceTimingBufferSize(10000);
  performance.clearResourceTimings();
  const shown = (name) => {
    const c = Torvan.byName(name);
    const e = c && document.getElementById(c.id);
    if (!e) return false;
    const r = e.getBoundingClientRect();
    return r.width > 0 && r.height > 0;
  };
  const frame = () => {
    if (probe.click) {
      const now = performance.now();
      if (!probe.first && shown('Card_VYXRTC1_1')) probe.first = now;
      if (!probe.half && shown('Card_VYXRTC250_1')) probe.half = now;
      if (shown(last)) { probe.last = now; return; }
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

async function measure(browser, url, form) {
  const page = await lib.openPage(browser, PHONE);
  let requests = 0, bytes = 0;
  // From the headers only: reading the bodies through the browser's debugging channel would
  // slow the round trips being measured.
  page.on('response', (r) => {
    if (!r.url().endsWith('/x/event')) return;
    requests++;
    bytes += Number(r.headers()['content-length'] || 0);
  });
  await page.goto(url + '/?HYDWID=demo');
  await page.getByText(form.button, { exact: true }).waitFor({ timeout: 20000 });
  await lib.idle(page);
  await page.evaluate(installProbe, 'CardBuy_VYXRTC' + COPIES + '_1');
  requests = 0;
  bytes = 0;
  await page.getByText(form.button, { exact: true }).click();
  await page.waitForFunction(() => window.__copies.last > 0, null, { timeout: 180000, polling: 100 });
  // Time with a request in flight (request sent to reply read: loopback, the runtime's work).
  const t = await page.evaluate(() => Object.assign({
    flight: performance.getEntriesByType('resource')
      .filter((e) => e.name.endsWith('/x/event') && e.startTime >= window.__copies.click && e.responseEnd <= window.__copies.last)
      .reduce((sum, e) => sum + e.duration, 0),
  }, window.__copies));
  await lib.idle(page);
  const count = await page.evaluate(() => {
    let n = 0;
    for (let k = 1; Torvan.byName('Card_VYXRTC' + k + '_1'); k++) n++;
    return n;
  });
  if (count !== COPIES) throw new Error(form.name + ': ' + count + ' copies instead of ' + COPIES);
  if (page.errors.length) throw new Error(form.name + ': page errors ' + page.errors.join('; '));
  await page.context().close();
  return { total: t.last - t.click, first: t.first - t.click, half: t.half - t.click, apply: t.apply, layout: t.layout, flight: t.flight, requests, bytes };
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const ms = (x) => x.toFixed(0) + ' ms';

async function main() {
  const stack = await startStack({ MainPage: PAGE });
  const browser = await lib.launchBrowser();
  try {
    console.log('browser time to display ' + COPIES + ' copies, ' + RUNS + ' runs each (Chromium ' +
      browser.version() + ')');
    for (const form of FORMS) {
      const runs = [];
      for (let i = 0; i < RUNS; i++) {
        const r = await measure(browser, stack.url, form);
        runs.push(r);
        console.log('  ' + form.name + ' run ' + (i + 1) + ': last copy ' + ms(r.total) + ', copy 250 ' +
          ms(r.half) + ', first copy ' + ms(r.first) + ' (in flight ' + ms(r.flight) + ', applying ops ' +
          ms(r.apply) + ', of which layout ' + ms(r.layout) + '), ' + r.requests + ' requests, ' +
          (r.bytes / 1024).toFixed(0) + ' KiB of replies');
      }
      const med = (key) => ms(median(runs.map((r) => r[key])));
      const totals = runs.map((r) => r.total);
      console.log(form.name + ': median click to last copy visible ' + med('total') + ' (range ' +
        ms(Math.min(...totals)) + ' to ' + ms(Math.max(...totals)) + '), copy 250 ' + med('half') +
        ', first copy ' + med('first') + '; in flight ' + med('flight') + ', applying ops ' + med('apply') +
        ', of which layout ' + med('layout'));
    }
  } finally {
    await browser.close();
    await stack.stop();
  }
}

main().catch((e) => {
  console.error(e && e.stack ? e.stack : e);
  process.exit(1);
});
