// Browser tests of the web UI layer through the gallery program: a real C++ server, the real
// client and Debian's Chromium. Each test opens its own session; the gallery's test log
// (GET /x/test-log) tells what the server received.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const lib = require('./lib');

const ROOT = process.env.TORVAN_SOURCE_DIR || path.resolve(__dirname, '../..');
const GALLERY = process.env.TORVAN_GALLERY || path.join(ROOT, 'build/tests/gallery/torvan-gallery');
const DESKTOP = { width: 1280, height: 800 };
const PHONE = { width: 390, height: 844 };

let gallery;
let server;
let browser;
let filesDir;

before(async () => {
  gallery = await lib.startGallery(GALLERY, ROOT);
  ({ server, filesDir } = gallery);
  browser = await lib.launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (gallery) await gallery.stop();
});

const serverLog = (clear) => gallery.log(clear);
const waitLog = (re, ms) => gallery.waitLog(re, ms);

// A fresh session in a fresh browser context, booted and quiet.
async function openGallery(viewport, extra) {
  await serverLog(true);
  const page = await lib.openPage(browser, viewport || DESKTOP, extra);
  await page.goto(server.url + '/gallery?app=demo&lang=zh');
  await page.waitForFunction(() => window.Torvan && Torvan.answered() > 0);
  await lib.idle(page);
  return page;
}

async function done(page) {
  assert.deepEqual(page.errors, [], 'script errors in the page');
  await page.context().close();
}

// CSS selector of a control by its server-side name.
function sel(page, name) {
  return page.evaluate((n) => {
    const c = Torvan.byName(n);
    if (!c) throw new Error('no control named ' + n);
    return '#' + c.id;
  }, name);
}

async function textOf(page, name) {
  return (await page.textContent(await sel(page, name))).trim();
}

async function box(page, name) {
  return page.evaluate((s) => {
    const r = document.querySelector(s).getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height };
  }, await sel(page, name));
}

test('boot renders every control class, reports the screen and runs the page script', async () => {
  const page = await openGallery(DESKTOP);
  const classes = ['edit', 'numberedit', 'memo', 'label', 'button', 'speedbutton', 'panel',
    'simplepanel', 'groupbox', 'scrollbox', 'image', 'combobox', 'datetime', 'checkbox', 'radio',
    'progress', 'listbox', 'grid', 'urlframe', 'htmlframe', 'pdfframe', 'pagecontrol', 'tabsheet',
    'timer', 'fileupload'];
  for (const cls of classes) {
    assert.ok(await page.$('.tv-' + cls), 'no element of class ' + cls);
  }
  await waitLog(/^first screen 1280x800$/);
  await page.waitForFunction(() => /1280x800/.test(document.body.innerText));
  assert.equal(await textOf(page, 'lblScreen'), 'screen: 1280x800');

  // Captions are text, HTML frames are HTML.
  assert.equal(await textOf(page, 'lblTitle'), 'TORVAN gallery <not html>');
  assert.equal(await page.textContent('#hfPara b'), 'HTML');
  // The edit's input element is addressable the way the server's snippets expect.
  const inputOk = await page.evaluate(() => {
    const id = Torvan.byName('edName').id;
    return $('#' + id + '-inputEl').attr('placeholder');
  });
  assert.equal(inputOk, 'Your name');
  assert.equal(await page.getAttribute(await sel(page, 'edName'), 'title'), 'Type your name');
  // Fonts and colours: bold title in the server's colour; the panel's background colour.
  const look = await page.evaluate(() => {
    const t = getComputedStyle(document.getElementById(Torvan.byName('lblTitle').id));
    const p = getComputedStyle(document.querySelector('#' + Torvan.byName('pnlBox').id + ' > .tv-body'));
    return { weight: t.fontWeight, color: t.color, size: t.fontSize, panel: p.backgroundColor };
  });
  assert.equal(look.weight, '700');
  assert.equal(look.color, 'rgb(0, 64, 128)');
  assert.equal(look.size, '18.6667px'); // 14pt
  assert.equal(look.panel, 'rgb(255, 240, 224)');
  // Geometry is the server's pixels.
  assert.deepEqual(await box(page, 'edName'), { x: 16, y: 40, w: 200, h: 24 });
  // The image comes from the public files folder.
  await page.waitForFunction((s) => document.querySelector(s + ' img').naturalWidth > 0, await sel(page, 'imgLogo'));
  // The page-level script block defines globals.
  assert.equal(await page.evaluate(() => galleryGlobal()), 'page script ok');
  // The run-once browser timer ticks exactly once.
  await page.waitForFunction((s) => document.querySelector(s).textContent === 'timer: ticked', await sel(page, 'lblTimer'));
  await page.waitForTimeout(700);
  assert.equal((await serverLog(false)).filter((l) => l === 'timer tmrOnce').length, 1);
  await done(page);
});

