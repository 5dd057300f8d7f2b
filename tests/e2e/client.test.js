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

let gallery;
let server;
let browser;
let filesDir;

before(async () => {
  gallery = await lib.startGallery(GALLERY, ROOT);
  ({ server, filesDir } = gallery);
  browser = await lib.launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (gallery) await gallery.stop();
});

const serverLog = (clear) => gallery.log(clear);
const waitLog = (re, ms) => gallery.waitLog(re, ms);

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
