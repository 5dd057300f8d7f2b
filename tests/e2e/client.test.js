// The browser client's own behaviour through the gallery program: the boot page loads every
// client file, and a request the server leaves unanswered is given up after the boot data's
// requestTimeout with the server's texts, then sent again when the user retries. Playwright's
// routing shortens the time-out in the boot page and holds back the first "Hang" event.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const lib = require('./lib');

const ROOT = process.env.TORVAN_SOURCE_DIR || path.resolve(__dirname, '../..');
const GALLERY = process.env.TORVAN_GALLERY || path.join(ROOT, 'build/tests/gallery/torvan-gallery');
const CLIENT = path.join(ROOT, 'src/webui/client');
const DESKTOP = { width: 1280, height: 800 };

let server;
let browser;
let filesDir;
let tempDir;

before(async () => {
  filesDir = fs.mkdtempSync(path.join(os.tmpdir(), 'torvan-e2e-files-'));
  tempDir = fs.mkdtempSync(path.join(os.tmpdir(), 'torvan-e2e-temp-'));
  server = await lib.startServer(GALLERY, ['--listen', '127.0.0.1:0', '--test',
    '--client-dir', CLIENT,
    '--jquery', path.join(ROOT, 'node_modules/jquery/dist/jquery.min.js'),
    '--files', filesDir, '--temp', tempDir]);
  browser = await lib.launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  await lib.stopServer(server);
  for (const dir of [filesDir, tempDir]) if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

async function serverLog(clear) {
  const res = await fetch(server.url + '/x/test-log' + (clear ? '?clear=1' : ''));
  return (await res.text()).split('\n').filter(Boolean);
}

async function waitLog(re) {
  const end = Date.now() + 15000;
  let lines = [];
  while (Date.now() < end) {
    lines = await serverLog(false);
    if (lines.some((l) => re.test(l))) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error('server never logged ' + re + '; log:\n' + lines.join('\n'));
}

function clientFiles(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((d) => {
    const p = path.join(dir, d.name);
    if (d.isDirectory()) return clientFiles(p);
    return d.name.endsWith('.js') ? [path.relative(CLIENT, p).split(path.sep).join('/')] : [];
  });
}

test('the boot page loads every client file once, the entry last', async () => {
  const html = await (await fetch(server.url + '/gallery')).text();
  const listed = [...html.matchAll(/<script src="\/x\/client\/([^"]+)"><\/script>/g)].map((m) => m[1]);
  assert.deepEqual([...listed].sort(), clientFiles(CLIENT).sort());
  assert.equal(listed[listed.length - 1], 'torvan.js');
  for (const f of listed) assert.equal((await fetch(server.url + '/x/client/' + f)).status, 200, f);
});

test('a hung request is given up with the server\'s texts and sent again on retry', async () => {
  await serverLog(true);
  const page = await lib.openPage(browser, DESKTOP);
  let texts = null;
  await page.route((u) => u.pathname === '/gallery', async (route) => {
    const response = await route.fetch();
    const body = await response.text();
    texts = JSON.parse(/"texts":(\{[^}]*\})/.exec(body)[1]);
    assert.match(body, /"requestTimeout":60000/);
    await route.fulfill({ response, body: body.replace('"requestTimeout":60000', '"requestTimeout":1500') });
  });
  let held = null;
  await page.route('**/x/event', (route) => {
    if (!held && JSON.parse(route.request().postData()).e === 'Hang') { held = route; return; }
    return route.continue();
  });
  await page.goto(server.url + '/gallery');
  await page.waitForFunction(() => window.Torvan && Torvan.answered() > 0);
  await lib.idle(page);

  const input = '#' + (await page.evaluate(() => Torvan.byName('edName').id)) + '-inputEl';
  await page.fill(input, '李四');
  await page.evaluate(() => { ajaxRequest(MainForm.window, 'Hang', ['n=1']); });
  await page.waitForSelector('.tv-alert.tv-timeout');
  assert.ok(held, 'the event never left the browser');
  // The server's texts as sent in the boot data, which are its built-in ones.
  assert.deepEqual(texts, { loading: '正在载入...', serverUnavailable: '系统操作超时，请检查网络连接或者重试...',
    connectionError: '连接错误', retry: '重新连接' });
  assert.equal(await page.textContent('.tv-timeout .tv-win-caption'), texts.connectionError);
  assert.equal(await page.textContent('.tv-timeout .tv-alert-text'), texts.serverUnavailable);
  assert.equal(await page.textContent('.tv-timeout .tv-alert-ok'), texts.retry);
  assert.equal(await page.evaluate(() => Torvan.idle()), false);
  assert.deepEqual((await serverLog(false)).filter((l) => /Hang/.test(l)), []);

  await page.click('.tv-timeout .tv-alert-ok');
  await waitLog(/^ajax Hang n=1$/);
  await lib.idle(page);
  assert.equal(await page.$('.tv-timeout'), null);
  // The value typed before the lost request reached the server with the retry.
  await page.click('#' + (await page.evaluate(() => Torvan.byName('btnHello').id)));
  await waitLog(/^click btnHello text=李四$/);
  assert.equal(await page.evaluate(() => Torvan.ended()), false);
  assert.deepEqual(page.errors, [], 'script errors in the page');
  await page.context().close();
});
