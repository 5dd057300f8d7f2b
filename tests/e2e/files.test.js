// Pictures in Chromium: a picture uploaded through the upload dialog into an image control, saved
// as a file of the application, stored in a binary field from the page's controls and read back
// into another image control with GetImageToControl; and an upload that is not a picture.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const lib = require('./lib');
const { startStack } = require('./stack');

const PHONE = { width: 390, height: 844 };

function start(left, top, kind, width, height, caption) {
  const f = new Array(28).fill('');
  [f[0], f[1], f[2], f[3], f[4], f[6]] = [left, top, kind, width, height, caption || ''];
  return 'Start=' + f.join('<c>');
}

const button = (name, left, top, caption, script) => [
  '<Control_' + name + '>', start(left, top, 9, 110, 30, caption), 'ExecLogical=OnlyLogical',
  'ExecLogical.SQLString1=' + script, '</Control_' + name + '>'];

const PAGE = ['<Config>', 'LogicalFunctionVarCh=;', '</Config>',
  '<Controls>', 'Img=Control', 'Back=Control', 'Ext=Control', 'Who=Control', 'Upload=Control',
  'Save=Control', 'Store=Control', 'Show=Control', '</Controls>',
  '<Control_Body>', 'OutSideOpenPage=1', 'Title=图片', 'Color=16777215', '</Control_Body>',
  '<Control_Img>', start(10, 10, 2, 160, 120), '</Control_Img>',
  '<Control_Back>', start(200, 10, 2, 160, 120), '</Control_Back>',
  '<Control_Ext>', start(10, 140, 1, 160, 26), '</Control_Ext>',
  '<Control_Who>', start(200, 140, 1, 160, 26), '</Control_Who>',
  ...button('Upload', 10, 180, '上传图片', 'MyUpLoadPictureFile(Img;图片已上传;;Ext)'),
  ...button('Save', 130, 180, '保存图片', 'MySavePictureToFile(Img;UIPicture;saved@Ext;已保存)'),
  ...button('Store', 10, 220, '存入数据库', 'InserOneData(Pics;Name;Photo;;Who;Img;;1)'),
  ...button('Show', 130, 220, '读取图片', "GetImageToControl(Back;Pics;Photo;Name='@Who';@Ext)"),
].join('\r\n') + '\r\n';

let stack, browser;

before(async () => {
  stack = await startStack({ MainPage: PAGE });
  stack.sql('CREATE TABLE TORVAN_CreateTable_data (TORVANBH int IDENTITY(1,1), TableName nvarchar(50) null, ' +
    'TableMx nvarchar(4000) null)');
  stack.sql('CREATE TABLE Pics (TORVANBH int IDENTITY(1,1), TORVANRQ date null default getdate(), ' +
    'Name nvarchar(20) null, Photo image null)');
  stack.sql("INSERT INTO TORVAN_CreateTable_data (TableName, TableMx) VALUES ('Pics', " +
    "'Name--nvarchar(20)--null--0\r\nPhoto--image1--null--0\r\n')");
  browser = await lib.launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (stack) await stack.stop();
});

const sel = (page, name) => page.evaluate((n) => '#' + Torvan.byName(n).id, name);
const imageSrc = async (page, name) => page.getAttribute((await sel(page, name)) + ' img', 'src');

async function click(page, name) {
  await page.click(await sel(page, name), { force: true });
  await lib.idle(page);
}

// The alert's text, after which it is closed.
async function alertText(page) {
  await page.waitForSelector('.tv-alert-text', { timeout: 10000 });
  const text = (await page.textContent('.tv-alert-text')).trim();
  await page.click('.tv-alert-ok');
  return text;
}

// Chooses `file` in the upload dialog the command opened and sends it.
async function upload(page, file) {
  await page.waitForSelector('.tv-upload-dlg input[type=file]', { state: 'attached', timeout: 10000 });
  assert.equal((await page.textContent('.tv-upload-dlg .tv-win-caption')).trim(), '上传文件');
  assert.equal((await page.textContent('.tv-upload-dlg .tv-file-btn')).trim(), '浏览...');
  assert.equal((await page.textContent('.tv-upload-dlg .tv-file-name')).trim(), '请选择一个文件');
  await page.setInputFiles('.tv-upload-dlg input[type=file]', file);
  assert.equal((await page.textContent('.tv-upload-ok')).trim(), '上传');
  await page.click('.tv-upload-ok');
  await lib.idle(page);
}

async function openPage() {
  const page = await lib.openPage(browser, PHONE);
  await page.goto(stack.url + '/?HYDWID=demo');
  await page.getByText('上传图片').waitFor({ timeout: 20000 });
  await lib.idle(page);
  return page;
}

// A PNG drawn by the browser itself: a red square on blue.
async function drawPng(page) {
  const base64 = await page.evaluate(() => {
    const c = document.createElement('canvas');
    c.width = 40;
    c.height = 30;
    const g = c.getContext('2d');
    g.fillStyle = '#0000ff';
    g.fillRect(0, 0, 40, 30);
    g.fillStyle = '#ff0000';
    g.fillRect(10, 5, 20, 20);
    return c.toDataURL('image/png').slice('data:image/png;base64,'.length);
  });
  return Buffer.from(base64, 'base64');
}

test('a picture goes from the upload dialog to a file, a binary field and back', async () => {
  const page = await openPage();
  const png = await drawPng(page);

  await click(page, 'Upload_1');
  await upload(page, { name: 'shot.png', mimeType: 'image/png', buffer: png });
  assert.equal(await alertText(page), '图片已上传');
  assert.equal(await imageSrc(page, 'Img_1'), 'data:image/png;base64,' + png.toString('base64'));
  assert.equal(await page.inputValue((await sel(page, 'Ext_1')) + '-inputEl'), '.png');

  await click(page, 'Save_1');
  assert.equal(await alertText(page), '已保存');
  assert.deepEqual(fs.readFileSync(path.join(stack.appDir, 'UIPicture', 'saved.png')), png);

  await page.fill((await sel(page, 'Who_1')) + '-inputEl', 'p1');
  await click(page, 'Store_1');
  assert.equal(await alertText(page), '保存数据成功');

  assert.equal(await page.getAttribute((await sel(page, 'Back_1')) + ' img', 'src'), null);
  await click(page, 'Show_1');
  assert.equal(await imageSrc(page, 'Back_1'), 'data:image/png;base64,' + png.toString('base64'));
  // The picture travels in the page; its temporary file is gone again.
  assert.deepEqual(fs.readdirSync(path.join(stack.appDir, 'TEMP')), []);
  await page.screenshot({ path: lib.artifact('files-picture-phone.png'), fullPage: true });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('an upload that is not a picture is refused with the reason and changes nothing', async () => {
  const page = await openPage();
  await click(page, 'Upload_1');
  await upload(page, { name: 'notes.png', mimeType: 'image/png', buffer: Buffer.from('just text') });
  assert.match(await alertText(page), /^上传的文件不是图片/);
  assert.equal(await page.getAttribute((await sel(page, 'Img_1')) + ' img', 'src'), null);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
