// How the platform's own part looks and behaves on phones and desktops, through the demo
// application: the page follows the screen, bars span it, grids keep every row of a page in
// view and mark the current one, touch screens get finger-sized targets, dialogs answer the
// keyboard, the menu slides over the page, the back button stays in the application, the end
// page leads back in, and an accessibility scan finds nothing serious.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const lib = require('./lib');
const { startDemo, driver, openDemo, inAnySlot } = require('./demo_run');

const PHONE = { width: 390, height: 844 };
const LANDSCAPE = { width: 844, height: 390 };
const DESKTOP = { width: 1366, height: 768 };
const TOUCH = { hasTouch: true, isMobile: true };
const FINGER = 44;

let demo, browser;

before(async () => {
  demo = await startDemo();
  browser = await lib.launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (demo) await demo.stop();
});

const open = (viewport, extra) => openDemo(browser, demo.url, viewport, extra);
const label = (v) => v.width + 'x' + v.height;

// The box of a control by run-time name, or of the first element matching a selector.
async function rect(page, nameOrSelector) {
  return page.evaluate((n) => {
    const c = Torvan.byName(n);
    const e = c ? document.getElementById(c.id) : document.querySelector(n);
    if (!e) throw new Error('nothing for ' + n);
    const r = e.getBoundingClientRect();
    return { x: r.x, y: r.y, w: r.width, h: r.height, right: r.right, bottom: r.bottom };
  }, nameOrSelector);
}

// Waits for the answer, the layout of the frame after it and the end of opening animations.
async function settled(page) {
  await lib.idle(page);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await page.evaluate(() => Promise.all(document.getAnimations()
    .filter((a) => a.effect && a.effect.getTiming().iterations !== Infinity).map((a) => a.finished)));
}

async function checkScreen(page, v) {
  // The centred page content sits in the middle of its slot's client area.
  const slot = await page.evaluate(() => {
    const e = document.getElementById(Torvan.byName('Home_Banner_1').id).closest('.tv-slot');
    const r = e.getBoundingClientRect();
    return { x: r.x, w: e.clientWidth };
  });
  const banner = await rect(page, 'Home_Banner_1');
  assert.ok(Math.abs(banner.x + banner.w / 2 - (slot.x + slot.w / 2)) <= 1, label(v) + ' banner not centred: ' + JSON.stringify(banner));
  for (const tile of ['Home_BtnProducts_1', 'Home_BtnCards_1']) {
    const t = await rect(page, tile);
    assert.ok(t.x >= banner.x - 1 && t.right <= banner.right + 1, label(v) + ' ' + tile + ' left the page column');
  }
  // Both bars and the row of tabs span the screen.
  for (const bar of ['TopPanel', 'UniPanel1']) {
    const b = await rect(page, bar);
    assert.deepEqual([b.x, b.w], [0, v.width], label(v) + ' ' + bar);
  }
  const tabs = [];
  for (const t of ['Tab_Home_10000', 'Tab_Products_10000', 'Tab_Customers_10000', 'Tab_Mine_10000']) tabs.push(await rect(page, t));
  assert.equal(tabs[0].x, 0, label(v));
  assert.ok(Math.abs(tabs[3].right - v.width) <= 1, label(v) + ' tabs end at ' + tabs[3].right);
  for (let i = 1; i < tabs.length; i++) assert.ok(Math.abs(tabs[i].x - tabs[i - 1].right) <= 1, label(v) + ' gap before tab ' + i);
}

