// The every-kind page in a real browser: a data server holding it as the start page, the
// directory and torvan-runtime on free loopback ports. Every control stands where its Start
// record puts it, an edit anchored left and right follows the window's width, a button's script
// reads a typed value, and switching to a second page and back reuses the built page.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const lib = require('./lib');
const { startStack } = require('./stack');

const PHONE = { width: 390, height: 844 };
const DESKTOP = { width: 1280, height: 800 };
const FIXTURES = path.join(__dirname, '..', 'fixtures', 'pages');

// The fixture pages are kept with plain line ends; page texts use CR LF.
const fixture = (name) => fs.readFileSync(path.join(FIXTURES, name), 'utf8').replace(/\r?\n/g, '\r\n');
const MAIN = fixture('every_kind.txt');
const SECOND = fixture('second.txt');

// Design name -> position of its Start record, for every control block of the page.
function designedPlaces(text) {
  const out = {};
  const re = /<Control_([^>\r\n]+)>\r\n(?:[^\r\n]*\r\n)*?Start=([^\r\n]*)/g;
  let m;
  while ((m = re.exec(text))) {
    if (m[1] === 'Body') continue;
    const f = m[2].split('<c>').map(Number);
    out[m[1]] = { left: f[0], top: f[1], width: f[3], height: f[4] };
  }
  return out;
}

let stack, browser;

before(async () => {
  stack = await startStack({ MainPage: MAIN, Second: SECOND });
  browser = await lib.launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (stack) await stack.stop();
});

// Position of a control inside the content box of the element it is placed in; null when hidden.
function placeOf(page, name) {
  return page.evaluate((n) => {
    const c = Torvan.byName(n);
    if (!c) return undefined;
    const e = document.getElementById(c.id);
    const r = e.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) return null;
    const o = e.offsetParent;
    const q = o.getBoundingClientRect();
    return { cls: c.cls, autoSize: !!c.p.autoSize, left: Math.round(r.left - q.left - o.clientLeft + o.scrollLeft),
      top: Math.round(r.top - q.top - o.clientTop + o.scrollTop),
      width: Math.round(r.width), height: Math.round(r.height), parentWidth: o.clientWidth };
  }, name);
}

async function openMain(viewport) {
  const page = await lib.openPage(browser, viewport);
  await page.goto(stack.url + '/?HYDWID=demo');
  await page.getByText('标签一').waitFor({ timeout: 20000 });
  await lib.idle(page);
  return page;
}