test('typing and clicking send the changed values with the event', async () => {
  const page = await openGallery(DESKTOP);
  await page.fill('#' + (await page.evaluate(() => Torvan.byName('edName').id)) + '-inputEl', '张三 & <b>');
  await page.click(await sel(page, 'btnHello'));
  await waitLog(/^click btnHello text=张三 & <b>$/);
  await page.waitForFunction((s) => document.querySelector(s).textContent === 'Hello, 张三 & <b>', await sel(page, 'lblHello'));

  const enter = (await sel(page, 'edEnter')) + '-inputEl';
  await page.fill(enter, 'line');
  await page.press(enter, 'Enter');
  await waitLog(/^enter edEnter text=line$/);
  await lib.idle(page);
  assert.equal(await textOf(page, 'lblEcho'), 'enter: line');

  // Values without events of their own travel in `v` with the next request.
  const bodies = [];
  page.on('request', (r) => { if (r.url().endsWith('/x/event')) bodies.push(JSON.parse(r.postData())); });
  const ids = await page.evaluate(() => ['dtDate', 'dtTime', 'memoNotes'].map((n) => Torvan.byName(n).id));
  await page.fill('#' + ids[0] + '-inputEl', '2025-01-02');
  await page.fill('#' + ids[1] + '-inputEl', '17:45:30');
  await page.fill('#' + ids[2] + '-inputEl', '第一行\n第二行');
  await page.click(await sel(page, 'btnHello'));
  await lib.idle(page);
  const v = bodies[bodies.length - 1].v;
  assert.deepEqual(v[ids[0]], { date: '2025-01-02' });
  assert.deepEqual(v[ids[1]], { time: '17:45:30' });
  assert.deepEqual(v[ids[2]], { text: '第一行\n第二行' });

  // A number edit keeps to its decimals and reports on change.
  const num = (await sel(page, 'neAmount')) + '-inputEl';
  await page.fill(num, '7.5');
  await page.press(num, 'Tab');
  await waitLog(/^change neAmount text=7\.50$/);
  assert.equal(await page.inputValue(num), '7.50');
  await done(page);
});

test('combo box, list box, check box, radio buttons and speed button report their values', async () => {
  const page = await openGallery(DESKTOP);
  await page.selectOption((await sel(page, 'cbColor')) + '-inputEl', { label: 'Blue' });
  await waitLog(/^select cbColor itemIndex=2 text=Blue$/);
  await lib.idle(page);
  assert.equal(await textOf(page, 'lblEcho'), 'combo: Blue');

  await page.click((await sel(page, 'lbFruit')) + ' .tv-list-item[data-index="1"]');
  await waitLog(/^click lbFruit itemIndex=1 item=Banana$/);
  assert.ok(await page.$eval((await sel(page, 'lbFruit')) + ' .tv-list-item[data-index="1"]', (e) => e.classList.contains('tv-selected')));

  await page.click(await sel(page, 'chkAgree'));
  await waitLog(/^click chkAgree checked=true$/);
  await page.click(await sel(page, 'chkAgree'));
  await waitLog(/^click chkAgree checked=false$/);

  await page.click(await sel(page, 'rbB'));
  await waitLog(/^click rbB checked=true$/);
  assert.equal(await page.isChecked((await sel(page, 'rbA')) + ' input'), false);

  await page.click(await sel(page, 'sbBold'));
  await waitLog(/^click sbBold down=/);
  await done(page);
});

