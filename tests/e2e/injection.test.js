// Values that carry markup or script, typed into an edit and taken up by scripts, in a real
// browser: written into a link label, used as the page title and filled into a list view's
// template. The payloads must never run (window.__pwned stays undefined) and must show as text.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const lib = require('./lib');
const { useStack } = require('./stack');

const PHONE = { width: 390, height: 844 };

const button = (name, top, caption, script) => [
  '<Control_' + name + '>', 'Start=20<c>' + top + '<c>9<c>160<c>30<c><c>' + caption,
  'ExecLogical=OnlyLogical', 'ExecLogical.SQLString1=' + script, '</Control_' + name + '>'];

const PAGE = [
  '<Config>', 'LogicalFunctionVarCh=;', '</Config>',
  '<Controls>', 'Edit1=Control', 'Path=Control', 'Link1=Control', 'ToLink=Control',
  'ToTitle=Control', 'ToList=Control', 'LV=Control', '</Controls>',
  // The page's script tells the test where the application folder is (the template goes there).
  '<Control_Body>', 'OutSideOpenPage=1', 'Title=start',
  'ExecLogical.SQLString1=WriteInfoToControl(Path;@SystemPath)', '</Control_Body>',
  '<Control_Edit1>', 'Start=20<c>20<c>1<c>340<c>30', '</Control_Edit1>',
  '<Control_Path>', 'Start=20<c>60<c>8<c>340<c>20<c><c>?', '</Control_Path>',
  '<Control_Link1>', 'Start=20<c>90<c>8<c>340<c>24', 'UrlLink=1', 'txtHTML=http://127.0.0.1/',
  'UrlText=link', '</Control_Link1>',
  ...button('ToLink', 130, 'to link', 'WriteInfoToControl(Link1;@Edit1)'),
  ...button('ToTitle', 170, 'to title', 'SetPageCaption(@Edit1)'),
  ...button('ToList', 210, 'to list', 'InsertToListView(LV;0;@Edit1;row.html;NAME,LINK;1;1)'),
  '<Control_LV>', 'Start=20<c>250<c>24<c>340<c>200', '</Control_LV>',
].join('\r\n') + '\r\n';

// The list view's row: a value lands in text, in an attribute, in an event handler's string and
// at the start of a link address.
const ROW = '<li class="row" title="NAME" onclick="window.__picked=\'NAME\'">' +
  '<a class="go" href="LINK">NAME</a></li>';

const app = useStack({ MainPage: PAGE });
const open = () => app.open(PHONE, 'to link');

async function type(page, value) {
  const edit = await page.evaluate(() => Torvan.byName('Edit1_1').id);
  await page.fill('#' + edit + '-inputEl', value);
}

async function click(page, caption) {
  await page.getByText(caption, { exact: true }).click();
  await lib.idle(page);
}

const pwned = (page) => page.evaluate(() => window.__pwned);

test('a value written into a link label is a link with a safe address and plain text', async () => {
  const page = await open();
  const img = '<img src=x onerror="window.__pwned=1">';
  await type(page, 'javascript:window.__pwned=2<c>' + img);
  await click(page, 'to link');
  const label = '#' + await page.evaluate(() => Torvan.byName('Link1_1').id);
  const link = page.locator(label + ' a');
  assert.equal(await link.textContent(), img);
  assert.equal(await link.getAttribute('href'), '#');
  await link.click();
  await lib.idle(page);
  assert.equal(await page.locator(label + ' img').count(), 0);
  assert.equal(await pwned(page), undefined);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a page title with a script element is shown as text', async () => {
  const page = await open();
  const title = '<script>window.__pwned=3</script>T';
  await type(page, title);
  await click(page, 'to title');
  // The snippet has run once the client is idle.
  assert.equal(await pwned(page), undefined);
  assert.equal(await page.title(), title);
  await page.context().close();
});

test('data filled into a list view template stays data wherever it lands', async () => {
  const page = await open();
  const folder = (await page.evaluate(() => {
    const c = Torvan.byName('Path_1');
    return document.getElementById(c.id).textContent;
  })).trim();
  assert.ok(path.isAbsolute(folder), folder);
  fs.mkdirSync(path.join(folder, 'UIPicture'), { recursive: true });
  fs.writeFileSync(path.join(folder, 'UIPicture', 'row.html'), ROW);

  const name = "<img src=x onerror=window.__pwned=4>'\";window.__pwned=5;//";
  await type(page, name + '<p>javascript:window.__pwned=6');
  await click(page, 'to list');
  const row = page.locator('li.row');
  await row.waitFor({ timeout: 10000 });
  assert.equal(await row.textContent(), name);
  assert.equal(await row.getAttribute('title'), name);
  assert.equal(await page.locator('li.row a.go').getAttribute('href'), '#');
  await row.click();
  await lib.idle(page);
  assert.equal(await page.evaluate(() => window.__picked), name);
  assert.equal(await page.locator('li.row img').count(), 0);
  assert.equal(await pwned(page), undefined);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
