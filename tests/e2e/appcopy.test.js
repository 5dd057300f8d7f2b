// Copying an application in a real browser: two data servers, one directory and two runtimes on
// free loopback ports. Chromium opens the source application on the first runtime and presses the
// button whose script copies it into the target application; the copy window shows its progress
// bars and closes, the end control runs, and the target application then opens on the second
// runtime with the copied page and picture.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const lib = require('./lib');
const { startLogged } = require('./stack');

const PHONE = { width: 390, height: 844 };
const PAGE = [
  '<Config>', 'LogicalFunctionVarCh=;', '</Config>',
  '<Controls>', 'Label1=Control', 'Copy=Control', 'Done=Control', 'Label2=Control', '</Controls>',
  '<Control_Body>', 'OutSideOpenPage=1', 'Title=首页', '</Control_Body>',
  "<Control_Label1>", "Start=20<c>20<c>8<c>300<c>30<c><c>O'Brien 的应用", '</Control_Label1>',
  '<Control_Copy>', 'Start=20<c>70<c>9<c>120<c>36<c><c>复制应用', 'ExecLogical=OnlyLogical',
  'ExecLogical.SQLString1=CopyVYXSystem(src;dst;Done)', '</Control_Copy>',
  '<Control_Done>', 'Start=20<c>120<c>9<c>120<c>36<c><c>Done', 'ExecLogical=OnlyLogical',
  'ExecLogical.SQLString1=Calculated(1;Label2;0;)', '</Control_Done>',
  '<Control_Label2>', 'Start=20<c>170<c>8<c>200<c>30<c><c>0', '</Control_Label2>',
].join('\r\n') + '\r\n';

const conn = (app) => 'Provider=SQLOLEDB.1;Password=secret;Persist Security Info=True;User ID=' + app +
  ';Initial Catalog=TORVAN_' + app + ';Data Source=127.0.0.1,1433';
const quote = (s) => "N'" + s.replace(/'/g, "''") + "'";
const DATASERVER = process.env.TORVAN_DATASERVER;

let work, browser;
const servers = {}, sql = {};

async function startData(app) {
  execFileSync(DATASERVER, ['adduser', '--data', work + '/db-' + app, 'TORVAN_' + app, app, 'secret']);
  const data = await startLogged(DATASERVER, ['serve', '--listen', '127.0.0.1:0', '--data', work + '/db-' + app]);
  sql[app] = (statement, method = 'ExecSqlStringNoReturn') => execFileSync(DATASERVER, ['call',
    '--connect', '127.0.0.1:' + data.port, '--user', app, '--conn', conn(app), method, statement,
    method === 'ExecSqlStringNoReturn' ? '<p>' : '|']).toString().trim();
  for (const t of ['TORVAN_DudiviRevu_data (PageName nvarchar(100), PageMx ntext)',
    'TORVAN_Init_data (SZLX nvarchar(50), SZLR ntext)', 'TORVAN_CreateTable_data (TableName nvarchar(50), TableMx ntext)',
    'TORVAN_UIFilename (Filename nvarchar(100), FileExt nvarchar(20))'])
    sql[app]('CREATE TABLE ' + t);
  sql[app]("INSERT INTO TORVAN_Init_data (SZLX, SZLR) VALUES ('FRAME_CONFIG', 'AppTheme=uni_win10')");
  return data;
}

async function startRuntime(app, directoryPort) {
  const root = path.join(work, 'rt-' + app);
  for (const sub of ['Report', 'UIPicture', 'TEMP'])
    fs.mkdirSync(path.join(root, 'files', 'SRC', app, sub), { recursive: true });
  fs.writeFileSync(root + '/Config.ini', ['MPort=0', 'Listen=127.0.0.1', 'ServerRoot=' + root,
    'DirectoryUrl=http://127.0.0.1:' + directoryPort, ''].join('\r\n'));
  return lib.startServer(process.env.TORVAN_RUNTIME, ['--config', root + '/Config.ini']);
}

const entry = (app, dataPort, webPort) => '[' + app + ']\nDbHost=127.0.0.1\nDbPort=1433\nDataServerIP=127.0.0.1\n' +
  'DataServerPort=' + dataPort + '\nWebServerIP=127.0.0.1\nWebServerPort=' + webPort +
  '\nDbPassword=secret\nDbType=MSSQL\nPageCacheMode=2\n';

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'torvan-e2e-appcopy-'));
  servers.srcData = await startData('src');
  servers.dstData = await startData('dst');
  sql.src('INSERT INTO TORVAN_DudiviRevu_data (PageName, PageMx) VALUES (' + quote('MainPage') + ', ' + quote(PAGE) + ')');
  sql.src("INSERT INTO TORVAN_CreateTable_data (TableName, TableMx) VALUES ('Customer', 'Name--nvarchar(50)--null')");
  sql.src("INSERT INTO TORVAN_UIFilename (Filename, FileExt) VALUES ('logo.png', '.png')");
  fs.writeFileSync(work + '/apps.ini', '');
  servers.directory = await startLogged(process.env.TORVAN_DIRECTORY, ['--listen', '127.0.0.1:0', '--table', work + '/apps.ini']);
  servers.src = await startRuntime('src', servers.directory.port);
  servers.dst = await startRuntime('dst', servers.directory.port);
  fs.writeFileSync(path.join(work, 'rt-src/files/SRC/src/UIPicture/logo.png'), 'PNG-BYTES');
  fs.writeFileSync(work + '/apps.ini', entry('src', servers.srcData.port, servers.src.port) +
    entry('dst', servers.dstData.port, servers.dst.port));
  browser = await lib.launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  for (const s of [servers.src, servers.dst]) await lib.stopServer(s);
  for (const s of [servers.directory, servers.srcData, servers.dstData]) if (s) s.child.kill('SIGTERM');
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