test('grid: row selection, paging and check boxes', async () => {
  const page = await openGallery(DESKTOP);
  const grid = await sel(page, 'grdPeople');
  assert.equal(await page.$$eval(grid + ' tbody tr', (r) => r.length), 5);
  await page.click(grid + ' tr[data-row="2"] td:nth-child(2)');
  await waitLog(/^rowclick grdPeople row=2 selRow=2 name=Person 3$/);
  assert.ok(await page.$eval(grid + ' tr[data-row="2"]', (e) => e.classList.contains('tv-selected')));

  await page.click(grid + ' button[title="下一页"]');
  await waitLog(/^pagechange grdPeople page=1 value=1$/);
  assert.equal(await page.textContent(grid + ' .tv-pager-info'), '第 2 / 3 页');
  assert.equal(await page.textContent(grid + ' tr[data-row="5"] td:nth-child(2)'), 'Person 6');
  await page.click(grid + ' tr[data-row="5"] td:nth-child(3)');
  await waitLog(/^rowclick grdPeople row=5 selRow=5 name=Person 6$/);

  // Check boxes: the header box checks the whole page.
  await page.check(grid + ' tr[data-row="6"] .tv-grid-check');
  assert.deepEqual(await page.evaluate(() => Torvan.byName('grdPeople').p.checkedRows), [6]);
  await page.check(grid + ' .tv-grid-checkall');
  assert.deepEqual(await page.evaluate(() => Torvan.byName('grdPeople').p.checkedRows), [5, 6, 7, 8, 9]);
  await page.click(grid + ' button[title="末页"]');
  await waitLog(/^pagechange grdPeople page=2 value=2$/);
  assert.equal(await page.$$eval(grid + ' tbody tr', (r) => r.length), 2);
  await done(page);
});

test('tab sheets switch in the browser and report the page', async () => {
  const page = await openGallery(DESKTOP);
  assert.ok(await page.isVisible(await sel(page, 'lblTab1')));
  assert.equal(await page.isVisible(await sel(page, 'lblTab2')), false);
  const tab2 = (await page.evaluate(() => Torvan.byName('tsTwo').id)) + '-tab';
  assert.equal(await page.textContent('#' + tab2), 'Second');
  await page.click('#' + tab2);
  await waitLog(/^tabchange pcTabs page=1 active=1$/);
  assert.ok(await page.isVisible(await sel(page, 'lblTab2')));
  assert.equal(await page.isVisible(await sel(page, 'lblTab1')), false);
  await done(page);
});

test('upload delivers the file and its name; an oversized file only gets an alert', async () => {
  const page = await openGallery(DESKTOP);
  const input = (await sel(page, 'fuFile')) + '-fileEl';
  await page.setInputFiles(input, { name: '报告 1.txt', mimeType: 'text/plain', buffer: Buffer.from('upload content\nsecond line\n') });
  await waitLog(/^upload fuFile name=报告 1\.txt size=27 head=upload content\n?/);
  await page.waitForFunction((s) => document.querySelector(s).textContent === 'uploaded: 报告 1.txt (27 bytes)', await sel(page, 'lblEcho'));

  // The upload dialog (the `upload` op) posts for the same control.
  const fu = await page.evaluate(() => Torvan.byName('fuFile').id);
  await page.evaluate((id) => Torvan.apply([{ op: 'upload', id, title: '上传文件', accept: '.csv,.txt' }]), fu);
  assert.equal(await page.textContent('.tv-upload-dlg .tv-win-caption'), '上传文件');
  assert.equal(await page.getAttribute('#' + fu + '-dlgFileEl', 'accept'), '.csv,.txt');
  assert.ok(await page.isDisabled('.tv-upload-ok'));
  await page.setInputFiles('#' + fu + '-dlgFileEl', { name: 'data.csv', mimeType: 'text/csv', buffer: Buffer.from('a,b\n1,2\n') });
  await page.click('.tv-upload-ok');
  await waitLog(/^upload fuFile name=data\.csv size=8 head=a,b/);
  assert.equal(await page.$('.tv-upload-dlg'), null);

  await page.setInputFiles(input, { name: 'big.bin', mimeType: 'application/octet-stream', buffer: Buffer.alloc(70 * 1024, 65) });
  await page.waitForSelector('.tv-alert');
  assert.match(await page.textContent('.tv-alert-text'), /File too large/);
  await page.click('.tv-alert-ok');
  await lib.idle(page);
  assert.equal((await serverLog(false)).filter((l) => l.startsWith('upload fuFile name=big.bin')).length, 0);
  await done(page);
});

