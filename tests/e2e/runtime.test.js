// The runtime in a real browser: a data server holding one application, the directory and
// torvan-runtime on free loopback ports; Chromium opens the application address, the start-up
// runs, the start page appears and a button's script answers a click.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const lib = require('./lib');
const { startStack } = require('./stack');

const PHONE = { width: 390, height: 844 };
const DESKTOP = { width: 1280, height: 800 };

const PAGE = [
  '<Config>', 'LogicalFunctionVarCh=;', '</Config>',
  '<Controls>', 'Label1=Control', 'Edit1=Control', 'Button1=Control', 'Label2=Control', '</Controls>',
  '<Control_Body>', 'OutSideOpenPage=1', 'Title=首页', 'Color=16777215', '</Control_Body>',
  '<Control_Label1>', 'Start=20<c>20<c>8<c>300<c>30<c><c>欢迎使用 TORVAN<c><c><c><c><c><c><c><c><c><c>微软雅黑<c>16', '</Control_Label1>',
  '<Control_Edit1>', 'Start=20<c>70<c>1<c>200<c>30', '</Control_Edit1>',
  '<Control_Button1>', 'Start=20<c>120<c>9<c>120<c>36<c><c>乘以二', 'ExecLogical=OnlyLogical',
  'ExecLogical.SQLString1=Calculated(@Edit1*2;Label2;0;)', '</Control_Button1>',
  '<Control_Label2>', 'Start=20<c>180<c>8<c>200<c>30<c><c>0', '</Control_Label2>',
].join('\r\n') + '\r\n';

let stack, browser;

before(async () => {
  stack = await startStack({ MainPage: PAGE });
  browser = await lib.launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (stack) await stack.stop();
});

for (const [name, viewport] of [['phone', PHONE], ['desktop', DESKTOP]]) {
  test('start-up shows the start page and a click runs its script (' + name + ')', async () => {
    const page = await lib.openPage(browser, viewport);
    await page.goto(stack.url + '/?HYDWID=demo');
    await page.getByText('欢迎使用 TORVAN').waitFor({ timeout: 20000 });
    await lib.idle(page);
    assert.equal(await page.title(), '首页');
    const edit = await page.evaluate(() => Torvan.byName('Edit1_1').id);
    await page.fill('#' + edit + '-inputEl', '21');
    await page.getByText('乘以二').click();
    await page.getByText('42', { exact: true }).waitFor({ timeout: 10000 });
    await page.screenshot({ path: lib.artifact('runtime-' + name + '.png') });
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
}

test('the main page script answers the location callbacks', async () => {
  const page = await lib.openPage(browser, PHONE);
  await page.goto(stack.url + '/?HYDWID=demo');
  await page.getByText('欢迎使用 TORVAN').waitFor({ timeout: 20000 });
  await lib.idle(page);
  assert.deepEqual(await page.evaluate(() => [options.enableHighAccuracy, options.maximumAge,
    options.timeout, ws1, vyx_ws1_count, typeof if_close_ws1]), [true, 1000, 45000, null, 0, 'function']);
  await page.evaluate(() => errorCallback({ code: 1 }));
  await page.waitForSelector('.tv-alert-text', { timeout: 10000 });
  assert.equal((await page.textContent('.tv-alert-text')).trim(), '拒绝了位置服务,请您打开GPS');
  await page.context().close();
});

test('an application the directory does not know ends with its message', async () => {
  const page = await lib.openPage(browser, PHONE);
  await page.goto(stack.url + '/?HYDWID=nosuch');
  await page.getByText('读取应用数据出错，系统自动终止, 请重新进入系统').waitFor({ timeout: 20000 });
  await page.context().close();
});