test('a copied application opens on the target runtime', async () => {
  const page = await lib.openPage(browser, PHONE);
  await page.goto(servers.src.url + '/?HYDWID=src');
  await page.getByText("O'Brien 的应用").waitFor({ timeout: 20000 });
  await lib.idle(page);
  await page.getByText('复制应用').click();
  await page.getByText('复制数据表').waitFor({ timeout: 10000 });
  await page.screenshot({ path: lib.artifact('appcopy-window.png') });
  // On a phone the window is narrower than designed: the bars shrink with it rather than being cut.
  const fits = await page.evaluate(() => {
    const win = [...document.querySelectorAll('.tv-dialog')].find((w) => w.textContent.includes('复制数据表'));
    const box = win.getBoundingClientRect();
    const bars = [...win.querySelectorAll('[role=progressbar]')];
    return bars.length === 4 && bars.every((b) => b.getBoundingClientRect().right <= box.right - 4);
  });
  assert.equal(fits, true);
  // The end control writes 1 into Label2 once the window has gone.
  await page.getByText('1', { exact: true }).waitFor({ timeout: 30000 });
  assert.equal(await page.getByText('复制数据表').isVisible(), false);
  assert.deepEqual(page.errors, []);
  await page.context().close();

  assert.equal(sql.dst('SELECT Filename FROM TORVAN_UIFilename', 'ExecSqlString'), 'logo.png');
  const copy = await lib.openPage(browser, PHONE);
  await copy.goto(servers.dst.url + '/?HYDWID=dst');
  await copy.getByText("O'Brien 的应用").waitFor({ timeout: 20000 });
  await lib.idle(copy);
  assert.equal(await copy.title(), '首页');
  const picture = await copy.evaluate(async () => {
    const r = await fetch('/files/SRC/dst/UIPicture/logo.png');
    return [r.status, await r.text()];
  });
  assert.deepEqual(picture, [200, 'PNG-BYTES']);
  await copy.screenshot({ path: lib.artifact('appcopy-target.png') });
  assert.deepEqual(copy.errors, []);
  await copy.context().close();
});

test('a refused table stops the copy with its kind and record and leaves the source as it was', async () => {
  // The same column twice: the target database refuses to create the table.
  sql.src("INSERT INTO TORVAN_CreateTable_data (TableName, TableMx) VALUES ('Bad', 'A--int--null\r\nA--int--null')");
  const source = () => ['TORVAN_DudiviRevu_data', 'TORVAN_CreateTable_data', 'TORVAN_UIFilename']
    .map((t) => sql.src('SELECT * FROM ' + t, 'ExecSqlString')).join('\n');
  const before = source();
  const page = await lib.openPage(browser, PHONE);
  await page.goto(servers.src.url + '/?HYDWID=src');
  await page.getByText("O'Brien 的应用").waitFor({ timeout: 20000 });
  await lib.idle(page);
  await page.getByText('复制应用').click();
  const alert = page.locator('.tv-alert-text');
  await alert.waitFor({ timeout: 30000 });
  assert.match(await alert.textContent(), /^复制中断 : 复制数据表 第 2 条 Bad : /);
  await page.screenshot({ path: lib.artifact('appcopy-refused.png') });
  await page.locator('.tv-alert-ok').click();
  assert.equal(await page.getByText('复制数据表').isVisible(), false);
  assert.equal(await page.getByText('1', { exact: true }).count(), 0);
  assert.equal(source(), before);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