test('download arrives under its UTF-8 name', async () => {
  const page = await openGallery(DESKTOP);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(await sel(page, 'btnDownload'))]);
  assert.equal(download.suggestedFilename(), 'hello 世界.txt');
  assert.equal(fs.readFileSync(await download.path(), 'utf8'), 'hello download\n');
  await done(page);
});

test('js ops call ajaxRequest; named events carry their parameters', async () => {
  const page = await openGallery(DESKTOP);
  await page.click(await sel(page, 'btnAjax'));
  await waitLog(/^ajax MyAjax a=1,b=x y$/);
  await lib.idle(page);
  await page.waitForFunction((s) => document.querySelector(s).textContent === 'ajax: MyAjax a=1,b=x y', await sel(page, 'lblEcho'));
  // Snippets may call the request function directly with the window handle and a flag.
  await page.evaluate(() => ajaxRequest(MainForm.window, 'Direct', ['PageCount=2', 'x=a=b'], true));
  await waitLog(/^ajax Direct PageCount=2,x=a=b$/);
  await done(page);
});

test('modal dialog: centred with title bar, closed by its button or by the close box', async () => {
  const page = await openGallery(PHONE, { isMobile: true, hasTouch: true });
  // Touch input on the phone: taps become clicks.
  await page.tap((await sel(page, 'lbFruit')) + ' .tv-list-item[data-index="2"]');
  await waitLog(/^click lbFruit itemIndex=2 item=Cherry$/);
  await page.tap(await sel(page, 'btnModal'));
  await lib.idle(page);
  const dlg = await page.evaluate(() => '#' + MyMessageDlg.window.id);
  assert.ok(await page.isVisible(dlg));
  assert.equal(await page.textContent(dlg + ' .tv-win-caption'), 'Gallery dialog');
  const r = await page.$eval(dlg, (e) => e.getBoundingClientRect().toJSON());
  assert.equal(Math.round(r.x + r.width / 2), PHONE.width / 2);
  assert.equal(Math.round(r.y + r.height / 2), PHONE.height / 2);
  // The window's size is its client area; the title bar comes on top.
  const body = await page.$eval(dlg + ' .tv-win-body', (e) => [e.clientWidth, e.clientHeight]);
  assert.deepEqual(body, [320, 180]);
  await page.screenshot({ path: lib.artifact('gallery-phone-dialog.png') });

  await page.fill((await sel(page, 'edDlg')) + '-inputEl', '对话框');
  await page.click(await sel(page, 'btnDlgClose'));
  await waitLog(/^click btnDlgClose text=对话框$/);
  await lib.idle(page);
  assert.equal(await page.isVisible(dlg), false);
  assert.equal(await textOf(page, 'lblEcho'), 'dialog: 对话框');

  await page.click(await sel(page, 'btnModal'));
  await lib.idle(page);
  assert.ok(await page.isVisible(dlg));
  await page.click(dlg + ' .tv-win-close');
  await waitLog(/^close MyMessageDlg$/);
  assert.equal(await page.isVisible(dlg), false);
  await done(page);
});

test('alerts are the client\'s own message box', async () => {
  const page = await openGallery(DESKTOP);
  let nativeDialog = false;
  page.on('dialog', (d) => { nativeDialog = true; d.dismiss(); });
  await page.click(await sel(page, 'btnAlert'));
  await page.waitForSelector('.tv-alert');
  assert.equal(await page.textContent('.tv-alert .tv-win-caption'), 'Gallery');
  assert.equal(await page.textContent('.tv-alert-text'), 'Hello from the server');
  await page.click('.tv-alert-ok');
  assert.equal(await page.$('.tv-alert'), null);
  assert.equal(nativeDialog, false);
  await done(page);
});

