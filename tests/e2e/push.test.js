// Push channels in Chromium: pages of two browser contexts, logged in under different names,
// exchange messages through a real torvan-push; a second login of a name closes the first
// link from the server (its close control runs once); a link dropped by a push-server restart
// comes back; the simple channel sends queued messages over one socket.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const lib = require('./lib');
const { startStack, startPush } = require('./stack');

const PHONE = { width: 390, height: 844 };
const SECRET = 'e2e-push-secret';

function start(top, kind, caption) {
  const f = new Array(28).fill('');
  [f[0], f[1], f[2], f[3], f[4], f[6]] = [10, top, kind, 360, 26, caption || ''];
  return 'Start=' + f.join('<c>');
}

// A button running `commands`, or a label.
const button = (name, top, caption, commands) => ['<Control_' + name + '>', start(top, 9, caption),
  'ExecLogical=OnlyLogical'].concat(commands.map((c, i) => 'ExecLogical.SQLString' + (i + 1) + '=' + c),
  ['</Control_' + name + '>']);
const label = (name, top) => ['<Control_' + name + '>', start(top, 8, ''), '</Control_' + name + '>'];
const append = (target, mark) => ['WriteInfoToControl(' + target + ';@' + target + mark + ')'];

function pageText(pushPort) {
  const simple = (to) => 'SendWebInfo(127.0.0.1;' + pushPort + ';' + to;
  const names = ['Inbox', 'Status', 'Sent', 'Closes', 'SimpleLog', 'Send', 'Nobody', 'AskStatus', 'Simple3',
    'SimpleFail', 'Chat', 'SentOk', 'SentBad', 'Closed', 'SimpleOk', 'SimpleBad'];
  return ['<Config>', 'LogicalFunctionVarCh=;', '</Config>', '<Controls>']
    .concat(names.map((n) => n + '=Control'), ['</Controls>',
      '<Control_Body>', 'OutSideOpenPage=1', 'Title=推送', 'Color=16777215', '</Control_Body>'],
    label('Inbox', 10), label('Status', 40), label('Sent', 70), label('Closes', 100), label('SimpleLog', 130),
    button('Send', 170, '发送', ['SendWebSocket(@UrlParaValue2;Single;Chat;hello from @UrlParaValue1;SentOk;SentBad)']),
    button('Nobody', 200, '发给无人', ['SendWebSocket(nobody;Single;Chat;x;SentOk;SentBad)']),
    button('AskStatus', 230, '状态', ['SetWebSocket(Chat;status;Status)']),
    button('Simple3', 260, '三条', [simple('@UrlParaValue2') + ';m1;SimpleOk;SimpleBad;)',
      simple('@UrlParaValue2') + ';m2;SimpleOk;SimpleBad;)', simple('@UrlParaValue2') + ';m3;SimpleOk;SimpleBad;)']),
    button('SimpleFail', 290, '第二条失败', [simple('@UrlParaValue2') + ';f1;SimpleOk;SimpleBad;)',
      simple('nobody') + ';f2;SimpleOk;SimpleBad;)', simple('@UrlParaValue2') + ';f3;SimpleOk;SimpleBad;)']),
    ['<Control_Chat>', start(320, 30, ''), 'ServerIP=127.0.0.1', 'ServerPort=' + pushPort,
      'LoginName=@UrlParaValue1', 'Open=1', 'LogicalControl=Closed',
      'ExecLogical.SQLString1=WriteInfoToControl(Inbox;@Inbox|@ShareList(WebSocketMessage.Name):@ShareList(WebSocketMessage.Info))',
      '</Control_Chat>'],
    button('SentOk', 350, 'ok', append('Sent', '+')), button('SentBad', 380, 'bad', append('Sent', '-')),
    button('Closed', 410, 'closed', append('Closes', '#')),
    button('SimpleOk', 440, 'sok', append('SimpleLog', '+')), button('SimpleBad', 470, 'sbad', append('SimpleLog', '-')))
    .join('\r\n') + '\r\n';
}

let stack, browser, push, pushPort, secretFile;

before(async () => {
  secretFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'torvan-e2e-push-')), 'secret');
  fs.writeFileSync(secretFile, SECRET + '\n');
  push = await startPush(['--secret-file', secretFile]);
  pushPort = push.port;
  stack = await startStack({ MainPage: pageText(pushPort) }, ['PushSecret=' + SECRET]);
  browser = await lib.launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (stack) await stack.stop();
  if (push) push.child.kill('SIGTERM');
  fs.rmSync(path.dirname(secretFile), { recursive: true, force: true });
});

