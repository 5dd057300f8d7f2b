// Repeated controls in Chromium: a card panel repeated once per record of a memory table, all at
// once and one card per round trip, and a click on a card's button running the source's script
// with that card's copy number.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const lib = require('./lib');
const { useStack } = require('./stack');

const PHONE = { width: 390, height: 844 };
const CARDS = 20;

function start(left, top, kind, width, height, caption) {
  const f = new Array(28).fill('');
  [f[0], f[1], f[2], f[3], f[4], f[6]] = [left, top, kind, width, height, caption || ''];
  return 'Start=' + f.join('<c>');
}

const lines = ['<Config>', 'LogicalFunctionVarCh=;', '</Config>',
  '<Controls>', 'CopyNow=Control', 'CopyAsync=Control', 'Picked=Control', 'Done=Control', 'Card=Panel',
  '</Controls>',
  '<Panel_Card>', 'Card_Name=Control', 'Card_Buy=Control', '</Panel_Card>',
  '<Control_Body>', 'OutSideOpenPage=1', 'Title=卡片', 'Color=16777215',
  'ExecLogical.SQLString1=UseMemoryTable(0;Name;;;;;;)'];
// Each insertion goes in front of the current record: the last first.
for (let i = CARDS; i >= 1; i--)
  lines.push('ExecLogical.SQLString' + (CARDS - i + 2) + '=UseMemoryTable(4;;;;Name;商品' + i + ';;)');
lines.push('</Control_Body>');
const mapping = 'SysMemoryTable;Card_Name<c>Name';
lines.push(
  '<Control_CopyNow>', start(10, 10, 9, 110, 30, '一次生成'), 'ExecLogical=OnlyLogical',
  'ExecLogical.SQLString1=UseMemoryTable(6;;;;;;;)',
  'ExecLogical.SQLString2=CopyControl(Card;1;10,10;2;0;0;;;' + mapping + ')', '</Control_CopyNow>',
  '<Control_CopyAsync>', start(130, 10, 9, 110, 30, '逐个生成'), 'ExecLogical=OnlyLogical',
  'ExecLogical.SQLString1=UseMemoryTable(6;;;;;;;)',
  'ExecLogical.SQLString2=CopyControl(Card;1;10,10;2;0;1;;Last;' + mapping + ')',
  'ExecLogical.SQLString3=WriteInfoToControl(Done;之后的行)', '</Control_CopyAsync>',
  '<Control_Picked>', start(10, 50, 8, 360, 24, '未选择'), '</Control_Picked>',
  '<Control_Done>', start(250, 10, 8, 120, 24, ''), '</Control_Done>',
  '<Control_Last>', 'ExecLogical.SQLString1=WriteInfoToControl(Picked;最后一张已生成)', '</Control_Last>',
  '<Control_Card>', start(10, 84, 19, 170, 70), 'PanelColor=15790320', '</Control_Card>',
  '<Control_Card_Name>', start(8, 6, 8, 150, 24, ''), '</Control_Card_Name>',
  '<Control_Card_Buy>', start(8, 34, 9, 100, 28, '选它'), 'ExecLogical=OnlyLogical',
  'ExecLogical.SQLString1=WriteInfoToControl(Picked;@Card_Name@ShareValue[4]|@ShareValue[4])',
  '</Control_Card_Buy>');
const PAGE = lines.join('\r\n') + '\r\n';

const app = useStack({ MainPage: PAGE });
const openCards = () => app.open(PHONE, '一次生成');

const sel = (page, name) => page.evaluate((n) => '#' + Torvan.byName(n).id, name);
const text = async (page, name) => (await page.textContent(await sel(page, name))).trim();

// Names and texts of the cards on the page, in copy order (the source first).
async function cards(page) {
  return page.evaluate((count) => {
    const out = [];
    for (let n = 0; n < count + 1; n++) {
      const suffix = n === 0 ? '' : '_VYXRTC' + n;
      const card = Torvan.byName('Card' + suffix + '_1');
      const name = Torvan.byName('Card_Name' + suffix + '_1');
      if (!card || !name) break;
      const el = document.getElementById(card.id);
      const box = el.getBoundingClientRect();
      out.push({ text: document.getElementById(name.id).textContent.trim(), left: Math.round(box.left),
        top: Math.round(box.top), shown: box.width > 0 && getComputedStyle(el).display !== 'none' });
    }
    return out;
  }, CARDS);
}

test('twenty cards are built at once from the records of a memory table', async () => {
  const page = await openCards();
  await page.click(await sel(page, 'CopyNow_1'), { force: true });
  await lib.idle(page);
  const shown = await cards(page);
  assert.equal(shown.length, CARDS);
  assert.deepEqual(shown.map((c) => c.text), Array.from({ length: CARDS }, (_, i) => '商品' + (i + 1)));
  assert.ok(shown.every((c) => c.shown));
  // Two per row, 180 px apart across and 80 px down.
  assert.equal(shown[1].left - shown[0].left, 180);
  assert.equal(shown[2].top - shown[0].top, 80);
  assert.equal(shown[2].left, shown[0].left);
  await page.screenshot({ path: lib.artifact('copies-phone.png'), fullPage: true });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the asynchronous form adds one card per round trip, then the script goes on', async () => {
  const page = await openCards();
  // Cards on the page each time the server asks for the next one.
  await page.evaluate(() => {
    window.cardsAtAsk = [];
    const ask = window.ajaxRequest;
    window.ajaxRequest = function (win, event, params) {
      if (event === 'CopyControlIsOK') {
        let n = 0;
        while (Torvan.byName('Card_VYXRTC' + (n + 1) + '_1')) n++;
        window.cardsAtAsk.push(n);
      }
      return ask.apply(this, arguments);
    };
  });
  await page.click(await sel(page, 'CopyAsync_1'), { force: true });
  await page.waitForFunction(() => Torvan.byName('Done_1') &&
    document.getElementById(Torvan.byName('Done_1').id).textContent.trim() === '之后的行', null, { timeout: 20000 });
  await lib.idle(page);
  const asked = await page.evaluate(() => window.cardsAtAsk);
  assert.deepEqual(asked, Array.from({ length: CARDS - 1 }, (_, i) => i));
  const shown = await cards(page);
  assert.deepEqual(shown.map((c) => c.text), Array.from({ length: CARDS }, (_, i) => '商品' + (i + 1)));
  assert.equal(await text(page, 'Picked_1'), '最后一张已生成');

  // A card's button runs the source button's script; share value 4 names the card.
  await page.click(await sel(page, 'Card_Buy_VYXRTC7_1'), { force: true });
  await lib.idle(page);
  assert.equal(await text(page, 'Picked_1'), '商品8|_VYXRTC7');
  await page.click(await sel(page, 'Card_Buy_1'), { force: true });
  await lib.idle(page);
  assert.equal(await text(page, 'Picked_1'), '商品1|');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