test('one request in flight: a masked slow click blocks the next until it is answered', async () => {
  const page = await openGallery(DESKTOP);
  let inFlight = 0;
  let most = 0;
  page.on('request', (r) => { if (r.url().endsWith('/x/event')) { inFlight++; most = Math.max(most, inFlight); } });
  const finished = (r) => { if (r.url().endsWith('/x/event')) inFlight--; };
  page.on('requestfinished', finished);
  page.on('requestfailed', finished);

  // One synchronous step in the page, so that a busy machine cannot end the slow request
  // before the other events are queued behind it.
  const seen = await page.evaluate(([slow, hello]) => {
    document.querySelector(slow).click();
    const mask = document.querySelector('.tv-mask');
    ajaxRequest(MainForm.window, 'Queued', ['n=1']);
    document.querySelector(hello).click();
    return { mask: mask ? mask.textContent : null, busy: !Torvan.idle() };
  }, [await sel(page, 'btnSlow'), await sel(page, 'btnHello')]);
  assert.deepEqual(seen, { mask: '正在加载数据，请稍候...', busy: true });
  await lib.idle(page);
  assert.equal(await page.$('.tv-mask'), null);
  const lines = (await serverLog(false)).filter((l) => /^(click|ajax Queued)/.test(l));
  assert.deepEqual(lines, ['click btnSlow', 'ajax Queued n=1', 'click btnHello text=']);
  assert.equal(most, 1);
  await done(page);
});

test('cookies, themes, client events and server-side visibility', async () => {
  const page = await openGallery(DESKTOP);
  await page.click(await sel(page, 'btnCookie'));
  await waitLog(/^click btnCookie cookie=<none>$/);
  await lib.idle(page);
  assert.match(await page.evaluate(() => document.cookie), /gallery=/);
  await page.click(await sel(page, 'btnCookie'));
  await waitLog(/^click btnCookie cookie=yes 1$/);

  await page.click(await sel(page, 'btnTheme'));
  await waitLog(/^click btnTheme theme=uni_dark$/);
  await lib.idle(page);
  await page.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue('--tv-bg').trim() === '#1e1f22');
  assert.ok(await page.evaluate(() => document.documentElement.classList.contains('tv-theme-uni_dark')));
  await page.screenshot({ path: lib.artifact('gallery-desktop-dark.png') });

  // A browser-side click handler runs in the browser only.
  await page.click(await sel(page, 'btnClientJs'));
  await page.waitForFunction(() => document.title === 'clicked client js');

  const panel = await sel(page, 'pnlBox');
  await page.click(await sel(page, 'btnToggle'));
  await waitLog(/^click btnToggle panel=hidden$/);
  await lib.idle(page);
  assert.equal(await page.isVisible(panel), false);
  assert.equal(await textOf(page, 'btnToggle'), 'Show panel');
  await page.click(await sel(page, 'btnToggle'));
  await waitLog(/^click btnToggle panel=visible$/);
  await lib.idle(page);
  assert.ok(await page.isVisible(panel));
  assert.ok(!(await serverLog(false)).some((l) => l.includes('btnClientJs')));
  await done(page);
});

test('anchors follow the browser size, which is reported to the server', async () => {
  const page = await openGallery(DESKTOP);
  assert.equal((await box(page, 'pnlAnchored')).w, 1280 - 32);
  await page.setViewportSize({ width: 800, height: 600 });
  await waitLog(/^screen 800x600$/);
  assert.equal((await box(page, 'pnlAnchored')).w, 800 - 32);
  assert.deepEqual(await box(page, 'edName'), { x: 16, y: 40, w: 200, h: 24 });
  await lib.idle(page);
  assert.equal(await textOf(page, 'lblScreen'), 'screen: 800x600');
  await done(page);
});