async function open(name, peer) {
  const page = await lib.openPage(browser, PHONE);
  await page.goto(stack.url + '/?HYDWID=demo&GetValue1=' + name + '&GetValue2=' + peer);
  await page.getByText('发送').waitFor({ timeout: 20000 });
  await lib.idle(page);
  return page;
}

const text = (page, name) => page.evaluate((n) => document.getElementById(Torvan.byName(n + '_1').id).textContent.trim(), name);
async function click(page, name) {
  await page.click('#' + await page.evaluate((n) => Torvan.byName(n + '_1').id, name), { force: true });
  await lib.idle(page);
}
async function waitText(page, name, want, ms) {
  const end = Date.now() + (ms || 20000);
  let got;
  while (Date.now() < end) {
    got = await text(page, name);
    if (typeof want === 'function' ? want(got) : got === want) return got;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(name + ' never became ' + want + ' (last: ' + got + ')');
}
async function waitOpen(page, ms) {
  const end = Date.now() + (ms || 20000);
  while (Date.now() < end) {
    await click(page, 'AskStatus');
    if (await text(page, 'Status') === 'open') return;
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error('the channel never opened (last: ' + await text(page, 'Status') + ')');
}

test('two browsers logged in under different names exchange messages', async () => {
  const alice = await open('alice', 'bob');
  const bob = await open('bob', 'alice');
  await waitOpen(alice);
  await waitOpen(bob);
  await click(alice, 'Send');
  await waitText(bob, 'Inbox', '|alice:hello from alice');
  await waitText(alice, 'Sent', '+');
  await click(bob, 'Send');
  await waitText(alice, 'Inbox', '|bob:hello from bob');
  await click(alice, 'Nobody');
  await waitText(alice, 'Sent', '+-');
  assert.deepEqual(alice.errors, []);
  assert.deepEqual(bob.errors, []);
  await alice.context().close();
  await bob.context().close();
});

test('a server close runs the close control once and the channel is gone', async () => {
  const first = await open('carol', 'dave');
  await waitOpen(first);
  // A second login of the name: the server closes the first link.
  const second = await open('carol', 'dave');
  await waitOpen(second);
  await waitText(first, 'Closes', '#');
  await click(first, 'AskStatus');
  await waitText(first, 'Status', 'none');
  await lib.idle(first);
  assert.equal(await text(first, 'Closes'), '#');
  assert.equal(await first.evaluate(() => window.Chat), null);
  await first.context().close();
  await second.context().close();
});

test('a link dropped by the push server comes back', async () => {
  const erin = await open('erin', 'frank');
  const frank = await open('frank', 'erin');
  await waitOpen(erin);
  await waitOpen(frank);
  // The push server goes away and comes back on the same port.
  await new Promise((r) => { push.child.once('exit', r); push.child.kill('SIGTERM'); });
  push = await startPush(['--secret-file', secretFile, '--listen', '127.0.0.1:' + pushPort]);
  await waitOpen(erin, 30000);
  await waitOpen(frank, 30000);
  await click(frank, 'Send');
  await waitText(erin, 'Inbox', '|frank:hello from frank');
  assert.equal(await text(erin, 'Closes'), '');
  await erin.context().close();
  await frank.context().close();
});

test('three simple messages go over one socket and confirm three times; a failed second drops the third', async () => {
  const gina = await open('gina', 'hank');
  const hank = await open('hank', 'gina');
  await waitOpen(hank);
  // Sockets the page opens.
  await gina.evaluate(() => {
    window.socketsOpened = 0;
    const Native = window.WebSocket;
    window.WebSocket = function (url) { window.socketsOpened++; return new Native(url); };
  });
  await click(gina, 'Simple3');
  await waitText(gina, 'SimpleLog', '+++');
  await waitText(hank, 'Inbox', '|none:m1|none:m2|none:m3');
  assert.equal(await gina.evaluate(() => window.socketsOpened), 1);
  await click(gina, 'SimpleFail');
  await waitText(gina, 'SimpleLog', '++++-');
  await waitText(hank, 'Inbox', (t) => t.endsWith('|none:f1'));
  await lib.idle(gina);
  assert.equal(await text(gina, 'SimpleLog'), '++++-');
  assert.ok(!(await text(hank, 'Inbox')).includes('f3'));
  assert.deepEqual(gina.errors, []);
  await gina.context().close();
  await hank.context().close();
});
