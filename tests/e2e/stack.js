// A data server holding one application "demo", the directory and torvan-runtime on free
// loopback ports, for browser tests of the whole runtime. The programs come from the
// TORVAN_RUNTIME, TORVAN_DATASERVER and TORVAN_DIRECTORY environment variables (set by CTest).
'use strict';
const { execFileSync, spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const lib = require('./lib');

const RUNTIME = process.env.TORVAN_RUNTIME;
const DATASERVER = process.env.TORVAN_DATASERVER;
const DIRECTORY = process.env.TORVAN_DIRECTORY;
const PUSH = process.env.TORVAN_PUSH;
const CONN = 'Provider=SQLOLEDB.1;Password=secret;Persist Security Info=True;User ID=demo;' +
  'Initial Catalog=TORVAN_demo;Data Source=127.0.0.1,1433';

// Starts a program that logs "listening address=HOST:PORT" and resolves with its port.
function startLogged(program, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    process.on('exit', () => child.kill('SIGKILL'));
    let out = '';
    const timer = setTimeout(() => reject(new Error(program + ' did not start:\n' + out)), 15000);
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (d) => {
      out += d;
      const m = /listening address=[^:\s]+:(\d+)/.exec(out);
      if (m) { clearTimeout(timer); resolve({ child, port: Number(m[1]) }); }
    });
    child.on('exit', () => reject(new Error(program + ' exited:\n' + out)));
  });
}

const quote = (s) => "N'" + s.replace(/'/g, "''") + "'";

// Starts the three programs with `pages` ({name: definition text}) in the application's
// database; resolves with { url, work, appDir, sql(statement), stop() }: appDir is the
// application's folder, sql runs a statement in its database. `config` holds further Config.ini
// lines.
async function startStack(pages, config = []) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'torvan-e2e-stack-'));
  execFileSync(DATASERVER, ['adduser', '--data', work + '/db', 'TORVAN_demo', 'demo', 'secret']);
  const data = await startLogged(DATASERVER, ['serve', '--listen', '127.0.0.1:0', '--data', work + '/db']);
  const sql = (statement) => execFileSync(DATASERVER, ['call', '--connect', '127.0.0.1:' + data.port,
    '--user', 'demo', '--conn', CONN, 'ExecSqlStringNoReturn', statement, '<p>']);
  sql('CREATE TABLE TORVAN_DudiviRevu_data (PageName nvarchar(100), PageMx ntext)');
  sql('CREATE TABLE TORVAN_Init_data (SZLX nvarchar(50), SZLR ntext)');
  sql("INSERT INTO TORVAN_Init_data (SZLX, SZLR) VALUES ('FRAME_CONFIG', 'AppTheme=uni_win10')");
  for (const [name, text] of Object.entries(pages))
    sql('INSERT INTO TORVAN_DudiviRevu_data (PageName, PageMx) VALUES (' + quote(name) + ', ' + quote(text) + ')');
  fs.writeFileSync(work + '/apps.ini', '[demo]\nDbHost=127.0.0.1\nDbPort=1433\nDataServerIP=127.0.0.1\n' +
    'DataServerPort=' + data.port + '\nWebServerIP=127.0.0.1\nWebServerPort=8077\nDbPassword=secret\n' +
    'DbType=MSSQL\nPageCacheMode=2\n');
  const directory = await startLogged(DIRECTORY, ['--listen', '127.0.0.1:0', '--table', work + '/apps.ini']);
  // Installed as an installation does it (/VYXCreateDir): sessions start only for installed
  // applications. "nosuch" is installed but unknown to the directory, for its failure message.
  for (const app of ['demo', 'nosuch'])
    for (const sub of ['Report', 'UIPicture', 'TEMP'])
      fs.mkdirSync(path.join(work, 'files', 'SRC', app, sub), { recursive: true });
  fs.writeFileSync(work + '/Config.ini', ['MPort=0', 'Listen=127.0.0.1', 'ServerRoot=' + work,
    'DirectoryUrl=http://127.0.0.1:' + directory.port, ...config, ''].join('\r\n'));
  const runtime = await lib.startServer(RUNTIME, ['--config', work + '/Config.ini']);
  return {
    url: runtime.url,
    work,
    appDir: path.join(work, 'files', 'SRC', 'demo'),
    sql,
    async stop() {
      await lib.stopServer(runtime);
      for (const p of [directory, data]) p.child.kill('SIGTERM');
      fs.rmSync(work, { recursive: true, force: true });
    },
  };
}

// For the tests of one file: starts the stack with `pages` (and the Config.ini lines `config`)
// and a browser before them and stops both after them. open(viewport, readyText) opens the
// application in a new browser context and resolves with the page once readyText is shown and the
// client is idle.
function useStack(pages, config = []) {
  const { before, after } = require('node:test');
  const h = { stack: null, browser: null };
  before(async () => {
    h.stack = await startStack(pages, config);
    h.browser = await lib.launchBrowser();
  });
  after(async () => {
    if (h.browser) await h.browser.close();
    if (h.stack) await h.stack.stop();
  });
  h.open = async (viewport, readyText) => {
    const page = await lib.openPage(h.browser, viewport);
    await page.goto(h.stack.url + '/?HYDWID=demo');
    await page.getByText(readyText).waitFor({ timeout: 20000 });
    await lib.idle(page);
    return page;
  };
  return h;
}

// torvan-push (from TORVAN_PUSH) with `args`; resolves with { child, port }.
function startPush(args) {
  return startLogged(PUSH, ['--listen', '127.0.0.1:0'].concat(args || []));
}

module.exports = { startStack, startPush, startLogged, useStack };