for (const [name, viewport] of [['phone', PHONE], ['desktop', DESKTOP]]) {
  test('every kind stands at its designed place (' + name + ')', async () => {
    const page = await openMain(viewport);
    assert.equal(await page.title(), '全部控件');
    await page.screenshot({ path: lib.artifact('kinds-' + name + '.png'), fullPage: true });
    const places = designedPlaces(MAIN);
    const seen = [], wrong = [];
    for (const [design, at] of Object.entries(places)) {
      const got = await placeOf(page, design + '_1');
      assert.notEqual(got, undefined, design + ' was not created');
      if (got === null) continue;  // hidden: the logic holders and the tab sheet not shown
      seen.push(design);
      const off = (a, b) => Math.abs(a - b) > 1;
      if (off(got.left, at.left) || off(got.top, at.top)) wrong.push(design + ' at ' + got.left + ',' + got.top);
      // Auto-sized labels take their text's size; the anchored edit its parent's width.
      if (!got.autoSize && design !== 'Wide1' && (off(got.width, at.width) || off(got.height, at.height)))
        wrong.push(design + ' sized ' + got.width + 'x' + got.height);
    }
    assert.deepEqual(wrong, []);
    const hidden = Object.keys(places).filter((d) => !seen.includes(d)).sort();
    // The photo-input and audio labels draw nothing until they have content.
    assert.deepEqual(hidden, ['Button23', 'Button300', 'Label26', 'Label27', 'SheetEdit']);
    // The lower part: containers with their children and the anchored edit.
    await page.evaluate(() => document.getElementById(Torvan.byName('Doubled_1').id).scrollIntoView());
    await page.screenshot({ path: lib.artifact('kinds-' + name + '-lower.png') });
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
}

test('an edit anchored left and right follows the window width', async () => {
  const page = await openMain(PHONE);
  const narrow = await placeOf(page, 'Wide1_1');
  const margin = (p) => p.parentWidth - (p.left + p.width);
  // As designed: 10 pixels short of the right edge of the page.
  assert.equal(margin(narrow), 10, JSON.stringify(narrow));
  await page.setViewportSize({ width: 700, height: 844 });
  await page.waitForFunction((w) => {
    const e = document.getElementById(Torvan.byName('Wide1_1').id);
    return e.getBoundingClientRect().width > w + 200;
  }, narrow.width, { timeout: 10000 });
  const wide = await placeOf(page, 'Wide1_1');
  assert.equal(wide.left, narrow.left);
  assert.equal(wide.width - narrow.width, wide.parentWidth - narrow.parentWidth);
  assert.equal(margin(wide), margin(narrow));
  await page.evaluate(() => document.getElementById(Torvan.byName('Doubled_1').id).scrollIntoView());
  await page.screenshot({ path: lib.artifact('kinds-resized.png') });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a typed value is read by a script and pages switch without being rebuilt', async () => {
  const page = await openMain(PHONE);
  const edit = await page.evaluate(() => Torvan.byName('Edit1_1').id);
  await page.fill('#' + edit + '-inputEl', '你好 TORVAN');
  await page.fill('#' + (await page.evaluate(() => Torvan.byName('Number1_1').id)) + '-inputEl', '21');
  await page.getByText('复制', { exact: true }).click();
  const text = (n) => page.evaluate((m) => document.getElementById(Torvan.byName(m).id).textContent.trim(), n);
  await page.waitForFunction(() => document.getElementById(Torvan.byName('Label1_1').id).textContent.trim() === '你好 TORVAN', null, { timeout: 10000 });
  await lib.idle(page);
  assert.equal(await text('Doubled_1'), '42');
  assert.equal(await page.locator('.tv-alert').count(), 0, 'a message box came up');

  // Mark the built page so that a rebuild would show.
  await page.evaluate(() => { document.getElementById(Torvan.byName('Edit1_1').id).dataset.kept = '1'; });
  const created = [];
  page.on('response', async (r) => {
    if (!r.url().includes('/x/')) return;
    const body = await r.text().catch(() => '');
    for (const m of body.matchAll(/"op":"create"[^{}]*"p":\{"name":"([^"]+)"/g)) created.push(m[1]);
  });
  await page.getByText('第二页', { exact: true }).click();
  await page.getByText('这是第二页').waitFor({ timeout: 10000 });
  await lib.idle(page);
  await page.screenshot({ path: lib.artifact('kinds-second.png') });
  assert.ok(created.some((n) => n.startsWith('Back1_')), 'second page built: ' + created);
  await page.getByText('返回', { exact: true }).click();
  await page.locator('#' + edit + '-inputEl').waitFor({ state: 'visible', timeout: 10000 });
  await lib.idle(page);
  assert.equal(await page.inputValue('#' + edit + '-inputEl'), '你好 TORVAN');
  assert.equal(await page.evaluate(() => document.getElementById(Torvan.byName('Edit1_1').id).dataset.kept), '1');
  assert.ok(!created.some((n) => n.endsWith('_1')), 'main page rebuilt: ' + created);
  // The second visit to the second page reuses its slot too.
  const before = created.length;
  await page.getByText('第二页', { exact: true }).click();
  await page.getByText('这是第二页').waitFor({ timeout: 10000 });
  await lib.idle(page);
  assert.equal(created.length, before, 'second page rebuilt: ' + created.slice(before));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