test('ops apply in order: docking, scripts after changes, queued alerts', async () => {
  const page = await openGallery(DESKTOP);
  const out = await page.evaluate(() => {
    Torvan.apply([
      { op: 'create', id: 'vx9001', cls: 'panel', w: 'w0', parent: null, p: { name: 'dock', left: 600, top: 400, width: 300, height: 200, caption: '', border: true, borderStyle: 'single' } },
      { op: 'create', id: 'vx9002', cls: 'simplepanel', w: 'w0', parent: 'vx9001', p: { align: 'top', height: 30, width: 10 } },
      { op: 'create', id: 'vx9003', cls: 'simplepanel', w: 'w0', parent: 'vx9001', p: { align: 'left', width: 50, height: 10 } },
      { op: 'create', id: 'vx9004', cls: 'simplepanel', w: 'w0', parent: 'vx9001', p: { align: 'client' } },
      { op: 'set', id: 'vx9001', p: { caption: '停靠' } },
      { op: 'js', code: 'window.__seen = [document.querySelector("#vx9001 .tv-panel-caption").textContent, document.getElementById("vx9004").offsetWidth];' },
      { op: 'alert', title: '一', text: 'first' },
      { op: 'alert', title: '二', text: 'second' }
    ]);
    const r = (id) => { const e = document.getElementById(id); return [e.offsetLeft, e.offsetTop, e.offsetWidth, e.offsetHeight]; };
    return { top: r('vx9002'), left: r('vx9003'), client: r('vx9004'), seen: window.__seen };
  });
  // The panel's client area is 298 x 198 inside its 1px border.
  assert.deepEqual(out.top, [0, 0, 298, 30]);
  assert.deepEqual(out.left, [0, 30, 50, 168]);
  assert.deepEqual(out.client, [50, 30, 248, 168]);
  assert.deepEqual(out.seen, ['停靠', 248]);
  // Browser-side handlers get the control as sender; jQuery reaches it by its client id.
  await page.evaluate(() => Torvan.apply([
    { op: 'create', id: 'vx9010', cls: 'listbox', w: 'w0', parent: null, p: { left: 600, top: 620, width: 120, height: 60, items: ['x'],
      clientEvents: { afterrender: 'function afterrender(sender, eOpts)\r\n{\r\n  $("#"+sender.id).css({borderWidth:"0px",borderStyle:"none"}).attr("data-seen", sender.el.id);\r\n}' } } },
    { op: 'create', id: 'vx9011', cls: 'timer', w: 'w0', parent: null, p: { interval: 50, once: false, enabled: true,
      clientEvents: { timer: 'function(sender){ window.__ticks = (window.__ticks || 0) + 1; if (window.__ticks === 3) Torvan.apply([{op:"set", id: sender.id, p: {enabled: false}}]); }' } } }
  ]));
  assert.equal(await page.getAttribute('#vx9010', 'data-seen'), 'vx9010');
  assert.equal(await page.$eval('#vx9010', (e) => getComputedStyle(e).borderStyle), 'none');
  await page.waitForFunction(() => window.__ticks === 3);
  await page.waitForTimeout(200);
  assert.equal(await page.evaluate(() => window.__ticks), 3);

  assert.equal(await page.textContent('.tv-alert-text'), 'first');
  assert.equal(await page.$$eval('.tv-alert', (a) => a.length), 1);
  await page.click('.tv-alert-ok');
  assert.equal(await page.textContent('.tv-alert-text'), 'second');
  await page.click('.tv-alert-ok');
  assert.equal(await page.$('.tv-alert'), null);
  await done(page);
});

test('screenshots of the phone and the desktop view', async () => {
  for (const [name, vp, extra] of [['phone', PHONE, { isMobile: true, hasTouch: true }], ['desktop', DESKTOP, {}]]) {
    const page = await openGallery(vp, extra);
    await page.waitForFunction((s) => document.querySelector(s + ' img').naturalWidth > 0, await sel(page, 'imgLogo'));
    await page.screenshot({ path: lib.artifact('gallery-' + name + '.png') });
    if (name === 'phone') {
      // The design is wider than a phone: the page scrolls, the anchored bar fits the screen.
      assert.equal((await box(page, 'pnlAnchored')).w, PHONE.width - 32);
    }
    await done(page);
  }
});

