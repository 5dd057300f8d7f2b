// An application maker's own folder served by `scripts/run` (what `./torvan run APPDIR` starts):
// the visitor log of the user guide used as a visitor would, a changed page shown at the next
// reload, a page with errors refused with its file and line, the log lines of a failing script
// and a data error in the terminal, and the data kept when the run is stopped and started again.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const lib = require('./lib');

const ROOT = process.env.TORVAN_SOURCE_DIR || path.resolve(__dirname, '../..');
const BUILD = process.env.TORVAN_BUILD_DIR || path.join(ROOT, 'build');
const PHONE = { width: 390, height: 844 };

let tmp, app, run, browser;

// Starts scripts/run on the copy, on free ports; resolves once it prints its address.
function startRun() {
  return new Promise((resolve, reject) => {
    const env = Object.assign({}, process.env, {
      TORVAN_RUN_HTTP_PORT: '0', TORVAN_RUN_DATA_PORT: '0', TORVAN_RUN_DIRECTORY_PORT: '0',
      TORVAN_RUN_ECHO_PORT: '0', TORVAN_RUN_PUSH_PORT: '0',
    });
    const child = spawn(path.join(ROOT, 'scripts/run'), [BUILD, app], { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
    process.on('exit', () => { try { process.kill(-child.pid, 'SIGKILL'); } catch (e) { /* gone */ } });
    const r = { child, out: '', url: null };
    const timer = setTimeout(() => reject(new Error('the run did not start:\n' + r.out)), 60000);
    const onData = (d) => {
      r.out += d;
      const m = /TORVAN visitor_log ready: open (\S+)/.exec(r.out);
      if (m && !r.url) { r.url = m[1]; clearTimeout(timer); resolve(r); }
    };
    for (const s of [child.stdout, child.stderr]) { s.setEncoding('utf8'); s.on('data', onData); }
    child.on('exit', (code) => { r.exited = true; clearTimeout(timer); if (!r.url) reject(new Error('the run ended (' + code + '):\n' + r.out)); });
  });
}

async function stopRun(r) {
  if (!r || r.exited) return;
  const ended = new Promise((res) => r.child.once('exit', res));
  process.kill(-r.child.pid, 'SIGTERM');
  await Promise.race([ended, new Promise((res) => setTimeout(res, 10000))]);
}

// Resolves once the run's output matches `re` (counting from `from` characters on).
async function waitForOutput(r, re, from) {
  for (let i = 0; i < 200; i++) {
    if (re.test(r.out.slice(from))) return r.out.slice(from);
    await new Promise((res) => setTimeout(res, 50));
  }
  throw new Error('no output matching ' + re + ':\n' + r.out.slice(from));
}

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'torvan-e2e-maker-'));
  app = path.join(tmp, 'visitor_log');
  fs.cpSync(path.join(ROOT, 'examples/visitor-log'), app, { recursive: true });
  run = await startRun();
  browser = await lib.launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  await stopRun(run);
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

// The run-time name of a control of the page in whichever slot it was opened.
async function inAnySlot(page, design) {
  await page.waitForFunction((n) => [0, 1, 2, 3, 4].some((s) => Torvan.byName(n + '_' + s)), design, { timeout: 30000 });
  return page.evaluate((n) => {
    for (const slot of [0, 1, 2, 3, 4]) if (Torvan.byName(n + '_' + slot)) return n + '_' + slot;
    return null;
  }, design);
}

// Controls by design name, in whichever slot their page was opened.
const driver = (page) => lib.formDriver(page, (design) => inAnySlot(page, design));

async function openApp(url) {
  const page = await lib.openPage(browser, PHONE);
  await page.goto(url);
  await inAnySlot(page, 'Main_Title');
  await lib.idle(page);
  return page;
}

