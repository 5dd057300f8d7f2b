// The demo application as a new user meets it: `demo/run` starts the data server, the directory
// and the runtime; Chromium opens the printed address on a phone-sized and a desktop screen and
// goes through the start page, the menu, the list page, the form (save, search, row click,
// change, delete), the confirmation dialog with its loop and the resident page.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('child_process');
const lib = require('./lib');
const demoRun = require('./demo_run');

const { startDemo, driver, inAnySlot } = demoRun;
const PHONE = { width: 390, height: 844 };
const DESKTOP = { width: 1280, height: 800 };

let demo, url, browser;

before(async () => {
  demo = await startDemo();
  url = demo.url;
  browser = await lib.launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (demo) await demo.stop();
});

const openDemo = (viewport) => demoRun.openDemo(browser, url, viewport);

test('a new user goes through the demo on a phone', async () => {
  const page = await openDemo(PHONE);
  const d = driver(page);

  // Start page with its bars and the counts read from the database.
  assert.equal(await d.text('Top_Title_10002'), 'TORVAN 演示商城');
  assert.deepEqual([await d.text('Home_ProductCount_1'), await d.text('Home_CustomerCount_1'),
    await d.text('Home_OrderCount_1')], ['10', '5', '6']);
  await page.screenshot({ path: lib.artifact('demo-phone-home.png') });

  // The menu opens the list page.
  await d.click('Top_Menu_10002');
  await page.getByText('功能菜单').waitFor();
  await d.click('Menu_Products_10001');
  assert.equal(await d.text('Top_Title_10002'), '商品列表');
  assert.equal((await d.rows('Prod_Grid_2')).length, 6);
  await page.selectOption((await d.sel('Prod_Category_2')) + '-inputEl', { label: '饮品' });
  await d.idle();
  const drinks = await d.rows('Prod_Grid_2');
  assert.equal(drinks.length, 2);
  assert.match(drinks[0], /鲜榨橙汁/);
  await page.click((await d.sel('Prod_List_2')) + ' .tv-list-item[data-index="2"]', { force: true });
  await d.idle();
  assert.equal(await d.text('Prod_Picked_2'), '已选择：阳光玫瑰葡萄  ￥29.9');
  await page.screenshot({ path: lib.artifact('demo-phone-products.png') });

  // The record form: save, search, row click fills the form, change, delete.
  await d.click('Tab_Customers_10000');
  await d.fill('Cust_Name_3', "赵六'测试");
  await d.fill('Cust_Phone_3', '13300133006');
  await d.fill('Cust_City_3', '成都');
  await d.click('Cust_Save_3');
  assert.equal(await d.alert(), 'Customers 保存数据成功 !');
  assert.equal((await d.rows('Cust_Grid_3')).length, 6);
  // The form clears after a save, so a second tap saves no duplicate.
  for (const f of ['Cust_Name_3', 'Cust_Phone_3', 'Cust_City_3']) {
    assert.equal(await page.inputValue((await d.sel(f)) + '-inputEl'), '', f);
  }
  await d.click('Cust_Save_3');
  assert.equal(await d.alert(), '请先填写客户姓名');
  assert.equal((await d.rows('Cust_Grid_3')).length, 6);
  await d.fill('Cust_SearchKey_3', '赵');
  await d.click('Cust_Search_3');
  const found = await d.rows('Cust_Grid_3');
  assert.equal(found.length, 1);
  await page.click((await d.sel('Cust_Grid_3')) + ' tr[data-row="0"]', { force: true });
  await d.idle();
  assert.equal(await page.inputValue((await d.sel('Cust_Name_3')) + '-inputEl'), "赵六'测试");
  await d.fill('Cust_Note_3', '新客户');
  await d.click('Cust_Update_3');
  assert.equal(await d.alert(), '修改数据成功！');
  await page.screenshot({ path: lib.artifact('demo-phone-form.png') });
  // Delete asks first and names the record it acts on; Cancel keeps it.
  await d.click('Cust_Delete_3');
  await page.getByText("确定要删除客户 赵六'测试 吗？").waitFor();
  await page.screenshot({ path: lib.artifact('demo-phone-delete-confirm.png') });
  await page.getByText('取消', { exact: true }).click({ force: true });
  await d.idle();
  assert.ok((await d.rows('Cust_Grid_3')).some((r) => /赵六'测试/.test(r)));
  await d.click('Cust_Delete_3');
  await page.getByText('确认', { exact: true }).click({ force: true });
  assert.equal(await d.alert(), '删除数据成功 !');
  const remaining = await d.rows('Cust_Grid_3');
  assert.equal(remaining.length, 5);
  assert.ok(!remaining.some((r) => /赵六'测试/.test(r)));
  // The tapped record stays the one deleted after a change reloaded the grid (whose cursor then
  // stands on the top row, 陈静).
  await d.fill('Cust_SearchKey_3', '张');
  await d.click('Cust_Search_3');
  await page.click((await d.sel('Cust_Grid_3')) + ' tr[data-row="0"]', { force: true });
  await d.idle();
  await d.fill('Cust_Note_3', '老客户（已改）');
  await d.click('Cust_Update_3');
  assert.equal(await d.alert(), '修改数据成功！');
  await d.click('Cust_Delete_3');
  await page.getByText('确定要删除客户 张伟 吗？').waitFor();
  await page.getByText('确认', { exact: true }).click({ force: true });
  assert.equal(await d.alert(), '删除数据成功 !');
  const kept = await d.rows('Cust_Grid_3');
  assert.equal(kept.length, 4);
  assert.ok(kept.some((r) => /陈静/.test(r)) && !kept.some((r) => /张伟/.test(r)), kept.join(' | '));

  // The confirmation dialog: Cancel first, then OK runs the loop with its progress bar.
  await d.click('Top_Menu_10002');
  await d.click('Menu_Task_10001');
  assert.equal(await d.text('Task_Count_4'), '10');
  await d.click('Task_Start_4');
  await page.getByText('确定要盘点全部 10 个商品的库存吗？').waitFor();
  await page.screenshot({ path: lib.artifact('demo-phone-confirm.png') });
  await page.getByText('取消', { exact: true }).click({ force: true });
  await d.idle();
  await page.getByText('已取消盘点').waitFor();
  await d.click('Task_Start_4');
  await page.getByText('确认', { exact: true }).click({ force: true });
  assert.equal(await d.alert(), '库存盘点已完成！');
  assert.equal(await d.text('Task_Status_4'), '盘点完成，共盘点 10 个商品');
  await page.waitForTimeout(300);  // the progress bar animates to its end
  await page.screenshot({ path: lib.artifact('demo-phone-task.png') });

  // The resident page.
  await d.click('Tab_Mine_10000');
  assert.equal(await d.text('Mine_User_0'), 'demo_Mobile');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a product as a QR code, and its answer from the HTTP service', async () => {
  const page = await openDemo(PHONE);
  const d = driver(page);
  await d.click('Top_Menu_10002');
  await d.click('Menu_Service_10001');
  assert.equal(await d.text('Top_Title_10002'), '商品码与接口');
  const qr = await inAnySlot(page, 'Svc_Qr');
  // What a phone's camera would read: the code as it is drawn on the screen.
  const shot = lib.artifact('demo-phone-qr.png');
  await page.locator(await d.sel(qr)).screenshot({ path: shot });
  assert.equal(execFileSync('zbarimg', ['--quiet', '--raw', shot], { encoding: 'utf8' }).trim(),
    'P003 阳光玫瑰葡萄');
  // Another product gives another code.
  const product = await inAnySlot(page, 'Svc_Product');
  await page.selectOption((await d.sel(product)) + '-inputEl', { label: 'P008 西湖龙井' });
  await d.idle();
  await page.locator(await d.sel(qr)).screenshot({ path: shot });
  assert.equal(execFileSync('zbarimg', ['--quiet', '--raw', shot], { encoding: 'utf8' }).trim(),
    'P008 西湖龙井');
  // The HTTP stand-in answers with JSON; one of its values goes into a label.
  await d.click(await inAnySlot(page, 'Svc_Ask'));
  assert.equal(await d.text(await inAnySlot(page, 'Svc_Echoed')), '接口收到：P008 西湖龙井');
  const reply = await page.inputValue((await d.sel(await inAnySlot(page, 'Svc_Reply'))) + '-inputEl');
  assert.equal(JSON.parse(reply).form.from, 'TORVAN 演示');
  await page.screenshot({ path: lib.artifact('demo-phone-service.png') });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the demo on a desktop screen', async () => {
  const page = await openDemo(DESKTOP);
  const d = driver(page);
  assert.equal(await d.text('Home_ProductCount_1'), '10');
  await page.screenshot({ path: lib.artifact('demo-desktop-home.png') });
  await d.click('Tab_Products_10000');
  assert.equal((await d.rows('Prod_Grid_2')).length, 6);
  await page.screenshot({ path: lib.artifact('demo-desktop-products.png') });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the product cards page repeats a card per product', async () => {
  const page = await openDemo(PHONE);
  const d = driver(page);
  await d.click('Home_BtnCards_1');
  // One card per round trip; the script's last lines run after the tenth.
  await page.waitForFunction(() => Torvan.byName('Cards_Count_2') &&
    document.getElementById(Torvan.byName('Cards_Count_2').id).textContent.trim() === '共 10 件',
  null, { timeout: 20000 });
  await d.idle();
  assert.deepEqual([await d.text('Card_Name_2'), await d.text('Card_Price_2')], ['红富士苹果', '12.8']);
  assert.deepEqual([await d.text('Card_Name_VYXRTC9_2'), await d.text('Card_Price_VYXRTC9_2')], ['每日坚果', '39']);
  const picture = await page.getAttribute((await d.sel('Card_Pic_VYXRTC2_2')) + ' img', 'src');
  assert.match(picture, /\/UIPicture\/P003\.svg$/);
  await d.click('Card_Buy_VYXRTC3_2');
  assert.equal(await d.text('Cards_Picked_2'), '已加入购物车：有机西兰花  ￥8.8');
  await page.screenshot({ path: lib.artifact('demo-phone-cards.png') });
  // Opening the page again builds the cards anew, not a second set.
  await d.click('Top_Menu_10002');
  await d.click('Menu_Cards_10001');
  await page.waitForFunction(() => Torvan.byName('Card_VYXRTC9_2'), null, { timeout: 20000 });
  await d.idle();
  assert.equal(await page.evaluate(() => Object.values(document.querySelectorAll('[id]'))
    .filter((e) => Torvan.ctl(e.id) && /^Card_Name/.test(Torvan.ctl(e.id).p.name)).length), 10);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('two users chat through the push server on the chat page', async () => {
  const users = [];
  for (const name of ['小明', '小红']) {
    const page = await openDemo(PHONE);
    const d = driver(page);
    await d.click('Top_Menu_10002');
    await d.click('Menu_Chat_10001');
    // The page number the chat page was built under.
    const n = await page.waitForFunction(() => [1, 2, 3, 4].find((k) => Torvan.byName('Chat_Me_' + k)), null,
      { timeout: 20000 }).then((h) => h.jsonValue());
    await d.idle();
    const at = (c) => c + '_' + n;
    await d.fill(at('Chat_Me'), name);
    await d.click(at('Chat_Join'));
    for (let i = 0; i < 100 && await d.text(at('Chat_State')) !== 'open'; i++) {
      await new Promise((r) => setTimeout(r, 200));
      await d.click(at('Chat_Status'));
    }
    assert.equal(await d.text(at('Chat_State')), 'open');
    users.push({ page, d, at });
  }
  const [ming, hong] = users;
  await ming.d.fill(ming.at('Chat_To'), '小红');
  await ming.d.fill(ming.at('Chat_Msg'), '你好，小红');
  await ming.d.click(ming.at('Chat_Send'));
  await hong.page.waitForFunction((id) => document.getElementById(id).textContent.trim() === '小明：你好，小红',
    await hong.page.evaluate((c) => Torvan.byName(c).id, hong.at('Chat_Last')), { timeout: 20000 });
  await ming.page.waitForFunction((id) => document.getElementById(id).textContent.startsWith('已送达'),
    await ming.page.evaluate((c) => Torvan.byName(c).id, ming.at('Chat_Result')), { timeout: 20000 });
  await ming.page.screenshot({ path: lib.artifact('demo-phone-chat.png') });
  for (const u of users) {
    assert.deepEqual(u.page.errors, []);
    await u.page.context().close();
  }
});
