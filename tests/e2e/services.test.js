// Timers, cookies and payment in Chromium: a one-second timer counts in a label, stops and starts
// again; the page opened again keeps one timer; cookies written in the hexadecimal form survive a
// reload and come back decoded; the payment command sends the browser to the payment address.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const lib = require('./lib');
const { useStack } = require('./stack');

const PHONE = { width: 390, height: 844 };
// The payment service: answered inside the browser (page.route), never reached on the network.
const PAY = 'http://pay.invalid';

const button = (name, left, top, caption, ...commands) => ['<Control_' + name + '>',
  'Start=' + left + '<c>' + top + '<c>9<c>110<c>32<c><c>' + caption, 'ExecLogical=OnlyLogical',
  ...commands.map((c, i) => 'ExecLogical.SQLString' + (i + 1) + '=' + c), '</Control_' + name + '>'];
const label = (name, top, caption) => ['<Control_' + name + '>',
  'Start=10<c>' + top + '<c>8<c>360<c>24<c><c>' + caption, '</Control_' + name + '>'];

const PAGE = [
  '<Config>', 'LogicalFunctionVarCh=;', '</Config>',
  '<Controls>', 'Tick=Control', 'Count=Control', 'Stop=Control', 'Go=Control', 'Again=Control',
  'Val=Control', 'Save=Control', 'Load=Control', 'Got=Control', 'Got2=Control', 'Pay=Control',
  '</Controls>',
  '<Control_Body>', 'OutSideOpenPage=1', 'Title=定时器', '</Control_Body>',
  '<Control_Tick>', 'Start=0<c>0<c>100<c>0<c>0', 'Interval=1', 'RunType=1',
  'ExecLogical.SQLString1=Calculated(@Count+1;Count;0)', '</Control_Tick>',
  ...label('Count', 10, '0'),
  ...button('Stop', 10, 40, '停止', 'ExecTimer(Tick;0)'),
  ...button('Go', 130, 40, '开始', 'ExecTimer(Tick;1)'),
  ...button('Again', 250, 40, '重开', 'OpenZUVPage(1;MainPage;0)'),
  '<Control_Val>', 'Start=10<c>80<c>1<c>200<c>28', '</Control_Val>',
  ...button('Save', 10, 115, '保存', 'UseCookie(0;who,fixed;@Val,固定值;7;;1)'),
  ...button('Load', 130, 115, '读取', 'UseCookie(1;who,fixed;;;Got,Got2;1)'),
  ...label('Got', 155, ''), ...label('Got2', 185, ''),
  ...button('Pay', 10, 220, '支付', 'UseVYXPay(1;S01<p>5.00<p>T2026<p>&body=vip;9.90)'),
].join('\r\n') + '\r\n';

const app = useStack({ MainPage: PAGE }, ['PayUrl=' + PAY]);
const open = () => app.open(PHONE, '停止');

const sel = (page, name) => page.evaluate((n) => '#' + Torvan.byName(n).id, name);
const text = async (page, name) => (await page.textContent(await sel(page, name))).trim();
const count = async (page) => Number(await text(page, 'Count_1'));
const click = async (page, name) => {
  await page.click(await sel(page, name), { force: true });
  await lib.idle(page);
};
const waitCount = (page, atLeast) => page.waitForFunction((n) => {
  const c = Torvan.byName('Count_1');
  return c && Number(document.getElementById(c.id).textContent.trim()) >= n;
}, atLeast, { timeout: 15000 });
const timers = (page) => page.evaluate(() =>
  Object.values(Torvan.state.ctls).filter((c) => c.cls === 'timer').length);

test('a one-second timer counts in a label, stops and starts again', async () => {
  const page = await open();
  await waitCount(page, 2);
  await click(page, 'Stop_1');
  const stopped = await count(page);
  // Three intervals without a tick.
  await page.waitForTimeout(3000);
  await lib.idle(page);
  assert.equal(await count(page), stopped);
  await click(page, 'Go_1');
  await waitCount(page, stopped + 2);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the page opened again keeps one timer, which serves the new page', async () => {
  const page = await open();
  await waitCount(page, 1);
  assert.equal(await timers(page), 1);
  await click(page, 'Again_1');
  assert.equal(await timers(page), 1);
  assert.equal(await page.locator('.tv-alert-text').count(), 0);
  // The rebuilt page's label starts at 0 and counts again.
  await waitCount(page, 2);
  assert.equal(await timers(page), 1);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('cookies survive a reload and come back decoded', async () => {
  const page = await open();
  await page.fill((await sel(page, 'Val_1')) + ' input', '张三 & 李四;');
  await click(page, 'Save_1');
  const stored = await page.context().cookies();
  const who = stored.find((c) => c.name === 'who');
  assert.ok(who, JSON.stringify(stored));
  assert.equal(who.path, '/');
  // Four hexadecimal digits per character.
  assert.equal(decodeURIComponent(who.value), '5F20 4E09 0020 0026 0020 674E 56DB 003B'.replace(/ /g, ''));
  // Kept until midnight seven days from now.
  const days = (who.expires * 1000 - Date.now()) / 86400000;
  assert.ok(days > 6 && days <= 7, String(days));
  await page.reload();
  await page.getByText('读取').waitFor({ timeout: 20000 });
  await lib.idle(page);
  await click(page, 'Load_1');
  assert.equal(await text(page, 'Got_1'), '张三 & 李四;');
  assert.equal(await text(page, 'Got2_1'), '固定值');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the payment command sends the browser to the payment address', async () => {
  const page = await open();
  const visited = [];
  await page.route(PAY + '/**', (route) => {
    visited.push(route.request().url());
    route.fulfill({ status: 200, contentType: 'text/html', body: '<p>payment page</p>' });
  });
  await page.click(await sel(page, 'Pay_1'), { force: true });
  await page.getByText('payment page').waitFor({ timeout: 15000 });
  assert.deepEqual(visited, [PAY + '/cpay/qrcode_disposable_payment?out_shop_id=S01&total_fee=9.90' +
    '&trade_num=T2026&body=vip']);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
