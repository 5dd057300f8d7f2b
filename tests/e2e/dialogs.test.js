// The session's dialogs in a real browser, against torvan-dialogs-demo: a confirmation answered
// both ways resumes the right script lines, a countdown dialog closes itself, a list view fills
// from its template, an HTML report arrives as a download and the public window runs its close
// script when closed.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const lib = require('./lib');

const ROOT = process.env.TORVAN_SOURCE_DIR || path.join(__dirname, '..', '..');
const DEMO = process.env.TORVAN_DIALOGS_DEMO || path.join(ROOT, 'build/tests/unit/dialogs/torvan-dialogs-demo');
const PHONE = { width: 390, height: 844 };

let work, server, browser;

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'torvan-e2e-dialogs-'));
  for (const d of ['app/UIPicture', 'app/Report', 'files/AllUserPath', 'temp']) {
    fs.mkdirSync(path.join(work, d), { recursive: true });
  }
  fs.writeFileSync(path.join(work, 'files/AllUserPath/row.html'),
    '<li class="lvrow" id="UniListBoxID_INDEX">NAME costs PRICE</li>\r\n');
  fs.writeFileSync(path.join(work, 'app/Report/r.html'),
    '<html><body><ul>#VYX_SRrows#<li>#VYX_A#</li>#VYX_ERrows#</ul></body></html>');
  server = await lib.startServer(DEMO, ['--listen', '127.0.0.1:0', '--root', work,
    '--client-dir', path.join(ROOT, 'src/webui/client'),
    '--jquery', path.join(ROOT, 'node_modules/jquery/dist/jquery.min.js')]);
  browser = await lib.launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  await lib.stopServer(server);
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

async function open() {
  const page = await lib.openPage(browser, PHONE);
  await page.goto(server.url + '/');
  await page.getByText('ready', { exact: true }).waitFor({ timeout: 15000 });
  await lib.idle(page);
  return page;
}

test('a confirmation dialog resumes the OK lines, then the Cancel lines', async () => {
  const page = await open();
  await page.getByText('Ask', { exact: true }).click();
  // The message is shown as text: the quotes and the markup appear as written.
  await page.getByText('Delete "x" <b>now</b>?').waitFor({ timeout: 10000 });
  await page.getByText('确认', { exact: true }).click();
  await page.getByText('OK pressed', { exact: true }).waitFor({ timeout: 10000 });
  await lib.idle(page);
  await page.getByText('Ask', { exact: true }).click();
  await page.getByText('取消', { exact: true }).click();
  await page.getByText('Cancel pressed', { exact: true }).waitFor({ timeout: 10000 });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a countdown dialog closes itself without answering', async () => {
  const page = await open();
  await page.getByText('Count', { exact: true }).click();
  const message = page.getByText('Closing soon', { exact: true });
  await message.waitFor({ timeout: 10000 });
  await page.getByText('2 秒后关闭窗口').waitFor({ timeout: 5000 });
  await page.getByText('1 秒后关闭窗口').waitFor({ timeout: 5000 });
  await message.waitFor({ state: 'hidden', timeout: 5000 });
  await lib.idle(page);
  assert.equal(await page.getByText('ready', { exact: true }).count(), 1);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a list view fills with template rows', async () => {
  const page = await open();
  await page.getByText('Fill', { exact: true }).click();
  await page.locator('li.lvrow').nth(1).waitFor({ timeout: 10000 });
  const rows = await page.locator('li.lvrow').allTextContents();
  assert.deepEqual(rows, ['apple costs 1', "pear's costs 2"]);
  const ids = await page.locator('li.lvrow').evaluateAll((els) => els.map((e) => e.id.replace(/^vx\d+_/, '')));
  assert.deepEqual(ids, ['0_0', '1_0']);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('an HTML report arrives as a download', async () => {
  const page = await open();
  const [download] = await Promise.all([
    page.waitForEvent('download', { timeout: 10000 }),
    page.getByText('Report', { exact: true }).click(),
  ]);
  assert.equal(download.suggestedFilename(), 'demo-report.html');
  const file = path.join(work, 'downloaded.html');
  await download.saveAs(file);
  const text = fs.readFileSync(file, 'utf8');
  assert.match(text, /<li>\r\nr1\r\n<\/li>\r\n<li>\r\nr2\r\n<\/li>/);
  await page.context().close();
});

test('closing the public window runs its close script', async () => {
  const page = await open();
  await page.getByText('Public', { exact: true }).click();
  await page.getByText('public page', { exact: true }).waitFor({ timeout: 10000 });
  await page.locator('.tv-win-close:visible').first().click();
  await page.getByText('public closed', { exact: true }).waitFor({ timeout: 10000 });
  await page.getByText('public page', { exact: true }).waitFor({ state: 'hidden', timeout: 5000 });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
