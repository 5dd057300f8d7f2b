// Location and maps in a real browser: Chromium with a granted fake position answers
// GetGPSData, the map service stand-in converts the position and gives its address, and the
// controls show them; a denied permission shows its alert; BaiDuMark draws the demo's map page
// with the points, data in it shown as text only.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const lib = require('./lib');
const { startStack, startLogged } = require('./stack');

const ROOT = path.resolve(__dirname, '../..');
const MAP_STANDIN = process.env.TORVAN_MAP_STANDIN;
const KEY = 'e2eMapKey0123456789abcde';
const PHONE = { width: 390, height: 844 };

const label = (name, top) => ['<Control_' + name + '>',
  'Start=20<c>' + top + '<c>8<c>340<c>24<c><c>-', '</Control_' + name + '>'];
const PAGE = [
  '<Config>', 'LogicalFunctionVarCh=;', '</Config>',
  '<Controls>', 'Locate=Control', 'Address=Control', 'Lng=Control', 'Lat=Control', 'Raw=Control',
  'Points=Control', 'Show=Control', 'Map=Control', 'After=Control', '</Controls>',
  '<Control_Body>', 'OutSideOpenPage=1', 'Title=定位', '</Control_Body>',
  '<Control_Locate>', 'Start=20<c>10<c>9<c>160<c>36<c><c>定位', 'ExecLogical=OnlyLogical',
  'ExecLogical.SQLString1=GetGPSData(;1;0;After)', '</Control_Locate>',
  ...label('Address', 50), ...label('Lng', 80), ...label('Lat', 110), ...label('Raw', 140),
  '<Control_Points>', 'Start=20<c>170<c>12<c>340<c>80', '</Control_Points>',
  '<Control_Show>', 'Start=200<c>10<c>9<c>160<c>36<c><c>地图', 'ExecLogical=OnlyLogical',
  'ExecLogical.SQLString1=WriteInfoToControl(Points;116.4109,39.9142,王府井店)',
  'ExecLogical.SQLString2=WriteInfoToControl(Points;116.3752,39.9077,<img src=x onerror=window.__hit=1>")]</script>)',
  'ExecLogical.SQLString3=BaiDuMark(Map;Points;;;;,;0)', '</Control_Show>',
  '<Control_Map>', 'Start=20<c>260<c>20<c>340<c>220', 'FrameStyle=0', '</Control_Map>',
  '<Control_After>', 'Start=0<c>0<c>23<c>10<c>10', 'ExecLogical=OnlyLogical',
  'ExecLogical.SQLString1=WriteInfoToControl(Address;@ShareValue[6])',
  'ExecLogical.SQLString2=WriteInfoToControl(Lng;@ShareValue[13])',
  'ExecLogical.SQLString3=WriteInfoToControl(Lat;@ShareValue[14])',
  'ExecLogical.SQLString4=WriteInfoToControl(Raw;@ShareValue[11],@ShareValue[12])', '</Control_After>',
].join('\r\n') + '\r\n';

let map, stack, browser;

before(async () => {
  map = await startLogged(MAP_STANDIN, ['--listen', '127.0.0.1:0', '--key', KEY]);
  stack = await startStack({ MainPage: PAGE }, ['MapHost=127.0.0.1:' + map.port, 'MapKey=' + KEY]);
  fs.mkdirSync(path.join(stack.work, 'files', 'AllUserPath'), { recursive: true });
  fs.copyFileSync(path.join(ROOT, 'demo/files/AllUserPath/BaiDuMapPoint.txt'),
    path.join(stack.work, 'files', 'AllUserPath', 'BaiDuMapPoint.txt'));
  browser = await lib.launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (stack) await stack.stop();
  if (map) map.child.kill('SIGTERM');
});

async function open(extra) {
  const page = await lib.openPage(browser, PHONE, extra);
  await page.goto(stack.url + '/?HYDWID=demo');
  await page.getByText('定位', { exact: true }).waitFor({ timeout: 20000 });
  await lib.idle(page);
  return page;
}

const text = async (page, name) => (await page.textContent(
  await page.evaluate((n) => '#' + Torvan.byName(n).id, name))).trim();

test('a granted position arrives converted and with its address', async () => {
  const page = await open({ geolocation: { latitude: 39.909, longitude: 116.397 }, permissions: ['geolocation'] });
  await page.getByText('定位', { exact: true }).click();
  await page.getByText('北京市东城区东长安街').waitFor({ timeout: 10000 });
  await lib.idle(page);
  assert.equal(await text(page, 'Raw_1'), '116.397,39.909');
  assert.equal(await text(page, 'Lng_1'), '116.4035');
  assert.equal(await text(page, 'Lat_1'), '39.915');
  // The wait box has closed again.
  assert.equal(await page.getByText('正在获取位置信息请稍候...').isVisible(), false);
  await page.screenshot({ path: lib.artifact('location-found.png') });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a denied permission shows its alert after the next control ran', async () => {
  const page = await open();
  await page.getByText('定位', { exact: true }).click();
  await page.waitForSelector('.tv-alert-text', { timeout: 10000 });
  assert.equal((await page.textContent('.tv-alert-text')).trim(), '拒绝了位置服务,请您打开GPS');
  await lib.idle(page);
  assert.equal(await text(page, 'Raw_1'), ',');
  assert.equal(await page.getByText('正在获取位置信息请稍候...').isVisible(), false);
  await page.context().close();
});

test('the map page shows every point, markup in a name as text', async () => {
  const page = await open();
  await page.getByText('地图', { exact: true }).click();
  await lib.idle(page);
  const pins = page.locator('.vyx-map-pin span');
  await pins.first().waitFor({ timeout: 10000 });
  assert.deepEqual(await pins.allTextContents(),
    ['<img src=x onerror=window.__hit=1>")]</script>', '王府井店']);
  assert.equal(await page.evaluate(() => window.__hit), undefined);
  await page.screenshot({ path: lib.artifact('location-map.png') });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