test('ending the session shows the message page and stops the client', async () => {
  const page = await openGallery(DESKTOP);
  const session = await page.evaluate(() => Torvan.session());
  await page.click(await sel(page, 'btnEnd'));
  await page.waitForFunction(() => document.body && /系统安全退出,谢谢使用/.test(document.body.innerText));
  assert.ok(await page.evaluate(() => Torvan.ended()));
  assert.equal(await page.$('.tv-main'), null);
  const status = await page.evaluate(async (s) => {
    const r = await fetch('/x/event', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ s, w: 'w0', c: null, e: 'x', p: [] }) });
    return r.status;
  }, session);
  assert.equal(status, 410);
  await done(page);
});

test('a timed-out session answers with the message page, which replaces the client', async () => {
  const tempDir = fs.mkdtempSync(path.join(os.tmpdir(), 'torvan-e2e-temp-'));
  const short = await lib.startServer(GALLERY, ['--listen', '127.0.0.1:0', '--timeout', '700',
    '--client-dir', path.join(ROOT, 'src/webui/client'),
    '--jquery', path.join(ROOT, 'node_modules/jquery/dist/jquery.min.js'),
    '--files', filesDir, '--temp', tempDir]);
  try {
    const page = await lib.openPage(browser, DESKTOP);
    await page.goto(short.url + '/');
    await page.waitForFunction(() => window.Torvan && Torvan.answered() > 0);
    await lib.idle(page);
    // What is checked is the client's handling of the server's 410 answer; the exact moment
    // the server gives up on the session is its own business, so late events are retried.
    for (let i = 0; i < 6 && !(await page.evaluate(() => Torvan.ended())); i++) {
      await page.waitForTimeout(1500);
      await page.evaluate(() => ajaxRequest(MainForm.window, 'Late', []));
      await page.waitForFunction(() => window.Torvan && (Torvan.ended() || Torvan.idle()));
    }
    assert.ok(await page.evaluate(() => Torvan.ended()), 'the session never timed out');
    await page.waitForFunction(() => /系统连接中断或者超时/.test(document.body.innerText));
    // Nothing is sent after the end.
    const before = await page.evaluate(() => Torvan.answered());
    await page.evaluate(() => ajaxRequest(MainForm.window, 'AfterEnd', []));
    await page.waitForTimeout(200);
    assert.equal(await page.evaluate(() => Torvan.answered()), before);
    await done(page);
  } finally {
    await lib.stopServer(short);
    fs.rmSync(tempDir, { recursive: true, force: true });
  }
});

test('a lost server gives a message box and leaves the client usable', async () => {
  const tempDir = fs.mkdtempSync(path.join(os.tmpdir(), 'torvan-e2e-temp-'));
  const doomed = await lib.startServer(GALLERY, ['--listen', '127.0.0.1:0',
    '--client-dir', path.join(ROOT, 'src/webui/client'),
    '--jquery', path.join(ROOT, 'node_modules/jquery/dist/jquery.min.js'),
    '--files', filesDir, '--temp', tempDir]);
  try {
    const page = await lib.openPage(browser, DESKTOP);
    await page.goto(doomed.url + '/');
    await page.waitForFunction(() => window.Torvan && Torvan.answered() > 0);
    await lib.idle(page);
    await lib.stopServer(doomed);
    await page.evaluate(() => { ajaxRequest(MainForm.window, 'One', []); ajaxRequest(MainForm.window, 'Two', []); });
    await page.waitForFunction(() => Torvan.idle() && Torvan.answered() >= 3);
    assert.equal(await page.textContent('.tv-alert-text'), '无法连接服务器，请检查网络后重试。');
    await page.click('.tv-alert-ok');
    // One box for both failed requests.
    assert.equal(await page.$('.tv-alert'), null);
    assert.equal(await page.evaluate(() => Torvan.ended()), false);
    page.errors = page.errors.filter((e) => !/ERR_CONNECTION_REFUSED|Failed to fetch/.test(e));
    await done(page);
  } finally {
    await lib.stopServer(doomed);
    fs.rmSync(tempDir, { recursive: true, force: true });
  }
});