test('the page re-centres and the bars span the screen after a resize or a rotation', async () => {
  const cases = [
    // [first screen, the screen after it turned or was resized]
    [PHONE, LANDSCAPE],
    [LANDSCAPE, PHONE],
    [DESKTOP, { width: 700, height: 768 }],
  ];
  for (const [first, next] of cases) {
    const page = await open(first);
    await settled(page);
    await checkScreen(page, first);
    await page.screenshot({ path: lib.artifact('look-' + label(first) + '.png') });
    await page.setViewportSize(next);
    await settled(page);
    await checkScreen(page, next);
    await page.screenshot({ path: lib.artifact('look-' + label(first) + '-to-' + label(next) + '.png') });
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});

// Every row of the grid's page lies above its pager, inside the visible part of the grid.
async function rowsInView(page, grid) {
  return page.evaluate((id) => {
    const g = document.getElementById(id);
    const scroll = g.querySelector('.tv-grid-scroll').getBoundingClientRect();
    const pager = g.querySelector('.tv-grid-pager').getBoundingClientRect();
    const sc = g.querySelector('.tv-grid-scroll');
    const bottom = scroll.top + sc.clientHeight;
    return Array.from(g.querySelectorAll('tr[data-row]')).map((tr) => {
      const r = tr.getBoundingClientRect();
      return { h: r.height, seen: r.bottom <= bottom + 0.5 && r.bottom <= pager.top + 0.5 };
    });
  }, (await page.evaluate((n) => Torvan.byName(n).id, grid)));
}

async function marked(page, grid) {
  return page.evaluate((id) => {
    const g = document.getElementById(id);
    return {
      rows: Array.from(g.querySelectorAll('tr.tv-selected')).map((tr) => Number(tr.getAttribute('data-row'))),
      aria: Array.from(g.querySelectorAll('tr[aria-selected="true"]')).map((tr) => Number(tr.getAttribute('data-row'))),
      current: Torvan.ctl(id).p.selRow,
    };
  }, (await page.evaluate((n) => Torvan.byName(n).id, grid)));
}

test('grids keep their page in view and mark the current row; touch screens get finger-sized targets', async () => {
  const cases = [
    // [screen, context, touch]
    [PHONE, TOUCH, true],
    [DESKTOP, {}, false],
  ];
  for (const [v, extra, touch] of cases) {
    const page = await open(v, extra);
    const d = driver(page);
    const tall = (h, what) => {
      if (touch) assert.ok(h >= FINGER, label(v) + ' ' + what + ' is ' + h + ' px tall');
      else assert.ok(h < FINGER, label(v) + ' ' + what + ' should stay dense, is ' + h + ' px');
    };

    // A list's items.
    await d.click('Tab_Products_10000');
    const list = await inAnySlot(page, 'Prod_List');
    for (const h of await page.$$eval((await d.sel(list)) + ' .tv-list-item', (l) => l.map((e) => e.getBoundingClientRect().height))) tall(h, 'list item');
    // The product grid grows to show its whole page and moves the list's heading down, never over it.
    const [gridBottom, headTop] = await page.evaluate((names) => names.map((n, i) => {
      const r = document.getElementById(Torvan.byName(n).id).getBoundingClientRect();
      return i === 0 ? r.bottom : r.top;
    }), [await inAnySlot(page, 'Prod_Grid'), await inAnySlot(page, 'Prod_ListHead')]);
    assert.ok(gridBottom <= headTop + 0.5, label(v) + ': the grid ends at ' + gridBottom + ', the heading below it starts at ' + headTop);

    // A full page of customers: six rows, all above the pager.
    await d.click('Tab_Customers_10000');
    const name = 'c' + v.width;
    const at = (n) => inAnySlot(page, n);
    await d.fill(await at('Cust_Name'), name);
    await d.fill(await at('Cust_Phone'), '1330013' + v.width);
    await d.click(await at('Cust_Save'));
    assert.match(await d.alert(), /保存数据成功/);
    const grid = await at('Cust_Grid');
    await settled(page);
    const rows = await rowsInView(page, grid);
    assert.equal(rows.length, 6, label(v));
    assert.deepEqual(rows.map((r) => r.seen), rows.map(() => true), label(v) + ' a row is hidden');
    for (const r of rows) tall(r.h, 'grid row');
    for (const h of await page.$$eval((await d.sel(grid)) + ' .tv-pager-btn', (l) => l.map((e) => e.getBoundingClientRect().height))) tall(h, 'pager button');
    await page.screenshot({ path: lib.artifact('look-grid-' + label(v) + '.png') });

    // Search, tap, save: the row the form acts on stays marked through the reload.
    await d.fill(await at('Cust_SearchKey'), name);
    await d.click(await at('Cust_Search'));
    await page.click((await d.sel(grid)) + ' tr[data-row="0"]', { force: true });
    await d.idle();
    assert.deepEqual(await marked(page, grid), { rows: [0], aria: [0], current: 0 });
    await d.fill(await at('Cust_Note'), '已改');
    await d.click(await at('Cust_Update'));
    assert.equal(await d.alert(), '修改数据成功！');
    const m = await marked(page, grid);
    assert.ok(m.current >= 0, 'no current row after the reload');
    assert.deepEqual([m.rows, m.aria], [[m.current], [m.current]], label(v));

    // The confirmation's buttons.
    await d.click('Top_Menu_10002');
    await d.click('Menu_Task_10001');
    await d.click(await at('Task_Start'));
    await page.waitForSelector('.tv-dlg-ok', { state: 'visible' });
    await settled(page);
    for (const b of ['.tv-dlg-ok', '.tv-dlg-cancel']) tall((await rect(page, b)).h, 'dialog button ' + b);
    await page.screenshot({ path: lib.artifact('look-confirm-' + label(v) + '.png') });
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});

// The look of a dialog's default button.
const buttonLook = (page, selector) => page.$eval(selector, (e) => {
  const s = getComputedStyle(e);
  return [s.borderTopLeftRadius, s.backgroundColor, s.color];
});

test('dialogs share one style, answer Enter and Escape and keep the focus inside', async () => {
  const page = await open(DESKTOP);
  const d = driver(page);
  await d.click('Top_Menu_10002');
  await d.click('Menu_Task_10001');
  const start = await inAnySlot(page, 'Task_Start');
  const dialogOpen = () => page.$eval('.tv-dlg-ok', (b) => !!b.closest('.tv-dialog') && b.getClientRects().length > 0).catch(() => false);
  const focusInDialog = () => page.evaluate(() => !!document.activeElement.closest('.tv-dialog'));

  await d.click(start);
  await page.waitForSelector('.tv-dlg-ok', { state: 'visible' });
  assert.ok(await focusInDialog(), 'the dialog did not take the focus');
  for (let i = 0; i < 4; i++) {
    await page.keyboard.press('Tab');
    assert.ok(await focusInDialog(), 'Tab left the dialog');
  }
  await page.keyboard.press('Shift+Tab');
  assert.ok(await focusInDialog(), 'Shift+Tab left the dialog');
  const confirmLook = await buttonLook(page, '.tv-dlg-ok');
  await page.screenshot({ path: lib.artifact('look-dialog-desktop.png') });

  await page.keyboard.press('Escape');
  await d.idle();
  await page.getByText('已取消盘点').waitFor();
  assert.equal(await dialogOpen(), false);

  await d.click(start);
  await page.waitForSelector('.tv-dlg-ok', { state: 'visible' });
  await page.keyboard.press('Enter');
  await page.waitForSelector('.tv-alert-ok', { timeout: 20000 });
  assert.equal(await page.textContent('.tv-alert-text'), '库存盘点已完成！');
  assert.deepEqual(await buttonLook(page, '.tv-alert-ok'), confirmLook);
  await page.keyboard.press('Escape');
  await d.idle();
  assert.equal(await page.$('.tv-alert'), null);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the menu slides over the page and closes on a tap outside or Escape', async () => {
  const page = await open(PHONE, TOUCH);
  const d = driver(page);
  const menuShown = () => page.evaluate(() => document.getElementById(Torvan.byName('LeftSB').id).getClientRects().length > 0);
  const before = await rect(page, 'Home_Banner_1');
  const closers = [
    ['tap outside', () => page.touchscreen.tap(PHONE.width - 20, 400)],
    ['Escape', () => page.keyboard.press('Escape')],
  ];
  for (const [how, close] of closers) {
    await d.click('Top_Menu_10002');
    await settled(page);
    assert.ok(await menuShown(), 'the menu did not open before ' + how);
    assert.deepEqual(await rect(page, 'Home_Banner_1'), before, 'the page moved');
    const menu = await rect(page, 'LeftSB');
    assert.ok((await rect(page, '.tv-scrim')).w >= PHONE.width - menu.w);
    if (how === 'tap outside') await page.screenshot({ path: lib.artifact('look-menu-phone.png') });
    await close();
    await settled(page);
    assert.equal(await menuShown(), false, how);
  }
  // The server took the closing: the menu opens again.
  await d.click('Top_Menu_10002');
  await settled(page);
  assert.ok(await menuShown());
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the back button closes a dialog or the menu and goes back through the pages', async () => {
  const page = await open(PHONE);
  const d = driver(page);
  const session = await page.evaluate(() => Torvan.session());
  const title = () => d.text('Top_Title_10002');
  const back = async () => { await page.goBack(); await settled(page); };

  // The tabs are buttons for the keyboard too.
  const tab = await d.sel('Tab_Products_10000');
  assert.equal(await page.getAttribute(tab, 'role'), 'button');
  await page.focus(tab);
  await page.keyboard.press('Enter');
  await settled(page);
  assert.equal(await title(), '商品列表');
  await d.click('Tab_Customers_10000');
  assert.equal(await title(), '客户资料');
  const steps = [['商品列表'], ['TORVAN 演示商城'], ['TORVAN 演示商城']];
  for (const [expected] of steps) {
    await back();
    assert.equal(await title(), expected);
  }
  // Still the same application and session.
  assert.equal(await page.evaluate(() => Torvan.session()), session);
  assert.equal(page.url(), demo.url);

  await d.click('Top_Menu_10002');
  await back();
  assert.equal(await page.evaluate(() => document.getElementById(Torvan.byName('LeftSB').id).getClientRects().length), 0);

  await d.click('Top_Menu_10002');
  await d.click('Menu_Task_10001');
  await d.click(await inAnySlot(page, 'Task_Start'));
  await page.waitForSelector('.tv-dlg-cancel', { state: 'visible' });
  await page.screenshot({ path: lib.artifact('look-back-dialog.png') });
  await back();
  await page.getByText('已取消盘点').waitFor();
  assert.equal(await page.$eval('.tv-dlg-cancel', (b) => b.getClientRects().length), 0);
  assert.equal(await page.evaluate(() => Torvan.session()), session);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a session that ended shows its message, the cause and a way back in; icon and language', async () => {
  const page = await lib.openPage(browser, PHONE);
  const missing = [];
  page.on('response', (r) => { if (r.status() === 404) missing.push(r.url()); });
  await page.goto(demo.url);
  await page.waitForFunction(() => window.Torvan && Torvan.byName('Home_ProductCount_1'), null, { timeout: 30000 });
  await lib.idle(page);
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'zh-CN');
  const icon = await page.evaluate(async () => {
    const r = await fetch('/favicon.ico');
    return [r.status, r.headers.get('content-type')];
  });
  assert.deepEqual(icon, [200, 'image/svg+xml']);
  assert.deepEqual(missing, []);

  // The server no longer knows the session.
  await page.evaluate(() => { Torvan.state.s = 'gone'; ajaxRequest(MainForm.window, 'Late', []); });
  await page.waitForSelector('.tv-ended-again');
  const end = await page.evaluate(() => ({
    text: document.querySelector('.tv-ended-message').innerText,
    cause: document.querySelector('.tv-ended-cause').textContent,
    href: document.querySelector('.tv-ended-again').href,
    again: document.querySelector('.tv-ended-again').textContent,
    lang: document.documentElement.lang,
  }));
  assert.match(end.text, /系统连接中断或者超时/);
  assert.match(end.cause, /会话已经结束/);
  assert.deepEqual([end.href, end.again, end.lang], [demo.url, '重新进入', 'zh-CN']);
  await page.screenshot({ path: lib.artifact('look-ended-phone.png') });
  await page.click('.tv-ended-again');
  await page.waitForFunction(() => window.Torvan && Torvan.byName('Home_ProductCount_1'), null, { timeout: 30000 });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

// Serious and critical findings of axe-core on the page as it is.
async function axeFindings(page) {
  await page.addScriptTag({ path: require.resolve('axe-core/axe.min.js') });
  return page.evaluate(async () => {
    const r = await axe.run(document, { resultTypes: ['violations'] });
    return r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => v.id + ': ' + v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', '));
  });
}

test('an accessibility scan of the demo pages finds nothing serious in either theme', async () => {
  for (const theme of ['uni_win10', 'uni_dark']) {
    const page = await open(PHONE);
    const d = driver(page);
    if (theme !== 'uni_win10') {
      await page.evaluate((n) => Torvan.apply([{ op: 'theme', name: n }]), theme);
      await page.waitForFunction((n) => getComputedStyle(document.documentElement).getPropertyValue('color-scheme').trim() === 'dark', theme);
      await settled(page);
    }
    const views = [
      ['home', async () => {}],
      ['products', () => d.click('Tab_Products_10000')],
      ['customers', () => d.click('Tab_Customers_10000')],
      ['menu', () => d.click('Top_Menu_10002')],
      ['confirmation', async () => {
        await d.click('Menu_Task_10001');
        await d.click(await inAnySlot(page, 'Task_Start'));
        await page.waitForSelector('.tv-dlg-ok', { state: 'visible' });
      }],
    ];
    for (const [view, go] of views) {
      await go();
      await settled(page);
      assert.deepEqual(await axeFindings(page), [], theme + ' ' + view);
    }
    await page.screenshot({ path: lib.artifact('look-axe-' + theme + '.png') });
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});