test('the visitor log of the user guide: register, list, search, confirmed delete', async () => {
  const page = await openApp(run.url);
  const d = driver(page);
  assert.equal(await d.text('Main_Title'), '访客登记');

  // The form: a saved visitor clears it, so a second tap saves nothing.
  await d.click('Main_Register');
  await d.fill('Form_Name', '孙丽');
  await d.fill('Form_Company', "星河'科技");
  await d.fill('Form_Phone', '13700137003');
  await d.fill('Form_Host', '王经理');
  await d.click('Form_Save');
  assert.equal(await d.alert(), '已登记访客 孙丽');
  for (const f of ['Form_Name', 'Form_Company', 'Form_Phone', 'Form_Host']) assert.equal(await d.value(f), '', f);
  await d.click('Form_Save');
  assert.equal(await d.alert(), '请填写访客姓名');

  // The list with its search.
  await d.click('Form_Back');
  await d.click('Main_List');
  const all = await d.rows('List_Grid');
  assert.equal(all.length, 3);
  assert.match(all[0], /孙丽.*星河'科技/);
  await d.fill('List_Key', '陈');
  await d.click('List_Search');
  const found = await d.rows('List_Grid');
  assert.equal(found.length, 1);
  assert.match(found[0], /陈刚/);

  // Delete asks first, naming the visitor; Cancel keeps the record, OK deletes it.
  await d.click('List_Delete');
  assert.equal(await d.alert(), '请先在列表中点选一位访客');
  await page.click((await d.sel('List_Grid')) + ' tr[data-row="0"]', { force: true });
  await d.idle();
  await d.click('List_Delete');
  await page.getByText('确定要删除访客 陈刚 的登记吗？').waitFor();
  await page.screenshot({ path: lib.artifact('maker-visitor-confirm.png') });
  await page.getByText('取消', { exact: true }).click({ force: true });
  await d.idle();
  assert.equal((await d.rows('List_Grid')).length, 1);
  await d.click('List_Delete');
  await page.getByText('确认', { exact: true }).click({ force: true });
  assert.equal(await d.alert(), '已删除访客 陈刚 的登记');
  const left = await d.rows('List_Grid');
  assert.equal(left.length, 2);
  assert.ok(!left.some((r) => /陈刚/.test(r)));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

// The share list can also be filled from the address; the key is quoted in the SQL, so such a
// value stays a value and deletes nothing.
test('a record key from the address cannot widen the delete', async () => {
  const page = await openApp(run.url + '&' + encodeURIComponent('Visitors.TORVANBH') + '=' + encodeURIComponent('0 OR 1=1'));
  const d = driver(page);
  await d.click('Main_List');
  assert.equal((await d.rows('List_Grid')).length, 2);
  await d.click('List_Delete');
  await page.getByText('确认', { exact: true }).click({ force: true });
  await d.alert();
  assert.equal((await d.rows('List_Grid')).length, 2);
  await page.context().close();
});

test('a changed page shows at the next reload; a page with errors is refused with its line', async () => {
  const page = await openApp(run.url);
  const d = driver(page);
  const file = path.join(app, 'pages/MainPage.txt');
  const original = fs.readFileSync(file, 'utf8');

  fs.writeFileSync(file, original.replace('访客登记<c>', '今日访客<c>'));
  await new Promise((res) => setTimeout(res, 2000));
  await page.reload();
  await inAnySlot(page, 'Main_Title');
  await d.idle();
  assert.equal(await d.text('Main_Title'), '今日访客');

  const from = run.out.length;
  fs.writeFileSync(file, original.replace('</Controls>\n', ''));
  const out = await waitForOutput(run, /run: not loaded/, from);
  assert.match(out, new RegExp(file.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + ':4: <Controls> has no end marker </Controls>'));
  await page.reload();
  await inAnySlot(page, 'Main_Title');
  assert.equal(await d.text('Main_Title'), '今日访客', 'the last good page is still served');
  await page.context().close();
  const restored = run.out.length;
  fs.writeFileSync(file, original);
  await waitForOutput(run, /admin\.command path=\/ClearCache/, restored);
});

test('the terminal shows a failing script and the data error behind it', async () => {
  const file = path.join(app, 'pages/MainPage.txt');
  const original = fs.readFileSync(file, 'utf8');
  let from = run.out.length;
  fs.writeFileSync(file, original.replace('OpenZUVPage(0;VisitorList;1)', 'ExecSqlNoReturn(DELETE FROM NoSuchTable WHERE 1=1)'));
  await waitForOutput(run, /admin\.command path=\/ClearCache/, from);
  from = run.out.length;
  const page = await openApp(run.url);
  const d = driver(page);
  await d.click('Main_List');
  assert.match(await d.alert(), /no such table: NoSuchTable/);
  const out = await waitForOutput(run, /script\.failed/, from);
  assert.match(out, /INFO session session\.started app=visitor_log session=\S+ from=127\.0\.0\.1/);
  assert.match(out, /ERROR data data\.error user=visitor_log_Mobile method=ExecSqlStringNoReturn table=NoSuchTable reply="no such table: NoSuchTable"/);
  assert.match(out, /ERROR script script\.failed app=visitor_log page=MainPage pagecount=\d control=Main_List line=1 message="no such table: NoSuchTable"/);
  await page.context().close();
  const restored = run.out.length;
  fs.writeFileSync(file, original);
  await waitForOutput(run, /admin\.command path=\/ClearCache/, restored);
});

test('stopping and starting again keeps the data', async () => {
  await stopRun(run);
  run = await startRun();
  assert.match(run.out, /0 tables created, 1 kept/);
  const page = await openApp(run.url);
  const d = driver(page);
  await d.click('Main_List');
  const rows = await d.rows('List_Grid');
  assert.equal(rows.length, 2);
  assert.match(rows[0], /孙丽/);
  await page.context().close();
});
