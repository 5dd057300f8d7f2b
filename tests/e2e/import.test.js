// Data-file import in Chromium: a text file of 1,000 lines and a workbook go through the upload
// dialog into the progress window; the bar advances two rows per round trip, the rows the
// database refuses come back as the error list, and the good rows are in the table.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const lib = require('./lib');
const { useStack } = require('./stack');

const DESKTOP = { width: 1024, height: 768 };
const READ_BACK = path.join(__dirname, '..', 'unit', 'transfer', 'read_back.py');
const CONN = 'Provider=SQLOLEDB.1;Password=secret;Persist Security Info=True;User ID=demo;' +
  'Initial Catalog=TORVAN_demo;Data Source=127.0.0.1,1433';

function start(left, top, kind, width, height, caption) {
  const f = new Array(28).fill('');
  [f[0], f[1], f[2], f[3], f[4], f[6]] = [left, top, kind, width, height, caption || ''];
  return 'Start=' + f.join('<c>');
}

const button = (name, left, caption, script) => [
  '<Control_' + name + '>', start(left, 10, 9, 120, 30, caption), 'ExecLogical=OnlyLogical',
  'ExecLogical.SQLString1=' + script, '</Control_' + name + '>'];

const PAGE = ['<Config>', 'LogicalFunctionVarCh=;', '</Config>',
  '<Controls>', 'Txt=Control', 'Book=Control', '</Controls>',
  '<Control_Body>', 'OutSideOpenPage=1', 'Title=导入', 'Color=16777215', '</Control_Body>',
  ...button('Txt', 10, '导入文本', 'LoadDataFile(;Goods;NAME,QTY;1;1;;;,;0;1;导入完成)'),
  ...button('Book', 140, '导入工作簿', 'LoadDataFile(1;Goods;NAME,QTY;1;1;;;;0;0;工作簿完成)'),
].join('\r\n') + '\r\n';

const h = useStack({ MainPage: PAGE });

function query(statement) {
  const port = fs.readFileSync(path.join(h.stack.work, 'apps.ini'), 'utf8').match(/DataServerPort=(\d+)/)[1];
  return execFileSync(process.env.TORVAN_DATASERVER, ['call', '--connect', '127.0.0.1:' + port,
    '--user', 'demo', '--conn', CONN, 'ExecSqlString', statement, '|']).toString().trim();
}

let prepared = false;
function prepare() {
  if (prepared) return;
  prepared = true;
  h.stack.sql('CREATE TABLE TORVAN_CreateTable_data (TORVANBH int IDENTITY(1,1), TableName nvarchar(50) null, ' +
    'TableMx nvarchar(4000) null)');
  h.stack.sql('CREATE TABLE Goods (TORVANBH int IDENTITY(1,1), TORVANRQ date null default getdate(), ' +
    'NAME nvarchar(20) not null unique, QTY int null)');
  h.stack.sql("INSERT INTO TORVAN_CreateTable_data (TableName, TableMx) VALUES ('Goods', " +
    "'NAME--nvarchar(20)--null--0\r\nQTY--int--null--0\r\n')");
}

const sel = (page, name) => page.evaluate((n) => '#' + Torvan.byName(n).id, name);

async function uploadThrough(page, buttonName, file) {
  await page.click(await sel(page, buttonName + '_1'), { force: true });
  await page.waitForSelector('.tv-upload-dlg input[type=file]', { state: 'attached', timeout: 10000 });
  await page.setInputFiles('.tv-upload-dlg input[type=file]', file);
  await page.click('.tv-upload-ok');
  await page.getByText('开始导入').waitFor({ timeout: 20000 });
  await lib.idle(page);
}

// Starts the import, records the bar's positions until the download of the error list arrives.
async function importWithErrors(page, shot) {
  const bar = await sel(page, 'ImportProgressBar');
  const downloaded = page.waitForEvent('download', { timeout: 110000 });
  await page.getByText('开始导入').click();
  const seen = new Set();
  let done = false;
  downloaded.then(() => { done = true; }, () => { done = true; });
  while (!done) {
    const v = await page.getAttribute(bar, 'aria-valuenow').catch(() => null);
    if (v !== null) seen.add(Number(v));
    if (shot && Number(v) > 0) {
      await page.screenshot({ path: lib.artifact(shot) });
      shot = null;
    }
    await page.waitForTimeout(50);
  }
  const download = await downloaded;
  return { seen, download, text: fs.readFileSync(await download.path()) };
}

test('a text file of 1,000 lines imports with its refused lines in the error list', { timeout: 110000 }, async () => {
  prepare();
  const page = await h.open(DESKTOP, '导入文本');
  const lines = ['NAME,QTY'];
  for (let i = 1; i <= 1000; i++) lines.push((i % 100 === 0 ? 'item' + (i - 1) : 'item' + i) + ',' + i);
  await uploadThrough(page, 'Txt', { name: 'goods.csv', mimeType: 'text/csv', buffer: Buffer.from(lines.join('\r\n')) });
  assert.equal((await page.textContent(await sel(page, 'TotalCountLabel'))).trim(), '1000');

  const { seen, download, text } = await importWithErrors(page, 'import-progress.png');
  assert.equal(download.suggestedFilename(), 'ErrorList.csv');
  const positions = [...seen].sort((a, b) => a - b);
  assert.ok(positions.length > 3 && positions.some((p) => p > 0 && p < 1000), 'the bar advanced: ' + positions);
  assert.ok(positions.every((p) => p % 2 === 0), 'two rows a round trip: ' + positions);
  const errors = text.toString('latin1').trim().split('\r\n');
  assert.equal(errors.length, 10);
  assert.match(errors[0], /^item99,100,.*UNIQUE/);
  assert.equal(query('select count(*) from Goods'), '990');
  assert.equal(query("select QTY from Goods where NAME='item501'"), '501');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a workbook imports and its refused rows come back as an error workbook', { timeout: 60000 }, async () => {
  prepare();
  const page = await h.open(DESKTOP, '导入工作簿');
  const book = path.join(h.stack.work, 'goods.xlsx');
  const rows = [['wb1', 1], ['wb2', 2], ['wb1', 3], ['wb4', 'x'], ['wb5', 5]];
  execFileSync('/usr/bin/python3', [READ_BACK, 'make-xlsx', book, JSON.stringify(rows)]);
  await uploadThrough(page, 'Book', book);
  const { download } = await importWithErrors(page);
  assert.equal(download.suggestedFilename(), 'ErrorList.XLSX');
  const saved = path.join(h.stack.work, 'errors.xlsx');
  await download.saveAs(saved);
  const back = JSON.parse(execFileSync('/usr/bin/python3', [READ_BACK, 'xlsx', saved]).toString());
  assert.equal(back.length, 1);
  assert.deepEqual(back[0].slice(0, 3), ['wb1', '3', null]);
  assert.match(back[0][3], /UNIQUE/);
  assert.equal(query("select NAME from Goods where NAME like 'wb%' order by NAME"), 'wb1\r\nwb2\r\nwb4\r\nwb5');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
